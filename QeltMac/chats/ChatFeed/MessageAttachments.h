#pragma once
// The attachments block inside a bubble, painted: photos and videos (one picture, or a
// grid for an album), voice messages with their waveform, files with an icon tile, a
// name and a size, and contact cards. Pictures come from a source the application
// provides; until one arrives, a tinted tile stands in for it. While a message still
// names files on this computer, each attachment stands alone in the message's order: its
// photos and videos as tiles of their own, other files as one-line rows, with an upload
// ring over them while the message is being sent.

#include "ChatFeed/FeedStyle.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "Chats/VoicePlayback.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPainterPath;

namespace qelt {

class FeedContactCards;
class MediaRatios;

// Where the feed's attachment pictures come from. The address answers none where the
// picture may not be loaded (no preview, or an address the application refuses). The
// container holds the application's, which each chat feed is given in its options.
class FeedPictureSource {
public:
    virtual ~FeedPictureSource() = default;
    virtual std::optional<QUrl> address(const Attachment& attachment) const = 0;
    // Delivers at most once, on the main thread, and never after `context` is gone; a
    // null image is a failure.
    virtual void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) = 0;
};

enum class AttachmentOpening { viewer, voice, file, none };

// Where a photo's picture stands while its tile has none: on its way (a spinner turns
// over the tint) or not to be had (the photo mark); none where nothing is asked for.
enum class PictureLoad { none, loading, failed };

// What a message's menu offers for one attachment.
enum class AttachmentCommand { open, copy, saveAs, reveal };

// The commands of one attachment, under a submenu titled `title` when the message offers
// several (empty: the commands stand in the menu itself).
struct AttachmentMenuGroup {
    QString title;
    int attachment = 0; // in the message's attachments
    std::vector<AttachmentCommand> commands;
    friend bool operator==(const AttachmentMenuGroup&, const AttachmentMenuGroup&) = default;
};

struct AttachmentTile;

