#pragma once
// Turns the bytes of an animated GIF (or a sticker's single PNG) into frames already
// reduced to a display size, one delay per frame and the repetition count. Every
// limit is checked before the frames are decoded, and the decoded size once more.
// No state; safe on any thread.

#include "Media/ChatAnimation116.h"
#include "Support/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <optional>

namespace qelt {

struct ChatGIFDecoded116 {
    QList<QImage> frames;
    // Seconds, one per frame.
    QList<double> delays;
    // Absent: without end.
    std::optional<int> repetitions;
    // Of the first frame as stored, not as scaled.
    int width = 0;
    int height = 0;
    // Bytes per line times lines, summed over the frames.
    qint64 bytes = 0;
};

class ChatGIFDecoder116 {
public:
    enum class Failure { invalid, tooLarge };

    class Error final : public qelt::Error {
    public:
        explicit Error(Failure failure) : failure(failure) {}
        QString description() const override;
        Failure failure;
        friend bool operator==(const Error& a, const Error& b) { return a.failure == b.failure; }
    };

    static constexpr qint64 maxInputBytes = ChatAnimation116::maximumFileBytes;
    static constexpr int maxSide = int(ChatAnimation116::maximumSide);
    static constexpr int maxFrames = int(ChatAnimation116::maximumFrames);
    static constexpr qint64 maxDecodedBytes = ChatAnimation116::maximumDecodedBytes;
    static constexpr int maxScaledSide = 480;

    // Reads a local file of at most 8 MiB. The file is opened without following a
    // symbolic link and checked on the open descriptor, so it cannot be swapped
    // between the check and the read. Throws Error, or std::system_error when the
    // file cannot be opened or read.
    static QByteArray readFile(const QUrl& url);

    // Throws Error, or CancellationError when `cancelled` answers true between frames.
    static ChatGIFDecoded116 decode(const QByteArray& data, bool sticker,
                                    const std::function<bool()>& cancelled = {});

    // The longer side every frame is scaled to at most, for a frame count.
    static int frameBudgetSide(int frameCount);
    // Seconds from a frame delay in milliseconds: 0.1 when below 0.02 s, at most 10 s.
    static double frameDelay(int milliseconds);
    // From the image reader's loop count: 0 (no loop block) plays once, -1 forever,
    // n repeats n times after the first play (capped).
    static std::optional<int> repetitions(int loopCount);
};

} // namespace qelt
