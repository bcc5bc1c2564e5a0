#pragma once
// One message of the feed, painted: the avatar column, the bubble (or the call card),
// the reactions, the delivery word and a failed message's note. The rules that pick colours, insets and texts are
// free functions so they can be checked without painting; the layout is made once per
// message, width and content and kept by the feed while the row is near the screen.

#include "ChatCompanions/ChatSeries.h"
#include "ChatFeed/BubbleLayout.h"
#include "ChatFeed/CallRecordBubble.h"
#include "ChatFeed/FeedStyle.h"
#include "ChatFeed/FeedText.h"
#include "ChatFeed/MessageAttachments.h"
#include "ChatFeed/ReactionsRow.h"
#include "ChatFeed/ReplyQuote.h"
#include "ChatFeed/VideoLinkCards.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "Chats/ChatDelivery.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

struct MessageBubbleColors {
    QColor fill, ink, link, outline;
    friend bool operator==(const MessageBubbleColors&, const MessageBubbleColors&) = default;
};

struct MessageBubbleInsets {
    double horizontal = 10;
    double topCorrection = 0;
    double inner = 0;
    static constexpr double vertical = 6;
    friend bool operator==(const MessageBubbleInsets&, const MessageBubbleInsets&) = default;
};

// One entry of a message's menu, in order.
struct MessageMenuEntry {
    enum class Kind { attachments, divider, reactions, action };
    Kind kind = Kind::action;
    std::optional<ChatMessageAction> action;
    friend bool operator==(const MessageMenuEntry&, const MessageMenuEntry&) = default;
};

namespace MessageRowRules {
inline constexpr double avatarSide = 28, spacing = 6, minSpacer = 60, columnSpacing = 2, bubbleSpacing = 4,
                        bubbleMaxWidth = 520, highlightOverhang = 8, hoverButtonSide = 22, hoverOffsetX = 30,
                        hoverOffsetY = 2;
inline const QString forwardedText = QStringLiteral("Пересланное");
inline const QString editedText = QStringLiteral("изменено");
inline const QString reactionMenuTitle = QStringLiteral("Реакция");
inline const QString hoverButtonToolTip = QStringLiteral("Меню сообщения");

MessageBubbleColors colors(const KitColors& colors, bool mine, bool emojiOnly);
MessageBubbleInsets insets(bool emojiOnly, bool visualMedia);
bool isEmojiOnly(const ChatMessage& message);
// At least one attachment is a picture or a video (a file beside it too).
bool hasVisualMedia(const ChatMessage& message);
int senderHueIndex(const QString& senderId);
QColor senderColor(const QString& senderId, bool dark);
double topPadding(const ChatSeriesPosition& position);
// In the one zone the feed shows its days in, so that a bubble's time and its day chip agree.
QString timeText(Date createdAt, const QTimeZone& zone);
// Non-overlapping, case- and diacritic-insensitive matches, left to right, as UTF-16
// ranges of the text; none for a query under two characters.
QList<QPair<qsizetype, qsizetype>> searchMatches(const QString& text, const QString& query);
bool showsHoverButton(bool hover, bool selectionMode, bool reported);
bool clickToggles(bool selectionMode, const QString& messageId);
std::vector<MessageMenuEntry> menuEntries(const ChatMessageMenu& menu, const ChatMessage& message, bool reported,
                                          bool attachmentItems);
} // namespace MessageRowRules

struct MessageRowInput {
    ChatMessage message;
    ChatSeriesPosition position;
    bool mine = false;
    bool groupLayout = false;
    bool showsDeliveryWord = false;
    ChatDelivery delivery = ChatDelivery::sent;
    // Why a failed message did not go (the refusal or the lost file); shown under it.
    std::optional<QString> failureNote;
    QString senderName;
    QString timeText;
    QString searchQuery;
    std::optional<QString> myId;
    // The sender's photo when it has arrived; initials otherwise.
    QImage avatarPhoto;
    // One per attachment, null until its picture arrives; and the quoted attachment's.
    std::vector<QImage> attachmentPictures;
    // One per attachment: whether a photo without its picture is on its way or failed.
    std::vector<PictureLoad> pictureLoads;
    QImage quotePicture;
    // One per attachment while a voice player is there; empty otherwise.
    std::vector<VoiceTileState> voices;
    // The titles and thumbnails of the text's video cards; none: every card its placeholder.
    MacYouTubeMetadata* videoCards = nullptr;
    // The contacts of vCard files; none: such a file shows as a file.
    FeedContactCards* contactCards = nullptr;
    // The pictures' remembered shapes; none: a picture without its own dimensions takes
    // the default tile.
    MediaRatios* ratios = nullptr;
};

