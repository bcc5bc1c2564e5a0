/*
 * Builds open dialogs and the picture filter they can use. The suffix list joins what the image
 * plugins report as MIME types and as format names, and the filter text is made from it.
 * makeOpenPanel only configures a dialog: the caller connects, applies a filter and shows it.
 */
#include "ViewKit/FilePanels.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStandardPaths>
#include <QtGui/QImageReader>
#include <QtWidgets/QFileDialog>

namespace qelt {

QString startFolder(FileFolder folder)
{
    const auto location =
        folder == FileFolder::pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation;
    const QString home = QDir::homePath();
    // The first location that exists as a folder wins; a configured but deleted one is passed
    // over.
    for (const QString& path : QStandardPaths::standardLocations(location)) {
        // Without a user-dirs entry the location is the home folder itself.
        if (!path.isEmpty() && QFileInfo(path).isDir())
            return path;
    }
    return home;
}

QStringList pictureSuffixes()
{
    // Built once, on the first call, so image plugins are not asked again for each panel.
    static const QStringList suffixes = [] {
        QStringList out;
        const QMimeDatabase mimes;
        for (const QByteArray& name : QImageReader::supportedMimeTypes()) {
            // The prefix also covers longer names such as image/svg+xml.
            if (name.startsWith("image/svg"))
                continue;
            for (const QString& suffix : mimes.mimeTypeForName(QString::fromLatin1(name)).suffixes()) {
                const QString lower = suffix.toLower();
                if (!out.contains(lower))
                    out.append(lower);
            }
        }
        // Readers that name no MIME type still read their formats.
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            const QString lower = QString::fromLatin1(format).toLower();
            // A format named JPG becomes jpg and is dropped if a MIME type already gave it; svgz
            // goes with svg.
            if (!lower.startsWith(u"svg") && !out.contains(lower))
                out.append(lower);
        }
        return out;
    }();
    return suffixes;
}

QString pictureNameFilter()
{
    QStringList globs;
    for (const QString& suffix : pictureSuffixes())
        globs.append(QStringLiteral("*.") + suffix);
    return QStringLiteral("Изображения (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QFileDialog* makeOpenPanel(QWidget* window, const QString& title, FileFolder folder, const QString& prompt)
{
    auto* dialog = new QFileDialog(window, title, startFolder(folder));
    // The pointer dangles once the panel has closed, so callers should not keep it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog;
}

} // namespace qelt
