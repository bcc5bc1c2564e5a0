#pragma once
// What sending a draft needs from the media core: preparing a photo for upload,
// compressing a video under the upload limit and reading its facts, and the pause
// before each video. The default prepares photos itself (re-encoded, never decoded
// past a pixel budget) and passes a video through when it already fits the limit; the
// video processor takes over compression when it comes.

#include "Media/PhotoEditorSession.h"
#include "Media/ProcessedImage.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace qelt {

struct ChatVideoInfo {
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    friend bool operator==(const ChatVideoInfo&, const ChatVideoInfo&) = default;
};

struct VideoPreparation {
    enum class Kind { ready, tooLarge, busySameOwner, busyOtherOwner, cancelled };
    Kind kind = Kind::cancelled;
    // ready: the file to send and whether it is a new, compressed one.
    QUrl url;
    bool compressed = false;
    // ready: its size; tooLarge: the size that stays over the limit.
    qint64 bytes = 0;
};

class ChatMediaPreparation {
public:
    // Largest side of a prepared photo.
    static constexpr int standardSide = 1280;
    static constexpr int hdSide = 2560;
    // A picture with more pixels than this is refused before it is decoded.
    static constexpr qint64 pixelBudget = 100'000'000;

    virtual ~ChatMediaPreparation();

    // Blocking, on the media worker: a new file in the temporary media folder. Throws
    // when the source cannot be read, is over the pixel budget or cannot be encoded.
    virtual ProcessedImage preparePhoto(const EditorPhoto& photo, PhotoQuality quality);
    virtual QCoro::Task<VideoPreparation> prepareVideo(QUrl url, qint64 limit, QString owner);
    virtual QCoro::Task<std::optional<ChatVideoInfo>> videoInfo(QUrl url);
    virtual QCoro::Task<void> pause(std::chrono::milliseconds duration);
};

} // namespace qelt