struct MessageRowState {
    bool highlighted = false;
    bool selected = false;
    bool hoverButton = false;
    // How far the message's uploads have got (none: not known yet, the ring turns), and
    // how long its ring has been shown.
    std::optional<double> uploadFraction;
    qint64 uploadMs = 0;
    // Which spoke of the loading photos' spinners is brightest (0 up to 12).
    int spinnerPhase = 0;
    // The file row under the pointer, by its place in the message's attachments.
    std::optional<std::size_t> hoveredFile;
};

// What laying out and drawing rows keeps between rows: the footers' lines and the bubbles'
// plates. The main thread's are shared by all its rows; a worker drawing rows brings its
// own, and its rows touch nothing of the main thread's.
struct MessageRowKeeps {
    FeedLines lines;
    BubblePlates plates;
};

// What a twin of a row laid out elsewhere (on a worker, from the same input and width in
// the same style) measured of its texts: a row given it shapes its own only when they are
// first drawn or hit-tested.
struct MessageRowMeasure {
    std::optional<FeedTextBlock::Measure> sender, text;
};

// A row's picture drawn apart from the layout that shows it (on a worker, from a copy of
// the row), with what it was drawn for.
struct MessageRowPicture {
    QImage image;
    QRectF rect; // in the row
    QColor backdrop;
    double rowHeight = 0;
};

class MessageRowLayout {
public:
    // `earlier`, the same message's layout before a change, lends its laid-out text when
    // everything that text was made of is the same: a row whose place in its series or
    // delivery word moved is laid out again around the text it had. `keeps`: a worker's
    // own (none: the main thread's). `measured`: what a twin of the row measured.
    MessageRowLayout(const MessageRowInput& input, const FeedStyle& style, double width,
                     const MessageRowLayout* earlier = nullptr, MessageRowKeeps* keeps = nullptr,
                     const MessageRowMeasure* measured = nullptr);

    // Whether the row's layout and drawing use only its input, the style and the keeps
    // given, none of the main thread's caches or sources: a text message's without
    // attachments, reactions, a quote, video cards or a symbol for its ticks.
    static bool drawsOffThread(const MessageRowInput& input);

    // The same row made of the same input but for the end of its series (the message
    // below it came or left): nothing moves, its bubble's tail and its avatar change.
    MessageRowLayout atSeriesEnd(const MessageRowInput& input, const FeedStyle& style) const;

    double height() const { return m_height; }
    double width() const { return m_width; }
    // What a twin of the row made of the same input is given to lay out as this one is.
    MessageRowMeasure measure() const;
    // Rectangles relative to the row's top left; the row spans the feed's padded width.
    QRectF bubbleRect() const { return m_bubble; } // the call card for a call record
    QRectF columnRect() const { return m_column; }
    std::optional<QRectF> avatarRect() const { return m_avatar; }
    std::optional<QRectF> quoteRect() const { return m_quoteRect; }
    std::optional<QRectF> reactionsRect() const;
    std::optional<QRectF> deliveryWordRect() const { return m_deliveryWordRect; }
    // The failure note's lines under the column, none for a message without one.
    std::optional<QRectF> failureNoteRect() const { return m_failureNoteRect; }
    QString failureNoteText() const { return m_failureNote.text(); }
    QRectF hoverButtonRect() const;
    QRectF highlightRect() const;
    bool isCallRecord() const { return m_call.has_value(); }
    bool isEmojiOnly() const { return m_emojiOnly; }
    const MessageBubbleInsets& insets() const { return m_insets; }
    const MessageBubbleColors& colors() const { return m_colors; }
    const std::vector<ReactionChip>& reactionChips() const { return m_chips; }
    std::optional<QRectF> textRect() const { return m_textRect; }
    std::optional<QRectF> senderRect() const { return m_senderRect; }
    std::optional<QRectF> forwardRect() const { return m_forwardRect; }
    QRectF footerRect() const { return m_footerRect; }
    const QString& timeText() const { return m_time; }
    // The ticks the footer draws; none for others' messages.
    std::optional<ChatDelivery> ticks() const { return m_ticks; }
    int textLineCount() const { return m_text.lineCount(); }
    // One rectangle per drawn tile (an album's hidden pictures have none).
    const std::vector<QRectF>& attachmentRects() const { return m_attachmentRects; }
    const MessageAttachmentsLayout& attachments() const { return m_attachments; }
    // The key the row's upload rings follow (the message's id while it is being sent and
    // shows files from this computer), and the rings' frames relative to the row.
    const std::optional<QString>& uploadKey() const { return m_uploadKey; }
    std::vector<QRectF> uploadRingRects() const;
    // The spinners of its photos still loading, relative to the row.
    std::vector<QRectF> spinnerRects() const;
    bool hasSpinners() const { return m_spinners; }
    std::optional<std::size_t> attachmentAt(const QPointF& point) const;
    // The file row under a point, by its place in the message's attachments.
    std::optional<std::size_t> fileRowAt(const QPointF& point) const;
    std::optional<VoiceHit> voiceHitAt(const QPointF& point, const FeedStyle& style) const;
    // The text between two character positions of the message text, and the
    // character under a point (for drag selection); -1 outside the text.
    int textCursorAt(const QPointF& point) const;
    const FeedTextBlock& textBlock() const { return m_text; }
    bool showsAvatarPhoto() const { return !m_avatarPhoto.isNull(); }
    // The sender's avatar is drawn (the last row of a series), not a clear square.
    bool paintsAvatar() const { return m_avatar && (!m_avatarPhoto.isNull() || !m_avatarInitials.isEmpty()); }