namespace AttachmentRules {
inline constexpr double gridGap = 2,
                        gridMaxWidth = 300, voiceHeight = 44, fileHeight = 44, fileTile = 40, blockSpacing = 4;
// A voice message: 276 across, its row keeping 36 free at the end; the play button's
// 38-point square holds a 34-point circle in the bubble's ink.
inline constexpr double voiceWidth = 276, voiceTrailing = 36, playSide = 38, playCircleSide = 34;
inline constexpr int maxGridTiles = 4, gridColumns = 2;
// A video's tile: black at 87 % (12 % while it is on this computer), the play mark 50 across
// (44 for a local one), the caption 8 in from the foot with an 11-point camera 4 before it.
// A photo waiting for its picture is black at 12 % in either theme.
inline constexpr double photoShade = 0.12, videoShade = 0.87, localVideoShade = 0.12, videoPlaySide = 50, localVideoPlaySide = 44,
                        videoCaptionPadding = 8, videoCaptionSymbol = 11, videoCaptionSpacing = 4;
inline constexpr double badgeOpacity = 0.54, badgePointSize = 22, fileRowWidth = 280;
// A file's row: 8 round it, the 34-point icon, 10, the name over the size (2 apart), at
// least 4 with 10 either side, the 20-point download mark; shades of the bubble's ink,
// stronger under the pointer.
inline constexpr double fileRowPadding = 8, fileIconSide = 34, fileIconSpacing = 10, fileLineSpacing = 2,
                        fileSpacer = 4, fileMarkSide = 20, fileShade = 0.08, fileHoverShade = 0.13, fileMark = 0.55,
                        fileHoverMark = 0.9, fileSizeOpacity = 0.7;
inline constexpr int fileNameLines = 2;
// The row's spacing stands on both sides of the flexible space before the mark.
inline constexpr double fileMarkGap = fileIconSpacing + fileSpacer + fileIconSpacing;
inline const QString videoTitle = QStringLiteral("Видео");
inline const QString voiceTitle = QStringLiteral("Голосовое сообщение");
inline const QString fileTitle = QStringLiteral("Файл");
inline const QString contactTitle = QStringLiteral("Контакт");
inline const QString contactCardText = QStringLiteral("Карточка контакта");
inline const QString contactUnreadText = QStringLiteral("Открыть файл контакта");
inline constexpr double contactTileWidth = 275, contactPadding = 12, contactSpacing = 12, contactSymbol = 36,
                        contactLineSpacing = 4, contactRadius = 12;
inline constexpr int contactTitleLines = 2;

bool isVisual(const Attachment& attachment);
// Whole minutes and the seconds cut to two digits ("0:07", "12:30", "62:03"), "0:00"
// below a millisecond; none without a duration.
std::optional<QString> durationText(std::optional<qint64> milliseconds);
// a / b rounded half up to `digits` (0-18) decimals after a full stop, zeros kept
// ("1.5" for 1536 / 1024 at one, "0.01" for 1 / 100 at two).
QString roundedDecimalText(qint64 a, qint64 b, int digits);
// "532 Б", "1.2 КБ", "10 КБ", "3.4 МБ", "1.1 ГБ" (powers of 1024, one decimal under ten
// of a unit); "" without a size above 0.
QString byteCountText(std::optional<qint64> bytes);
// What hovering over a voice bubble's part says: "Пауза" or "Слушать голосовое" over the
// play button, "Не удалось воспроизвести" over the failure mark; "" elsewhere.
inline const QString voicePauseTip = QStringLiteral("Пауза");
inline const QString voicePlayTip = QStringLiteral("Слушать голосовое");
inline const QString voiceFailedTip = QStringLiteral("Не удалось воспроизвести");
// The picture of a single photo or video: the tile size of its ratio (`ratios` holds
// those remembered), shrunk as a whole to fit a narrower `width`.
QSizeF singleVisualSize(const Attachment& attachment, double width, MediaRatios* ratios);
// The caption of a video's tile: its duration, else its name, else "Видео".
QString videoCaption(const Attachment& attachment);
// What hovering over a tile says: "Открыть фото", "Фото 2 из 7" in an album (its place
// counted from 1 among all the album's photos), "Смотреть видео", "Скачать и открыть".
QString tileToolTip(const AttachmentTile& tile, int albumCount);
// The upper-case extension shown on a file's tile, up to four characters; "" without one.
QString extensionLabel(const std::optional<QString>& name);
// The icon theme's name for a file's type, by its extension; the generic data type's
// ("application-octet-stream") without a name, an extension or a type that claims it.
QString fileIconName(const std::optional<QString>& name);
// The theme's icon for the file's type, else the generic data type's; null when the
// theme has neither (the row then paints its own tile). Kept per extension.
QIcon fileIcon(const std::optional<QString>& name);
// What a file's row says: its name (else "Файл"), and its size when known.
QString fileName(const Attachment& attachment);
// Photos and videos open in the viewer, voice messages play (when their address can
// be played), everything else is a file.
AttachmentOpening openingOf(const Attachment& attachment);
// "Открыть", "Скопировать", "Сохранить как…", "Показать в папке".
QString commandTitle(AttachmentCommand command);
// Open (not for voice messages), copy (pictures only), save as, and show in the folder
// (only for what is on the server), in that order.
std::vector<AttachmentCommand> commandsOf(const Attachment& attachment);
// The attachments that have an address: one untitled group for a single one, else one
// submenu each, titled by `attachmentMenuTitle` with its place among them.
std::vector<AttachmentMenuGroup> menuGroups(const std::vector<Attachment>& attachments);
// An attachment named in words, by its exact kind: "Фото 2" (by its zero-based `index`),
// "Видео", "Голосовое", else the file's name or "Файл".
QString attachmentMenuTitle(const Attachment& attachment, int index);
// The row of an attachment still being uploaded: "Фото", "Видео", "Голосовое 1:05", else
// as in the menu.
QString pendingRowTitle(const Attachment& attachment);
// The voice message a bubble plays: none while the message is not on the server yet.
std::optional<VoiceIdentity> voiceIdentity(const ChatMessage& message, std::size_t attachment,
                                           const std::optional<QString>& myId);
// The player's key of a voice attachment: its identity's, else the address as stored.
QString voiceKey(const ChatMessage& message, std::size_t attachment, const std::optional<QString>& myId);
// The mark turns the read colour: for the user's own message once somebody else has
// listened, for another's once the user has (here or on another device).
bool voiceListened(const ChatMessage& message, std::size_t attachment, const std::optional<QString>& myId,
                   bool startedHere);
} // namespace AttachmentRules

