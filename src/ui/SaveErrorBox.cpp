#include "ui/SaveErrorBox.h"

#include <QMessageBox>
#include <QPointer>

#include "ui/WindowText.h"
#include "ui/form/SaveForm.h"

namespace kestrava {

void ShowSaveError(QWidget* window, std::string_view text) {
  // On the heap and guarded: should the window go away while the box waits
  // (the plug-in unloading), the box goes with it, and is not freed twice.
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, FromAnsi(kSaveErrorCaption),
                                              FromAnsi(text), QMessageBox::Ok, window);
  box->exec();
  delete box.data();
}

}  // namespace kestrava