    std::optional<QString> reactionAt(const QPointF& point) const;
    // A text link (http and https only) or a video card's address.
    std::optional<QUrl> linkAt(const QPointF& point) const;
    // The text's links as written, in order.
    const QStringList& linkUrls() const { return m_linkUrls; }
    const std::vector<std::pair<VideoLink, QRectF>>& videoCards() const { return m_videoCards; }
    // The video card under the point.
    std::optional<VideoLink> videoAt(const QPointF& point) const;
    // The lines of each video card's title, as painted.
    const std::vector<QStringList>& videoTitles() const { return m_videoTitles; }
    static QFont videoTitleFont(const FeedStyle& style);
    static QFont videoCaptionFont();
    // At most two lines, the second elided.
    static QStringList videoTitleLines(const QString& title, const QFont& font, double width);

    void paint(QPainter& painter, const QPointF& origin, const MessageRowState& state, const FeedStyle& style) const;
    // The same, with everything but the highlight and the hover button drawn once into a
    // picture kept with the layout: scrolling then costs one copy per row. Rows taller
    // than a screen are painted directly, and so is a row without a picture when
    // `makePicture` is false (the first frame of an opening chat pays for no pictures).
    void paintCached(QPainter& painter, const QPointF& origin, const MessageRowState& state, const FeedStyle& style,
                     qreal devicePixelRatio, bool makePicture = true) const;
    // Where paintCached at `origin` copies its kept picture opaquely (whatever lay beneath
    // is replaced), shrunk by a pixel on each side; none unless the picture is already kept
    // and copied so. The feed need not fill its background there first.
    std::optional<QRect> opaqueCover(const QPointF& origin, const MessageRowState& state, const FeedStyle& style,
                                     qreal devicePixelRatio) const;
    // Draws the picture paintCached keeps for `state` before the row is first painted;
    // nothing for a row that is painted directly.
    void preparePicture(const MessageRowState& state, const FeedStyle& style, qreal devicePixelRatio) const;
    // The picture preparePicture keeps for `state`, drawn into an image and kept nowhere,
    // for a row drawn away from the layout that shows it; none for a row painted directly.
    std::optional<MessageRowPicture> drawPicture(const MessageRowState& state, const FeedStyle& style,
                                                 qreal devicePixelRatio) const;
    // A picture of this row is being drawn elsewhere: the first paint that needs a picture
    // asks `coming` once, and keeps what it gives when it is the picture it would draw
    // itself (the same place, size, pixel ratio and backdrop), drawing its own otherwise.
    void expectPicture(std::function<std::optional<MessageRowPicture>()> coming) { m_coming = std::move(coming); }
    // The kept picture is one drawn elsewhere (tests).
    bool pictureWasTaken() const { return m_pictureTaken; }
    bool hasCachedPicture() const { return !m_picture.isNull(); }
    // Changes whenever the kept picture is made again.
    qint64 pictureKey() const { return m_picture.cacheKey(); }
    // The kept picture's device pixels under the four corners (top left, top right, bottom
    // left, bottom right) of a rectangle of the row, squares of `side` points each; none
    // where the picture is not kept or does not hold the rectangle on whole pixels.
    std::optional<std::array<QImage, 4>> pictureCorners(const QRectF& rect, double side) const;
    // The kept picture carries the feed's background (copied, not blended, onto it).
    bool cachedPictureIsOpaque() const { return !m_picture.isNull() && m_pictureBackdrop.alpha() == 255; }
    std::size_t pictureBytes() const;
    static constexpr double maxPictureHeight = 900;

private:
    // `under`: the one colour the device holds under the row, when known (its picture's).
    void paintContent(QPainter& painter, const FeedStyle& style, std::optional<QColor> under = std::nullopt) const;
    // Draws the kept picture again unless the one kept suits `state` and the device.
    void keepPicture(const MessageRowState& state, const FeedStyle& style, qreal devicePixelRatio) const;
    // What the picture is filled with for `state`: the feed's background where it is copied
    // opaquely, transparent otherwise.
    QColor pictureBackdrop(const QRect& pictureRect, const MessageRowState& state, const FeedStyle& style) const;
    // Keeps the picture drawn elsewhere when it is the one this row would draw now.
    bool takeComing(const QRect& pictureRect, const QColor& backdrop, qreal devicePixelRatio) const;
    void paintPicture(QPaintDevice& device, const QRect& pictureRect, const QColor& backdrop,
                      const FeedStyle& style) const;
    std::shared_ptr<const FeedLine> line(const QString& text, const QFont& font) const;
    void paintOverlay(QPainter& painter, const MessageRowState& state, const FeedStyle& style) const;
    QRectF contentBounds() const;
    // What tints file tiles and play marks.
    QColor accent(const FeedStyle& style) const;
    // Rectangles of the attachments block, relative to the row.
    std::vector<QRectF> inRow(std::vector<QRectF> rects) const;