// The name of a file's row: the callout size, semibold.
QFont fileNameFont(const FeedStyle& style);
// A voice message's speed: the caption size, bold.
QFont voiceSpeedFont(const FeedStyle& style);

// What a voice bubble shows besides its attachment.
struct VoiceTileState {
    VoicePlaybackState playback;
    bool listened = false;
    friend bool operator==(const VoiceTileState&, const VoiceTileState&) = default;
};

// The parts of a voice bubble: the play button, then the bars over a line of the
// microphone mark, the time and (after a failure) the failure mark.
struct VoiceTileParts {
    static constexpr double markSide = 10, lineSpacing = 2, markSpacing = 3;
    QRectF play;
    QRectF bars;
    QRectF mic;
    QRectF time;
    std::optional<QRectF> failed; // only when the message failed to play
    std::optional<QRectF> speed; // only while the message is the player's item
    // The button's symbol: pause while the message plays, else play.
    static QString playSymbol(const VoicePlaybackState& playback);
    // The tooltip of the part under `point`, "" for none.
    QString toolTipAt(const QPointF& point, const VoiceTileState& state) const;
    static VoiceTileParts of(const QRectF& tile, const VoiceTileState& state, const QString& timeText,
                             const FeedStyle& style);
};

struct AttachmentTile {
    enum class Kind { photo, video, voice, file, contact, pending };
    Kind kind = Kind::file;
    std::size_t index = 0; // in the message's attachments
    QRectF rect;           // relative to the block's top left
    QString title;         // file or contact name
    QString detail;        // size, phone or duration
    QString badge;         // the extension on a file's tile; "+N" on the last grid tile
    std::vector<double> bars;
    QImage picture;
    VoiceTileState voice;
    QString symbol;             // a pending row's kind mark without a ring: "video.fill", "photo", "doc"
    bool local = false;         // a photo or video shown from this computer's file
    int albumPosition = -1;     // the place in an album's grid, from 0
    std::optional<QRectF> ring; // where the upload ring goes, while the message is being sent
    PictureLoad load = PictureLoad::none; // a photo from the server without its picture yet
    QStringList lines;                    // a file's or a contact's name as drawn, on up to two lines
    bool animated = false;                // a GIF or sticker the feed plays over its tile
};

// Where the parts of a file's row lie.
struct FileRowParts {
    QRectF icon;
    QRectF name;
    std::optional<QRectF> size;
    QRectF mark;
    static inline const QString markSymbol = QStringLiteral("arrow.down.circle");
    static FileRowParts of(const AttachmentTile& tile, const FeedStyle& style);
    // The download mark is a symbol of the system font: it grows with the text scale.
    static double markSide(const FeedStyle& style);
    // The width left to the name in a row of `rowWidth`, and the row's height.
    static double textWidth(double rowWidth, const FeedStyle& style);
    static double height(int nameLines, bool sized, const FeedStyle& style);
};

struct VoiceHit {
    enum class Part { play, bars, speed };
    std::size_t index = 0;
    Part part = Part::play;
    double fraction = 0;   // along the bars
    double barsWidth = 0;  // for a drag that ends elsewhere
    friend bool operator==(const VoiceHit&, const VoiceHit&) = default;
};

class MessageAttachmentsLayout {
public:
    MessageAttachmentsLayout() = default;
    static constexpr double mediaRingSide = 48, rowRingSide = 20, mediaRingLine = 3.5, rowRingLine = 2.5,
                            pendingRowPadding = 2, pendingRowSpacing = 6, spinnerSide = 18,
                            failedMarkSide = 26, pendingSymbolSide = 15;
    // A pending row's mark: the ring's 20 points, or its kind symbol at the text scale
    // (never narrower than the ring, so the title stays in place when the ring goes).
    static double pendingMarkSide(bool ring, const FeedStyle& style);

