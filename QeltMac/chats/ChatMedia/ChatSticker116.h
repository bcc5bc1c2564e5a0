#pragma once
// The application's three stickers, drawn with vector paths whenever they are needed,
// and the staging of a picked GIF for sending.
//
// A sticker is a file whose name carries the sticker prefix and which this process wrote:
// a user's file that merely carries the prefix is an ordinary file (sent as one, not
// refused as a broken sticker).

#include "Chats/Attachment.h"
#include "Media/ProcessedImage.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

enum class ChatSticker116 { sun, heart, star };

template <>
inline constexpr std::array<ChatSticker116, 3> allCases<ChatSticker116>{ChatSticker116::sun, ChatSticker116::heart,
                                                                          ChatSticker116::star};

QString rawValue(ChatSticker116 sticker);
template <>
std::optional<ChatSticker116> fromRawValue<ChatSticker116>(QStringView raw);

struct ChatStickers116 {
    static inline const QString filePrefix = Attachment::localStickerPrefix116;
    static constexpr int side = 256;

    // 256 x 256 pixels, transparent where nothing is drawn. Safe on any thread.
    static QImage render(ChatSticker116 sticker);
    // "vamo-sticker116-<name>.png" in a fresh staging folder, 0600. Blocking: call it on
    // the media worker. Throws ChatGIFDecoder116::Error or std::system_error.
    static ProcessedImage pngFile(ChatSticker116 sticker);
    // Whether this process wrote the file as a sticker (any thread).
    static bool isOwnFile(const QUrl& url);
    // Whether a picked file under `name` is a sticker: the prefix, and one of ours.
    static bool isSticker(const QString& name, const QUrl& url);

    // Reads and checks the GIF (at most 8 MiB, GIF data only, frame sizes and count
    // checked before any frame is decoded) on the media worker, then writes an
    // unchanged copy "gif_<uuid>.gif" (0600) into the temporary media folder. Throws
    // ChatGIFDecoder116::Error, std::system_error, or CancellationError when
    // `cancelled` answers true before the copy is written.
    static QCoro::Task<ProcessedImage> prepareGIFForSending(QUrl url, std::function<bool()> cancelled = {});
    // The same check and copy, blocking.
    static ProcessedImage stageGIF(const QUrl& url, const std::function<bool()>& cancelled);
};

} // namespace qelt
