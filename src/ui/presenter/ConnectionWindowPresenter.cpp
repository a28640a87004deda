/*
 * Drives the connection window. Shown fills the controls from the INI file through the shared
 * field table, then selects the stored proxy kind in the list. A click on btSave reads the
 * controls back, puts the list's index in as the proxy kind and saves, showing the error box on
 * failure. Closed tells the registry to forget this presenter.
 */
#include "ui/presenter/ConnectionWindowPresenter.h"

#include "bot/ZERoriBot.h"
#include "ui/form/ConnectionForm.h"
#include "ui/form/SaveForm.h"
#include "ui/presenter/WindowRegistry.h"

namespace kestrava {

namespace {

constexpr std::string_view kProxyList = "combTypeProxi";

}  // namespace

ConnectionWindowPresenter::ConnectionWindowPresenter(FormView& view, WindowRegistry& registry)
    : view_(view), registry_(registry) {}

void ConnectionWindowPresenter::Shown() { LoadConnectionWindow(); }

void ConnectionWindowPresenter::Clicked(std::string_view control) {
  if (control == "btSave") SaveConnectionWindow();
}

void ConnectionWindowPresenter::Closed() { registry_.ConnectionWindowClosed(this); }

void ConnectionWindowPresenter::LoadConnectionWindow() {
  const ConnectionFormValues values = LoadConnectionForm(registry_.Bot().Settings());
  ShowFormValues(view_, ConnectionFormFields(), values);
  // The list item is chosen by the stored index, apart from the field table.
  view_.Select(kProxyList, values.proxyType);
}

int ConnectionWindowPresenter::ProxyTypeIndex() const {
  return kestrava::ProxyTypeIndex(view_.Text(kProxyList), view_.Selected(kProxyList));
}

void ConnectionWindowPresenter::SaveConnectionWindow() {
  ConnectionFormValues values;
  ReadFormValues(view_, ConnectionFormFields(), values);
  // Set after the table's read, so the saved value is the index worked out from the list's edit
  // text and its selection.
  values.proxyType = ProxyTypeIndex();
  const SaveOutcome outcome = SaveConnectionForm(registry_.Bot().Settings(), values);
  // Nothing runs after the box: the window may be gone once it returns.
  if (!outcome.ok) view_.ShowSaveError(outcome.errorText);
}

}  // namespace kestrava