    // `pictures` holds one image per attachment (null where none has arrived).
    // `voices` holds one state per attachment (only voice attachments read theirs).
    // `uploading`: the message is being sent, so its local files carry upload rings.
    // `loads` holds one state per attachment (only photos without a picture read theirs).
    // `cards` reads the contacts of vCard files; none: such a file is a file row.
    // `ratios` are the pictures' remembered shapes; none: a picture without its own
    // dimensions takes the default tile.
    MessageAttachmentsLayout(const std::vector<Attachment>& attachments, const std::vector<QImage>& pictures,
                             const FeedStyle& style, double width, const std::vector<VoiceTileState>& voices = {},
                             bool uploading = false, const std::vector<PictureLoad>& loads = {},
                             FeedContactCards* cards = nullptr, MediaRatios* ratios = nullptr);

    // Some attachment is still a file on this computer: the message shows what it sends.
    static bool isPending(const std::vector<Attachment>& attachments);
    bool pending() const { return m_pending; }
    // The upload rings' frames relative to the block's top left, in the message's order.
    std::vector<QRectF> ringRects() const;
    // The spinners of the photos still loading, relative to the block's top left.
    std::vector<QRectF> spinnerRects() const;
    // The album's "+N" count, bold, at the text scale.
    static QFont albumBadgeFont(const FeedStyle& style);

    QSizeF size() const { return m_size; }
    bool isEmpty() const { return m_tiles.empty(); }
    const std::vector<AttachmentTile>& tiles() const { return m_tiles; }
    // The photos of the album, those past the fourth included; 0 without an album.
    int albumCount() const { return m_albumCount; }
    // The attachment a click under a point (relative to the block's top left) opens.
    std::optional<std::size_t> attachmentAt(const QPointF& point) const;
    // Which part of a voice bubble lies under the point.
    std::optional<VoiceHit> voiceHitAt(const QPointF& point, const FeedStyle& style) const;
    // `ink` and `fill` are the bubble's; `accent` tints file tiles and play marks.
    void paint(QPainter& painter, const QPointF& topLeft, const QColor& ink, const QColor& fill, const QColor& accent,
               const FeedStyle& style) const;
    // The upload rings alone, drawn over what `paint` drew (they move while the rest stays).
    void paintRings(QPainter& painter, const QPointF& topLeft, const QColor& ink, std::optional<double> fraction,
                    qint64 msShown) const;
    // A file's row under the pointer, drawn over what `paint` drew (`fill` is the bubble's).
    void paintHoveredFile(QPainter& painter, const QPointF& topLeft, std::size_t attachment, const QColor& ink,
                          const QColor& fill, const QColor& accent, const FeedStyle& style) const;
    // The spinners alone, drawn over what `paint` drew (they turn while the rest stays); a
    // loading "+N" cell takes its shade and count here, over its spinner.
    void paintSpinners(QPainter& painter, const QPointF& topLeft, const QColor& ink, int phase,
                       const FeedStyle& style) const;

private:
    static QRectF spinnerRect(const AttachmentTile& tile);
    // A photo's or video's tile shape: rounded, or a cell of the album's rounded grid.
    QPainterPath mediaClip(const AttachmentTile& tile) const;
    static void paintAlbumCount(QPainter& painter, const AttachmentTile& tile, const FeedStyle& style);
    void layOutPending(const std::vector<Attachment>& attachments, const std::vector<QImage>& pictures,
                       const FeedStyle& style, double width, const std::vector<VoiceTileState>& voices, bool uploading,
                       FeedContactCards* cards, MediaRatios* ratios);

    std::vector<AttachmentTile> m_tiles;
    QSizeF m_size;
    bool m_pending = false;
    int m_albumCount = 0;
    QRectF m_albumRect; // the album's grid, rounded as a whole
};

} // namespace qelt
