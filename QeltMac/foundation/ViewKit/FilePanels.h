#pragma once
// The application's file panels: where they open and which pictures they offer. A panel
// opens in the user's own folder for what it asks for (XDG Pictures for photos and
// videos, Documents for other files), never in the folder the program was started from.

#include <QtCore/QString>
#include <QtCore/QStringList>

class QFileDialog;
class QWidget;

namespace qelt {

enum class FileFolder { pictures, documents };

// The user's folder of that kind when it exists, else the home folder.
QString startFolder(FileFolder folder);

// One filter naming every picture format the image readers of this system read
// ("Изображения (*.jpg *.png …)"), SVG left out: it is no photo.
QString pictureNameFilter();
// The lower-case suffixes behind pictureNameFilter().
QStringList pictureSuffixes();

// A window-modal panel over `window` (application-modal without one) that deletes itself
// when closed, opening in `folder`; `prompt` names its confirm button when not empty.
QFileDialog* makeOpenPanel(QWidget* window, const QString& title, FileFolder folder, const QString& prompt = {});

} // namespace qelt
