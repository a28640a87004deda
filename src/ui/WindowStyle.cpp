#include "ui/WindowStyle.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace kestrava {

namespace {

// Each face, then fonts of the same metrics, then DejaVu (condensed first:
// its widths come closest to the designed ones).
QStringList CandidatesFor(FontFace face) {
  switch (face) {
    case FontFace::MsSansSerif:
      return {"MS Sans Serif", "Microsoft Sans Serif",  "Liberation Sans",
              "Arimo",         "DejaVu Sans Condensed", "DejaVu Sans"};
    case FontFace::Arial:
      return {"Arial", "Liberation Sans", "Arimo", "DejaVu Sans Condensed", "DejaVu Sans"};
    case FontFace::TimesNewRoman:
      return {"Times New Roman", "Liberation Serif", "Tinos", "DejaVu Serif Condensed",
              "DejaVu Serif"};
  }
  return {};
}

QFont::StyleHint HintFor(FontFace face) {
  return face == FontFace::TimesNewRoman ? QFont::Serif : QFont::SansSerif;
}

int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

}  // namespace

QString FontFamilyFor(FontFace face) {
  const QStringList candidates = CandidatesFor(face);
  const QStringList cyrillic = QFontDatabase::families(QFontDatabase::Cyrillic);
  for (const QString& name : candidates) {
    if (cyrillic.contains(name, Qt::CaseInsensitive)) return name;
  }
  return candidates.front();
}

QFont WindowFont(FontFace face, int points, bool bold) {
  QFont font(FontFamilyFor(face));
  font.setStyleHint(HintFor(face));
  font.setPixelSize(PointsToPixels(points));
  font.setBold(bold);
  return font;
}

void MakeFixedDialog(QWidget* window, const QString& caption, int width, int height,
                     const QFont& baseFont) {
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
  window->setAttribute(Qt::WA_QuitOnClose, false);
  window->setWindowTitle(caption);
  window->setWindowIcon(ProgramIcon());
  window->setFixedSize(width, height);
  window->setFont(baseFont);
}

void Place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(left, top, width, height);
}

namespace {

// A stand-in font may be at most this many pixels smaller than the design's.
constexpr int kMostPixelsSmaller = 2;

// Makes the widget's font smaller, pixel by pixel, until `text` takes at
// most `room` pixels. Returns the width the text still needs beyond `room`
// (0 when it fits).
int ShrinkToFit(QWidget* widget, const QString& text, int room) {
  QFont font = widget->font();
  int needed = QFontMetrics(font).horizontalAdvance(text);
  const int smallest = font.pixelSize() - kMostPixelsSmaller;
  while (needed > room && font.pixelSize() > smallest && font.pixelSize() > 1) {
    font.setPixelSize(font.pixelSize() - 1);
    needed = QFontMetrics(font).horizontalAdvance(text);
  }
  widget->setFont(font);
  return needed > room ? needed - room : 0;
}

}  // namespace

void PlaceLabel(QLabel* label, int left, int top, int width, int height) {
  const int extra = ShrinkToFit(label, label->text(), width);
  label->setGeometry(left, top, width + extra, height);
}

void PlaceCheckBox(QCheckBox* box, int left, int top, int width, int height) {
  const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                        box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
  const int extra = box->text().isEmpty() ? 0 : ShrinkToFit(box, box->text(), width - indicator);
  box->setGeometry(left, top, width + extra, height);
}

void ShowStars(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  // The style's own mask character is a bullet; these fields show '*'.
  edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

QPixmap OnlinePicture() { return QPixmap(QStringLiteral(":/kestrava/online.png")); }
QPixmap OfflinePicture() { return QPixmap(QStringLiteral(":/kestrava/offline.png")); }
QIcon ProgramIcon() { return QIcon(QStringLiteral(":/kestrava/kestrava.png")); }

}  // namespace kestrava
