// The look shared by the two settings windows: their fonts (with fall-backs
// for fonts this machine lacks), the fixed dialog frame, placing controls in
// pixels, password fields that show "*", the pictures and the icon.
//
// Sizes are pixels of a 96 dpi screen, as the windows were designed; font
// sizes are given in points and turned into pixels the same way.
//
// Thread: the main thread (the Qt GUI thread) only.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "ui/form/WindowDescription.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace kestrava {

// The first installed family able to show Cyrillic among the face and its
// stand-ins (metric twins first, then DejaVu), or the face's own name when
// none is installed (Qt then picks by style hint).
QString FontFamilyFor(FontFace face);

// A font of `points` at 96 dpi, in whole pixels.
QFont WindowFont(FontFace face, int points, bool bold);

// A top-level window with a fixed single border, only the system menu and the
// close box, a client area of `width` x `height`, the caption, the program's
// icon and `baseFont` for its controls. Closing it never quits the host's
// application.
void MakeFixedDialog(QWidget* window, const QString& caption, int width, int height,
                     const QFont& baseFont);

// Places `widget` at (left, top) with the given size, relative to its parent.
void Place(QWidget* widget, int left, int top, int width, int height);

// A label or check box placed like Place. Where a stand-in font is wider
// than the designed one, its font is made up to two pixels smaller so the
// text fits the designed width; beyond that the control grows to the right,
// as an auto-sized label does. Every text stays whole and in place. Set the
// text and the font first.
void PlaceLabel(QLabel* label, int left, int top, int width, int height);
void PlaceCheckBox(QCheckBox* box, int left, int top, int width, int height);

// The edit shows one "*" for each character.
void ShowStars(QLineEdit* edit);

QPixmap OnlinePicture();
QPixmap OfflinePicture();
QIcon ProgramIcon();

}  // namespace kestrava
