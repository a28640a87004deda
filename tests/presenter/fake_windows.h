// The settings windows with plain values in place of a toolkit, for the
// tests of what the windows do: FakeView holds what each control shows and
// records what its presenter asked of the window; FakeWindows is the
// registry that makes them. What happens to the windows is written to a
// FakeScene that the test owns, so it can be read after a window is gone.
//
// A window that closes or is destroyed is deleted at once, with its
// presenter, so a presenter that used itself afterwards would be caught by
// the sanitizers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form/WindowDescription.h"
#include "ui/presenter/ConnectionWindowPresenter.h"
#include "ui/presenter/FormView.h"
#include "ui/presenter/SettingsWindowPresenter.h"
#include "ui/presenter/WindowRegistry.h"

namespace kestrava::testing {

struct FakeScene {
  bool canMakeWindows = true;
  bool timersWork = true;
  // Run while an error box is shown (the box itself stays for the test to read).
  std::function<void()> whileErrorBox;
  // What happened, in order: "show fSettings", "focus fProxySet",
  // "closed fSettings", "destroyed fProxySet", ...
  std::vector<std::string> events;
  std::vector<std::string> errorBoxes;  // texts, 1251
  std::vector<int> closeDelays;         // ms of each delay started
  int windowsMade = 0;
};

class FakeWindows;

class FakeView final : public FormView {
 public:
  FakeView(const WindowDescription& description, FakeWindows& owner, FakeScene& scene)
      : description_(description), owner_(owner), scene_(scene) {
    // What the controls start as, by the description.
    for (const ControlDescription& c : description.controls) {
      const std::string name(c.name);
      visible_[name] = !c.Has(kHiddenAtFirst);
      if (c.kind == ControlKind::Edit || c.kind == ControlKind::ComboBox) text_[name] = c.text;
      if (c.kind == ControlKind::ComboBox) {
        const auto item = std::find(c.items.begin(), c.items.end(), c.text);
        selected_[name] = item == c.items.end() ? -1 : static_cast<int>(item - c.items.begin());
      }
      if (c.kind == ControlKind::Memo) lines_[name] = {c.text};
      if (c.kind == ControlKind::CheckBox) checked_[name] = false;
    }
  }
  void Attach(FormPresenter& presenter) { presenter_ = &presenter; }
  // The description the window was made from (and so its language).
  const WindowDescription& Description() const { return description_; }
  FormPresenter& Presenter() const { return *presenter_; }

  // --- FormView ---
  std::string Text(std::string_view control) const override {
    Need(control, ControlKind::Edit, ControlKind::ComboBox);
    return text_.at(std::string(control));
  }
  void SetText(std::string_view control, std::string_view ansi1251) override {
    Need(control, ControlKind::Edit, ControlKind::Edit);
    text_[std::string(control)] = ansi1251;
  }
  bool Checked(std::string_view control) const override {
    Need(control, ControlKind::CheckBox, ControlKind::CheckBox);
    return checked_.at(std::string(control));
  }
  void SetChecked(std::string_view control, bool checked) override {
    Need(control, ControlKind::CheckBox, ControlKind::CheckBox);
    checked_[std::string(control)] = checked;
  }
  void SetVisible(std::string_view control, bool visible) override {
    description_.Named(control);
    visible_[std::string(control)] = visible;
  }
  int Selected(std::string_view control) const override {
    Need(control, ControlKind::ComboBox, ControlKind::ComboBox);
    return selected_.at(std::string(control));
  }
  void Select(std::string_view control, int index) override {
    const ControlDescription& c = Need(control, ControlKind::ComboBox, ControlKind::ComboBox);
    selected_[std::string(control)] = index;
    if (index >= 0 && index < static_cast<int>(c.items.size()))
      text_[std::string(control)] = c.items[static_cast<std::size_t>(index)];
  }
  void AppendLine(std::string_view control, std::string_view ansi1251) override {
    Need(control, ControlKind::Memo, ControlKind::Memo);
    lines_[std::string(control)].emplace_back(ansi1251);
  }
  void Show() override {
    Event("show");
    presenter_->Shown();
  }
  void Focus() override { Event("focus"); }
  void ShowSaveError(std::string_view ansi1251) override {
    scene_.errorBoxes.emplace_back(ansi1251);
    // The window may be gone once the box returns, as a modal box's can.
    if (scene_.whileErrorBox) scene_.whileErrorBox();
  }
  bool StartCloseDelay(int ms) override {
    scene_.closeDelays.push_back(ms);
    return scene_.timersWork;
  }
  void Close() override;
  void Destroy() override;

