#pragma once
// What sending a draft needs from the media core: preparing a photo for upload,
// compressing a video under the upload limit and reading its facts, and the pause
// before each video. The default prepares photos with the image processor (never decoded
// past a pixel budget) and videos through the application's video processor.

#include "Media/PhotoEditorSession.h"
#include "Media/ProcessedImage.h"
#include "Media/VideoProcessor.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace qelt {

class ChatMediaPreparation {
public:
    // A picture with more pixels than this is refused before it is decoded.
    static constexpr qint64 pixelBudget = 100'000'000;
    // A photo file larger than this is refused before it is read.
    static constexpr qint64 maxPhotoBytes = 512LL * 1024 * 1024;

    virtual ~ChatMediaPreparation();

    // Blocking, on the media worker: a new file in the temporary media folder. Throws
    // when the source cannot be read, is over the pixel budget or cannot be encoded.
    virtual ProcessedImage preparePhoto(const EditorPhoto& photo, PhotoQuality quality);
    // `show` gets the running preparation's job once; the job says when it has ended.
    virtual QCoro::Task<VideoProcessor::Outcome> prepareVideo(QUrl url, qint64 limit, QString owner,
                                                       std::function<void(VideoPreparationJob*)> show);
    virtual QCoro::Task<std::optional<ChatVideoInfo>> videoInfo(QUrl url);
    virtual QCoro::Task<void> pause(std::chrono::milliseconds duration);
};

} // namespace qelt
