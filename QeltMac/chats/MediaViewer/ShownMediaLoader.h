#pragma once
// The viewer's loads over the MediaFiles port: the shown item's picture, its thumbnail
// already kept here first, or its video's file. `load` returns at once and its outcome
// arrives as signals carrying the ticket it was given, so that the screen drops the
// answers of an item it no longer shows. Main thread.

#include "MediaViewer/ViewerState.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <optional>

namespace qelt {

class MediaFiles;

class ShownMediaLoader final : public QObject {
    Q_OBJECT
public:
    // The files outlive the loader.
    explicit ShownMediaLoader(MediaFiles& files, QObject* parent = nullptr);

    // Starts the item's load; the server address it fetches, none for the user's own file
    // (or an address refused, which fails at once).
    std::optional<QUrl> load(quint64 ticket, ViewerItem item, int maxPictureSide);

Q_SIGNALS:
    // A picture's thumbnail kept here, before the picture itself; none is downloaded for it.
    void previewLoaded(quint64 ticket, const QImage& preview);
    void pictureLoaded(quint64 ticket, const QImage& picture);
    void videoLoaded(quint64 ticket, const QString& path);
    // The file's own reason; nothing is told of a cancelled load.
    void failed(quint64 ticket, const QString& reason);

private:
    MediaFiles& m_files;
};

} // namespace qelt