  // --- the test's side: what the user types and clicks ---
  void Type(std::string_view control, std::string_view ansi1251) { SetText(control, ansi1251); }
  void Tick(std::string_view control, bool checked) { SetChecked(control, checked); }
  void Choose(std::string_view list, int index) { Select(list, index); }
  void TypeInList(std::string_view list, std::string_view ansi1251) {
    Need(list, ControlKind::ComboBox, ControlKind::ComboBox);
    text_[std::string(list)] = ansi1251;
  }
  void Click(std::string_view control) {
    description_.Named(control);
    presenter_->Clicked(control);
  }
  bool Visible(std::string_view control) const {
    description_.Named(control);
    return visible_.at(std::string(control));
  }
  const std::vector<std::string>& Lines(std::string_view memo) const {
    return lines_.at(std::string(memo));
  }

 private:
  const ControlDescription& Need(std::string_view control, ControlKind kind,
                                 ControlKind orKind) const {
    const ControlDescription& c = description_.Named(control);
    EXPECT_TRUE(c.kind == kind || c.kind == orKind) << control << " is of another kind";
    return c;
  }
  void Event(std::string_view what) {
    scene_.events.push_back(std::string(what) + " " + std::string(description_.name));
  }

  const WindowDescription& description_;
  FakeWindows& owner_;
  FakeScene& scene_;
  FormPresenter* presenter_ = nullptr;
  std::map<std::string, std::string> text_;
  std::map<std::string, bool> checked_, visible_;
  std::map<std::string, int> selected_;
  std::map<std::string, std::vector<std::string>> lines_;
};

// A fake window: its view with the presenter it reports to.
template <class Presenter>
struct FakeWindow {
  FakeWindow(const WindowDescription& description, FakeWindows& owner, FakeScene& scene,
             WindowRegistry& registry)
      : view(description, owner, scene), presenter(view, registry) {
    view.Attach(presenter);
  }
  FakeView view;
  Presenter presenter;
};

class FakeWindows final : public WindowRegistry {
 public:
  FakeWindows(TZERoriBot& bot, FakeScene& scene) : WindowRegistry(bot), scene_(scene) {}
  ~FakeWindows() override { CloseAll(); }

  // The views of the open windows, or null.
  FakeView* Settings() const {
    return SettingsPresenter() ? static_cast<FakeView*>(&SettingsPresenter()->View()) : nullptr;
  }
  FakeView* Connection() const {
    return ConnectionPresenter() ? static_cast<FakeView*>(&ConnectionPresenter()->View()) : nullptr;
  }

  // Deletes the window of `view`.
  void Delete(const FakeView* view) {
    std::erase_if(settings_, [&](const auto& w) { return &w->view == view; });
    std::erase_if(connection_, [&](const auto& w) { return &w->view == view; });
  }

 private:
  bool CanMakeWindows() override { return scene_.canMakeWindows; }
  SettingsWindowPresenter* MakeSettingsWindow(Language language) override {
    ++scene_.windowsMade;
    settings_.push_back(std::make_unique<FakeWindow<SettingsWindowPresenter>>(
        SettingsWindowDescription(language), *this, scene_, *this));
    return &settings_.back()->presenter;
  }
  ConnectionWindowPresenter* MakeConnectionWindow(Language language) override {
    ++scene_.windowsMade;
    connection_.push_back(std::make_unique<FakeWindow<ConnectionWindowPresenter>>(
        ConnectionWindowDescription(language), *this, scene_, *this));
    return &connection_.back()->presenter;
  }
  // A fake window is deleted as it closes; none waits.
  void DestroyClosedWindows() override {}

  FakeScene& scene_;
  std::vector<std::unique_ptr<FakeWindow<SettingsWindowPresenter>>> settings_;
  std::vector<std::unique_ptr<FakeWindow<ConnectionWindowPresenter>>> connection_;
};

inline void FakeView::Close() {
  Event("closed");
  presenter_->Closed();
  owner_.Delete(this);  // deletes this
}

inline void FakeView::Destroy() {
  Event("destroyed");
  owner_.Delete(this);  // deletes this
}

}  // namespace kestrava::testing
