/*
 * Turns a toolkit-free window description into Qt widgets and serves them to a presenter by design
 * name. BuildDescribedWindow makes the controls in description order, then wires enable rules and
 * stacking in a second pass. DescribedWindow builds itself that way and maps the FormView calls
 * onto widgets found by name and checked for their class. It reports clicks, showing, the close
 * delay's end and closing to the presenter its subclass supplies.
 */
#include "ui/DescribedWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "ui/DigitsOnlyKeyFilter.h"
#include "ui/SaveErrorBox.h"
#include "ui/StatusPicture.h"
#include "ui/WindowStyle.h"
#include "ui/WindowText.h"

namespace kestrava {

namespace {

// Design names become object names through this one conversion, both when building and when
// looking up, so findChild compares like with like.
QString Name(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QFont FontOf(const FontChoice& font) { return WindowFont(font.face, font.points, font.bold); }

// When the control's font equals the base font it sets none and inherits the window's, so a later
// change of the window font still reaches it.
bool SameFont(const FontChoice& a, const FontChoice& b) {
  return a.face == b.face && a.points == b.points && a.bold == b.bold;
}

void PlaceAt(QWidget* widget, const ControlRect& r) {
  Place(widget, r.left, r.top, r.width, r.height);
}

QWidget* NewEdit(const ControlDescription& c, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  if (!c.text.empty()) edit->setText(FromAnsi(c.text));
  if (c.Has(kDigitsOnly)) edit->installEventFilter(new DigitsOnlyKeyFilter(edit));
  if (c.Has(kPassword)) ShowStars(edit);
  return edit;
}

QWidget* NewMemo(const ControlDescription& c, QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  // Tab moves on to the next control, as in a dialog's multi-line edit.
  memo->setTabChangesFocus(true);
  if (c.Has(kBothScrollBars)) {
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  memo->setPlainText(FromAnsi(c.text));
  return memo;
}

QWidget* NewComboBox(const ControlDescription& c, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  // A list-only box cannot be typed in; NoInsert keeps Enter in an editable box from adding the
  // typed text as a new item.
  combo->setEditable(!c.Has(kListOnly));
  combo->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& item : c.items) combo->addItem(FromAnsi(item));
  const QString text = FromAnsi(c.text);
  // An exact, case-sensitive match selects that item; any other text, such as a value not in the
  // list, goes into the edit field with no item selected.
  const int item = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (item >= 0) {
    combo->setCurrentIndex(item);
  } else {
    combo->setEditText(text);
  }
  return combo;
}

QWidget* NewPicture(const ControlDescription& c, QWidget* parent) {
  switch (c.picture) {
    case PictureKind::Online: return new StatusPicture(OnlinePicture(), parent);
    case PictureKind::Offline: return new StatusPicture(OfflinePicture(), parent);
    case PictureKind::None: break;
  }
  // None gives a picture with an empty pixmap, which still takes clicks.
  return new StatusPicture(QPixmap(), parent);
}

// The control's widget with its text and kind's flags, placed and in its
// font (the window's base font unless the description names another).
QWidget* NewControl(const ControlDescription& c, QWidget* parent, const FontChoice& baseFont) {
  const bool ownFont = !SameFont(c.font, baseFont);
  QWidget* widget = nullptr;
  switch (c.kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(FromAnsi(c.text), parent);
      if (ownFont) label->setFont(FontOf(c.font));
      PlaceLabel(label, c.rect.left, c.rect.top, c.rect.width, c.rect.height);
      widget = label;
      break;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(FromAnsi(c.text), parent);
      if (ownFont) box->setFont(FontOf(c.font));
      PlaceCheckBox(box, c.rect.left, c.rect.top, c.rect.width, c.rect.height);
      // Drawn over the group box's edge, it hides the edge behind its text.
      if (c.Has(kOnParentEdge)) box->setAutoFillBackground(true);
      widget = box;
      break;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(FromAnsi(c.text), parent);
      button->setAutoDefault(false);
      widget = button;
      break;
    }
    case ControlKind::GroupBox: widget = new QGroupBox(FromAnsi(c.text), parent); break;
    case ControlKind::Edit: widget = NewEdit(c, parent); break;
    case ControlKind::Memo: widget = NewMemo(c, parent); break;
    case ControlKind::ComboBox: widget = NewComboBox(c, parent); break;
    case ControlKind::Picture: widget = NewPicture(c, parent); break;
  }
  // Labels and check boxes are placed with their font, which may shrink to
  // fit; the rest take theirs here.
  if (c.kind != ControlKind::Label && c.kind != ControlKind::CheckBox) {
    if (ownFont) widget->setFont(FontOf(c.font));
    PlaceAt(widget, c.rect);
  }
  // This object name is the key every later lookup by DescribedWidget uses.
  widget->setObjectName(Name(c.name));
  if (!c.hint.empty()) widget->setToolTip(FromAnsi(c.hint));
  // These are only the start states; an enable rule wired later changes the enabled state when its
  // box toggles.
  if (c.Has(kDisabledAtFirst)) widget->setEnabled(false);
  if (c.Has(kHiddenAtFirst)) widget->hide();
  return widget;
}

// The box enables the control while ticked, and empties a cleared-when-
// disabled edit as it turns off. The rule follows every change of the box,
// by the user or by loading the window.
void WireEnableRule(const ControlDescription& c, QWidget* control, QCheckBox* box) {
  const bool clears = c.Has(kClearedWhenDisabled);
  // The control is the connection's context, so the rule ends with it. Wiring does not run the
  // rule: until the box first changes, the control keeps its start state. Unticking disables the
  // control, and empties it only if it is a line edit marked kClearedWhenDisabled.
  QObject::connect(box, &QCheckBox::toggled, control, [control, clears](bool on) {
    control->setEnabled(on);
    if (on || !clears) return;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->clear();
  });
}

}  // namespace

void BuildDescribedWindow(QWidget* window, const WindowDescription& description) {
  window->setObjectName(Name(description.name));
  MakeFixedDialog(window, FromAnsi(description.caption), description.clientWidth,
                  description.clientHeight, FontOf(description.baseFont));
  for (const ControlDescription& c : description.controls) {
    // A parent is found by name among the controls already made, so it must come before its
    // children in the description.
    QWidget* parent = c.parent.empty() ? window : DescribedWidget(window, c.parent);
    NewControl(c, parent, description.baseFont);
  }
  // This is a separate pass because the box named by enabledBy may come after the control it
  // enables.
  for (const ControlDescription& c : description.controls) {
    QWidget* control = DescribedWidget(window, c.name);
    if (!c.enabledBy.empty()) {
      WireEnableRule(c, control, qobject_cast<QCheckBox*>(DescribedWidget(window, c.enabledBy)));
    }
    // Above the group box whose edge it lies on.
    if (c.Has(kOnParentEdge)) control->raise();
  }
}

// findChild searches all descendants, so controls inside group boxes are found from the window.
QWidget* DescribedWidget(const QWidget* window, std::string_view name) {
  QWidget* widget = window->findChild<QWidget*>(Name(name));
  if (widget == nullptr) UnknownControl(window->objectName().toStdString(), name);
  return widget;
}

void DescribedControlOfOtherKind(std::string_view name) {
  qFatal("control %s is of another kind than its window expects", qPrintable(Name(name)));
}

// The description is kept by reference and must outlive the window. Presenter() is only called
// from the connected handlers, after construction has finished.
DescribedWindow::DescribedWindow(const WindowDescription& description)
    : description_(description), closeDelay_(new QTimer(this)) {
  BuildDescribedWindow(this, description);
  closeDelay_->setSingleShot(true);
  // A precise timer never fires early, so the window stays the full delay.
  closeDelay_->setTimerType(Qt::PreciseTimer);
  QObject::connect(closeDelay_, &QTimer::timeout, this,
                   [this] { Presenter().CloseDelayElapsed(); });
  RouteClicks();
}

void DescribedWindow::RouteClicks() {
  for (const ControlDescription& c : description_.controls) {
    // The name views the description's string, which the handlers capture and which lives as long
    // as the description.
    const std::string_view name = c.name;
    if (c.kind == ControlKind::Button) {
      QObject::connect(ControlOfKind<QPushButton>(name), &QPushButton::clicked, this,
                       [this, name] { Presenter().Clicked(name); });
    } else if (c.kind == ControlKind::Picture) {
      ControlOfKind<StatusPicture>(name)->OnClick = [this, name] { Presenter().Clicked(name); };
    }
  }
}

QWidget* DescribedWindow::Control(std::string_view name) const {
  return DescribedWidget(this, description_.Named(name).name);
}

std::string DescribedWindow::Text(std::string_view control) const {
  QWidget* widget = Control(control);
  // Line edits give their text and combo boxes their current text, both converted to ANSI; any
  // other kind ends the process.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToAnsi(edit->text());
  if (auto* list = qobject_cast<QComboBox*>(widget)) return ToAnsi(list->currentText());
  DescribedControlOfOtherKind(control);
}

void DescribedWindow::SetText(std::string_view control, std::string_view ansi1251) {
  ControlOfKind<QLineEdit>(control)->setText(FromAnsi(ansi1251));
}

bool DescribedWindow::Checked(std::string_view control) const {
  return ControlOfKind<QCheckBox>(control)->isChecked();
}

void DescribedWindow::SetChecked(std::string_view control, bool checked) {
  // The box's toggled signal runs its enable rule when the tick changes.
  ControlOfKind<QCheckBox>(control)->setChecked(checked);
}

void DescribedWindow::SetVisible(std::string_view control, bool visible) {
  Control(control)->setVisible(visible);
}

int DescribedWindow::Selected(std::string_view control) const {
  return ControlOfKind<QComboBox>(control)->currentIndex();
}

void DescribedWindow::Select(std::string_view control, int index) {
  auto* list = ControlOfKind<QComboBox>(control);
  // Setting the edit text too makes an editable box show the item's text even after the user typed
  // something else; index -1 clears both.
  list->setCurrentIndex(index);
  list->setEditText(list->itemText(index));
}

void DescribedWindow::AppendLine(std::string_view control, std::string_view ansi1251) {
  ControlOfKind<QPlainTextEdit>(control)->appendPlainText(FromAnsi(ansi1251));
}

void DescribedWindow::Show() { show(); }

void DescribedWindow::Focus() {
  // Raising a minimized window does not restore it, so it is shown normal first.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void DescribedWindow::ShowSaveError(std::string_view ansi1251) {
  kestrava::ShowSaveError(this, ansi1251);
}

bool DescribedWindow::StartCloseDelay(int ms) {
  // Starting a running timer starts it again, so a second call restarts the full delay; the result
  // is always true.
  closeDelay_->start(ms);
  return true;
}

void DescribedWindow::Close() { close(); }

void DescribedWindow::Destroy() { delete this; }

void DescribedWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is not shown anew.
  if (event->spontaneous()) return;
  // Spontaneous show events come from the window system; Shown runs only for a show made by the
  // program, such as Show().
  Presenter().Shown();
}

void DescribedWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  // The timer is stopped first, so no CloseDelayElapsed reaches the presenter after Closed.
  closeDelay_->stop();
  Presenter().Closed();
  // The window is deleted from the event loop, not here, since this runs inside its own event
  // handler.
  deleteLater();
}

}  // namespace kestrava
