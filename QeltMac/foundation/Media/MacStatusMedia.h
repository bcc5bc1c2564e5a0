#pragma once
// Photos and videos prepared for publishing a status: the statuses store's media port
// (length, compression, previews, removal of compressed copies) and what the publish
// sheet and the statuses pane do with a picked file or a camera's take (a bounded
// preview, a reduced photo, a staged video or take, a discarded copy).
// Everything lives in "status-media", a private folder (0700) inside the user's own
// temporary media folder, files 0600: a staged story is nobody else's to read or swap.
//
// The static operations block: call them on a worker. The port's operations run on
// workers themselves and resume on the caller's thread; the "...Later" ones do the same
// for the views, which hear the outcome on the main thread while their context lives.

#include "Media/StatusMediaProcessing.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <optional>

namespace qelt {

enum class StatusFileKind { photo, video };

// The kind of a picked file by its name's extension; none for anything else.
std::optional<StatusFileKind> statusFileKind(const QString& path);

// Deletes the file only when it is directly inside the status media folder (links
// resolved); anything else, and none, is left alone. Blocking.
void discardStatusMediaFile(const std::optional<QString>& path);

class MacStatusMedia final : public StatusMediaProcessing {
public:
    static constexpr int photoSide = 1600;
    static constexpr int previewSide = 480;
    // The publish sheet's preview, its larger side.
    static constexpr int sheetPreviewSide = 900;
    // A photo file larger than this is not read at all.
    static constexpr qint64 largestPhotoBytes = 100LL * 1024 * 1024;

    QCoro::Task<std::optional<qint64>> videoDurationMs(QString path) override;
    QCoro::Task<QString> compressVideo(QString path, StatusVideoQuality quality) override;
    QCoro::Task<std::optional<QString>> videoThumbnail(QString path) override;
    QCoro::Task<std::optional<QString>> photoThumbnail(QString path) override;
    QCoro::Task<void> removeCompressedVideos() override;

    // The folder, made private when missing; throws when it cannot be made safely.
    static QString folder();
    // The path the folder has, whether it exists or not.
    static QString folderPath();
    // A JPEG of the photo, upright, its longer side at most photoSide; throws for a file
    // that is not a readable image.
    static QString preparePhoto(const QString& path);
    // A private copy of the video, "video-<uuid>.<ext>" ("mov" without an extension).
    static QString stageVideo(const QString& path);
    // A private copy of a camera's take, "shot-<uuid>.<ext>" ("jpg" without an extension).
    static QString stageShot(const QString& path);
    // The sheet's preview: a video's poster frame or the bounded photo, its larger side at
    // most sheetPreviewSide; null when it cannot be made.
    static QImage preview(const QString& path, StatusFileKind kind);
    // "<prefix>-<uuid>.jpg" in the folder at quality 0 to 1.
    static QString writeJPEG(const QImage& image, const QString& prefix, double quality);
    // discardStatusMediaFile on the media worker, for the GUI thread.
    static void discardLater(const std::optional<QString>& path);
    // Deletes everything in the folder: at sign-out and at start nothing staged is kept.
    static void empty();

    // A file made ready to publish, or the text of why it cannot be.
    struct Prepared {
        std::optional<QString> file;
        std::optional<QString> failure;
    };
    // The sheet's preview on the media worker; null when it cannot be made.
    static void previewLater(const QString& path, StatusFileKind kind, QObject* context,
                             std::function<void(QImage)> done);
    // A photo reduced, or a video copied. Without the context any copy is discarded.
    static void prepareLater(const QString& path, StatusFileKind kind, QObject* context,
                             std::function<void(Prepared)> done);
    // A camera's take staged; none when it could not be. Without the context it is discarded.
    static void stageShotLater(const QString& path, QObject* context, std::function<void(std::optional<QString>)> done);

    // The decode of a photo bounded by its file's size and its declared size, upright,
    // fitted to `side` (HEIC through libheif); null for a file that is not an image, too
    // large a file or too large a canvas.
    static QImage readPhoto(const QString& path, int side);
};

} // namespace qelt