    void layoutBubble(const MessageRowInput& input, const FeedStyle& style, double columnMax,
                      const MessageRowLayout* earlier, const MessageRowMeasure* measured);
    // The avatar's look, whole: the last row of a series shows its sender's, the others none.
    void lookOfAvatar(const MessageRowInput& input, const FeedStyle& style);

    // What a laid-out text was made of; the same again makes the same block.
    struct TextMade {
        QString text;
        QFont font;
        double width = 0;
        QList<QTextLayout::FormatRange> formats;
        friend bool operator==(const TextMade&, const TextMade&) = default;
    };
    FeedTextBlock textBlock(TextMade made, const MessageRowLayout* earlier,
                            const std::optional<FeedTextBlock::Measure>& measured);
    double timeWidth(const QFont& font, const MessageRowLayout* earlier);

    double m_width = 0;
    double m_height = 0;
    bool m_mine = false;
    bool m_emojiOnly = false;
    bool m_tail = false;
    MessageBubbleInsets m_insets;
    MessageBubbleColors m_colors;
    QColor m_senderColor;
    QRectF m_bubble, m_column;
    std::optional<QRectF> m_avatar;
    QString m_avatarInitials;
    QColor m_avatarDisc, m_avatarGlyph;
    QImage m_avatarPhoto;
    std::optional<CallRecordBubble> m_call;
    FeedTextBlock m_sender, m_text;
    std::optional<TextMade> m_textMade;
    std::shared_ptr<const FeedLine> m_timeLine;
    std::optional<QRectF> m_senderRect, m_forwardRect, m_quoteRect, m_textRect;
    std::optional<ReplyQuote> m_quote;
    QList<QPair<qsizetype, qsizetype>> m_linkRanges;
    QStringList m_linkUrls;
    std::vector<QRectF> m_attachmentRects;
    MessageAttachmentsLayout m_attachments;
    std::optional<QRectF> m_attachmentsRect;
    static void paintVideoCard(QPainter& painter, const QImage& thumbnail, const QRectF& rect,
                               const QStringList& titleLines, const FeedStyle& style);
    std::vector<std::pair<VideoLink, QRectF>> m_videoCards;
    std::vector<QStringList> m_videoTitles;
    std::vector<QImage> m_videoThumbnails;
    QRectF m_footerRect;
    bool m_edited = false;
    QString m_time;
    std::optional<ChatDelivery> m_ticks;
    std::vector<ReactionChip> m_chips;
    QPointF m_chipsOrigin;
    std::optional<QRectF> m_deliveryWordRect;
    QString m_deliveryWord;
    std::optional<QRectF> m_failureNoteRect;
    FeedTextBlock m_failureNote;
    std::optional<QString> m_uploadKey;
    bool m_spinners = false;
    MessageRowKeeps* m_keeps = nullptr;
    mutable std::function<std::optional<MessageRowPicture>()> m_coming;
    mutable bool m_pictureTaken = false;
    mutable QPixmap m_picture;
    mutable QRectF m_pictureRect;
    // What the picture was filled with: the feed's background, or transparent.
    mutable QColor m_pictureBackdrop;
};

} // namespace qelt
