#pragma once
// The scrolling list of one open chat: day chips, message rows, the typing bubble and a
// bottom strip, painted by one view that lays out only the rows near the screen (heights
// of the others are estimated until they come near, and kept per width once measured).
// It opens at the newest message and stays there until the user navigates, follows new
// messages while at the bottom, loads older pages at the top keeping the reading
// position, scrolls to a message on request and tells the room which rows are on
// screen. It only reads the room; what the user does to a message leaves as signals.

#include "ChatCompanions/ChatDays.h"
#include "ChatCompanions/ChatSeries.h"
#include "ChatFeed/FeedAccessibility.h"
#include "ChatFeed/FeedAnimationSource.h"
#include "ChatFeed/FeedPictures.h"
#include "ChatFeed/FeedStyle.h"
#include "ChatFeed/FeedTileAnimations.h"
#include "ChatFeed/FeedVoicePlayer.h"
#include "ChatFeed/LiveRowPicture.h"
#include "ChatFeed/MessageRow.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/PaintedTextSelection.h"
#include "ViewKit/RowAvatarDecorations.h"

#include <QtGui/QRegion>
#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QMenu;
class QPainter;
class QPaintDevice;
class QAbstractButton;
class QVariantAnimation;
class QTimer;

namespace qelt {

class ChatOpeningAnchor;
class FeedBubbleOverlay;
class MacChatAnimation116;
class SparkleClock;
class UploadProgress;
class UploadRingProgress;
class MacYouTubeMetadata;

// The viewport's view of the stack of rows, in the viewport's coordinates (0 is its top).
struct ChatFeedViewport {
    std::optional<double> top;    // the stack's top plus 32, only while older history exists
    std::optional<double> bottom; // the stack's bottom

    static constexpr double olderTriggerMargin = 32;
    static constexpr double bottomSlack = 8;

    static ChatFeedViewport of(double scrollY, double contentHeight, bool hasMoreOlder);
    static bool nearBottom(double bottom, double viewportHeight);
    // The top of the loaded history is less than 32 points above the visible area, or in it.
    static bool wantsOlder(const ChatFeedViewport& viewport, double viewportHeight);
    // Strictly inside on both sides.
    static bool isVisible(double minY, double maxY, double viewportHeight);
    friend bool operator==(const ChatFeedViewport&, const ChatFeedViewport&) = default;
};

// How the feed shows its room: the clock, the pauses, pictures and animation, what the
// application knows of the messages, and which of the room's menu actions can be
// carried out. The chat's own facts come from the room.
struct ChatFeedOptions {
    std::function<Date()> now = [] { return Date::now(); };
    // Defaults: nothing reported; the message's own sender name; every action offered.
    std::function<bool(const QString& messageId)> isReported;
    std::function<QString(const ChatMessage&)> senderName;
    std::function<bool(ChatMessageAction::Kind)> offers;
    // After an older load that added nothing, a list resting at its top asks again after
    // this pause (a little over the room's own retry pause), so that no spinner waits forever.
    int olderRetryMs = 5500;
    // Attachment pictures, the container's; none: tiles only.
    FeedPictureSource* pictures = nullptr;
    // The thumbnails beside quotes of the pane's other views; none: their marks only.
    FeedPictureSource* quoteThumbnails = nullptr;
    // Where those quotes read their message again; none: they show nothing.
    MessageAdmissionSource* quoteAdmissions = nullptr;
    // The shapes of pictures seen before, the container's; none: a picture without its
    // own dimensions takes the default tile until it arrives.
    MediaRatios* ratios = nullptr;
    std::function<void(int ms, QObject* context, std::function<void()> run)> schedule;
    bool animateScrolls = true;
    // The voice player the bubbles show and drive; without one a click asks by signal.
    QPointer<FeedVoicePlayer> voice;
    // The progress of uploads, keyed by the message being sent; without it the rings of a
    // message being sent turn without progress.
    UploadProgress* uploads = nullptr;
    // The titles and thumbnails of video cards, the container's; none: placeholders only.
    MacYouTubeMetadata* videoCards = nullptr;
    // The contacts of vCard files, the container's; none: such files show as files.
    FeedContactCards* contactCards = nullptr;
    // A wallpaper lies under the feed: the feed paints no background of its own and its
    // rows' pictures stay transparent, so that the wallpaper shows between the bubbles.
    bool seeThrough = false;
    // The wallpaper view the chat pane lays under the feed (the container's); none: the
    // pane has no wallpaper and the feed paints its own background.
    std::function<QWidget*()> wallpaper;
    // The animations of GIFs and stickers; without one their first picture stands still.
    FeedAnimationSource* animations = nullptr;
    // Whether motion is allowed (the application in front, no power saving, no reduced
    // motion); the view kit's by default. Seconds of a steady clock for playback.
    SparkleClock* motion = nullptr;
    std::function<double()> animationClock;
};

class ChatWindowVisibility121;

class ChatFeedView : public QAbstractScrollArea, private FeedTileAnimations::Host, private FeedPictures::Host {
    Q_OBJECT

public:
    static constexpr double horizontalPadding = 18, olderRowHeight = 36, bottomHeight = 6;
    static inline const QString emptyText = QStringLiteral("Нет сообщений");
    static inline const QString loadingText = QStringLiteral("Загружаем сообщения");
    static inline const QString jumpToolTip = QStringLiteral("Вниз");
    static inline const QString& reportedText = SafetyTexts::reportedMessage;

    enum class ItemKind { older, dayChip, message, typing, bottom };

    // The room gives the chat's facts once, and its state as it changes; without a
    // menu of the room's only menuRequested is emitted.
    ChatFeedView(ChatPaneRoom* room, ChatFeedOptions options = {}, QWidget* parent = nullptr);
    ~ChatFeedView() override;

    void setSearchQuery(const QString& query);
    // The attachment pictures it was given; the pane's other views of messages show theirs.
    FeedPictureSource* pictures() const { return m_options.pictures; }
    FeedPictureSource* quoteThumbnails() const { return m_options.quoteThumbnails; }
    MessageAdmissionSource* quoteAdmissions() const { return m_options.quoteAdmissions; }
    // Tests and the pane may decide the window's visibility; none follows the window.
    void setWindowVisibleOverride(std::optional<bool> visible);
    // The chat is closed: the room hears that nothing is visible, and nothing more.
    void detach();
    // What the room's or the options' functions answer changed (the peer read or
    // received messages, a report was filed, names arrived): rows are checked again.
    void refreshRows();

    // --- state, for the pane and tests ---
    bool isAtBottom() const { return m_atBottom; }
    bool openingPositionSettled() const { return m_openingSettled; }
    bool navigatedToMessage() const { return m_navigated; }
    bool isLoadingOlder() const { return m_loadingOlder; }
    bool showsEmptyState() const;
    bool showsLoadingState() const;
    bool showsOlderRow() const;
    bool olderRowSpinning() const;
    // The spinners turn: the older row's, or those of photos loading on screen.
    bool spinnerTurning() const;
    bool showsTyping() const;
    QString typingText() const;
    bool windowVisible() const { return m_windowVisible; }
    // The window, or a dialog it opened, is the active one: what is on screen is seen.
    bool windowActive() const { return m_windowActive; }
    const QSet<QString>& visibleRows() const { return m_visibleRows; }
    QAbstractButton* jumpButton() const { return m_jump; }
    ChatOpeningAnchor* openingAnchor() const { return m_anchor; }
    std::optional<QString> hoveredMessage() const { return m_hovered; }
    // The file row under the pointer: its message and its place in the attachments.
    std::optional<std::pair<QString, std::size_t>> hoveredFile() const { return m_hoveredFile; }
    // The row's rectangle in viewport coordinates, when the list holds it.
    std::optional<QRectF> rowRect(const QString& messageId) const;
    // When, on the animation clock, the next GIF frames are painted; none: none is due.
    std::optional<double> animationWake() const { return m_tiles->animationWake(); }
    // The bubbles of the rows on screen, in viewport coordinates, for what is drawn over
    // them; call records have none.
    QHash<QString, QRectF> bubbleFrames();
    // The layer over the feed that hears those frames (in its own coordinates), made on
    // first use for the chat `chatId`.
    FeedBubbleOverlay* bubbleOverlay(const QString& chatId);
    // The layout of a row, made when missing.
    const MessageRowLayout* rowLayout(const QString& messageId);
    // Whether a row of a live message is prepared ahead, before the room shows the message;
    // not once taken or given up.
    bool hasPreparedRow(const QString& messageId) const;
    // Its layout, once made here (around the worker's measures, or laid out here).
    const MessageRowLayout* preparedRow(const QString& messageId) const;
    // Waits for the live row's picture being drawn on the feed's worker (tests).
    void finishLiveRowPicture() { m_livePicture.drain(); }
    std::vector<ItemKind> itemKinds() const;
    // The message rows on screen, top to bottom, with what assistive technology reads.
    std::vector<FeedAccessibleRow> accessibleRows();
    // What a row on screen lets the user do, for assistive technology, and doing it as a
    // click there would (none for a reported message or while messages are selected).
    std::vector<FeedAccessibleControl> accessibleControls(const QString& messageId);
    void activateAccessibleControl(const QString& messageId, FeedAccessibleControl::Kind kind, int index);
    // The row's menu, opened under the row as its hover button opens it.
    void openMenuOf(const QString& messageId);
    // The message the keys act on while the keyboard is in use in the feed (reached by
    // Tab, or the menu key pressed): Up and Down step through the messages, the menu key
    // or Shift+F10 opens its menu, and it is outlined in the accent until a click.
    std::optional<QString> keyMessage() const { return m_keys ? m_keyMessage : std::nullopt; }
    QStringList dayChipLabels() const;
    double contentHeight() const { return m_offsets.empty() ? 0 : m_offsets.back(); }
    int cachedLayoutCount() const { return int(m_layouts.size()); }
    int measuredRowCount() const;
    std::size_t approximateCacheBytes() const;
    const FeedStyle& style() const { return m_style; }
    // The message's menu as the feed would show it; none without a menu source.
    std::unique_ptr<QMenu> makeMenu(const QString& messageId);
    // The text selected by dragging over a message's text (one message at a time), and
    // its copy to the clipboard (Ctrl+C, or the menu's copying of the whole message).
    QString selectedText() const;
    bool copySelection();
    // What the upload ring of a message being sent follows; none while none is shown.
    const UploadRingProgress* uploadRing(const QString& messageId) const { return m_rings.value(messageId); }
    // What hovering over a point of the viewport says: the hover button's or an attachment tile's tooltip.
    QString toolTipAt(const QPointF& viewportPoint);
    // Opens one attachment of a message as its kind says.
    void openAttachment(const QString& messageId, int attachment);
    // What a reported message shows in its row.
    static ChatMessage reportedPlaceholder(const ChatMessage& message);
    void scrollToBottom(bool animated);

Q_SIGNALS:
    void reactionToggled(const QString& messageId, const QString& emoji);
    void quoteActivated(const QString& messageId, const QString& quotedId);
    void menuRequested(const QString& messageId, const QPoint& globalPos);
    void actionChosen(const qelt::ChatMessageAction& action, const qelt::ChatMessage& message);
    void linkActivated(const QUrl& url);
    // A video card was pressed.
    void videoActivated(const qelt::VideoLink& link);
    // The card last pressed left the screen (scrolled away, or its message went): its
    // playback ends with it.
    void activeVideoCardLeft();
    // Opening an attachment (by its place in the message's attachments): a photo or a
    // video goes to the media viewer, a voice message to the voice player, anything
    // else to the file opening.
    void mediaOpenRequested(const qelt::ChatMessage& message, int attachment);
    void voicePlayRequested(const qelt::ChatMessage& message, int attachment);
    void fileOpenRequested(const qelt::ChatMessage& message, int attachment);
    // Copying, saving or showing in the folder, chosen in the message's menu.
    void attachmentCommandChosen(qelt::AttachmentCommand command, const qelt::ChatMessage& message, int attachment);
    void atBottomChanged(bool atBottom);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Item {
        ItemKind kind;
        QString messageId;   // message
        std::size_t section = 0; // day chip
    };
    struct Row {
        quint64 key = 0;
        double width = 0;
        std::shared_ptr<MessageRowLayout> layout;
        quint64 used = 0;
        quint64 generation = 0;
    };
    struct Measured {
        quint64 key = 0;
        double width = 0;
        double height = 0;
        quint64 generation = 0;
        // What the key was made of that a change of the room's messages alone can move,
        // under the epoch of everything else then: while these stay, so does the key.
        ChatMessage message;
        ChatSeriesPosition position;
        bool deliveryWord = false;
        ChatDelivery delivery = ChatDelivery::sent;
        quint64 epoch = 0;
    };
    struct ScrollAnchor {
        QString key; // a message
        double delta = 0;
        bool atBottom = false;
    };

    // Everything a row shows may have changed.
    void rebuild();
    // Only the room's messages changed: a row whose message, place in its series, delivery
    // word and ticks stayed keeps its key without being made again.
    void rebuildMessages();
    void rebuildRows(bool messagesOnly);
    // A change of the messages from some message on (new ones at the end, the last ones
    // edited or gone): builds again only the rows from the last message kept, which its
    // new neighbour may move into or out of its series, and the rows losing or taking the
    // delivery word. False, having changed nothing, for any other change.
    bool rebuildTail(std::span<const ChatMessage> messages);
    // The row's key and height are checked again at the next look at them.
    void recheckRow(const QString& messageId);
    // Whether what the row was measured with, made under the current epoch, still holds
    // for the message but for its place in its series.
    bool holdsButPosition(const Measured& known, const ChatMessage& message) const;
    // Whether the row's key, made under the current epoch, still holds for the message.
    bool keyHolds(const Measured& known, const ChatMessage& message) const;
    // Whether all it holds but the end of the row's series does: a row whose height holds.
    bool seriesEndAloneMoved(const Measured& known, const ChatMessage& message) const;
    ScrollAnchor captureAnchor() const;
    // The items from `from` on are placed again; those above kept their places and heights.
    void applyGeometry(const ScrollAnchor& anchor, std::size_t from = 0);
    void measureVisible();
    void updateScrollRange();
    void afterScroll();
    void report();
    void checkOlder(const ChatFeedViewport& viewport, bool nearBottom);
    void startOlderLoad(bool wasAtBottom);
    void finishOlderLoad();
    void handleIntent(const ChatScrollIntent& intent);
    void refreshWindowVisible();
    void openMenu(const QString& messageId, const QPoint& globalPos);
    void setAtBottom(bool atBottom);
    void scrollTo(double value, bool animated);
    void schedule(int ms, std::function<void()> run);
    void updateSpinner();
    void armMidnight();
    // The room's zone follows the system's setting: the kit's notice of a change shows it.
    void followZone();
    // Every row's laid-out text and height, made again at the next build.
    void dropLayouts();
    void evictLayouts();
    void evictLayoutsNow();

    double rowWidth() const;
    double itemTop(std::size_t index) const { return m_offsets[index]; }
    std::optional<double> centreOf(const QString& messageId); // the scroll value that centres the row
    double itemHeight(std::size_t index) const { return m_offsets[index + 1] - m_offsets[index]; }
    std::optional<std::size_t> itemAt(double contentY) const;
    std::optional<std::size_t> indexOfMessage(const QString& id) const;
    const ChatMessage* message(const QString& id) const;
    // At the message's place in its series, or at `position` for one not built yet.
    MessageRowInput rowInput(const ChatMessage& message, std::optional<ChatSeriesPosition> position = std::nullopt) const;
    quint64 contentKey(const MessageRowInput& input) const;
    // The sender's photo a row of the message shows at `position`, once it has arrived.
    QImage senderPhoto(const ChatMessage& message, const ChatSeriesPosition& position, bool reported) const;
    double estimate(const Item& item) const;
    double measure(std::size_t index);
    const MessageRowLayout* layoutFor(std::size_t index);
    void prepareLiveRow(const ChatMessage& message);
    // Whether a live message's row would show at once, and is laid out ahead.
    bool showsLiveRowsAhead() const;
    // The senders' avatars of the rows in `area` of the viewport, with their circles;
    // their decorations over the painted rows.
    std::vector<RowAvatarDecorations::OnScreen> senderAvatars(const QRect& area);
    void paintDecorations(QPainter& painter, const QRect& exposed);
    RowAvatarDecorations* m_decorations = nullptr;
    bool selectionMode() const;
    ChatDelivery deliveryOf(const ChatMessage& message) const;

    // The chat's facts, read from the room once: they hold for its life.
    struct RoomFacts {
        std::optional<QString> myId;
        bool groupLayout = false;
        bool direct = true;
        bool openedAtMessage = false;
        QTimeZone zone = QTimeZone::systemTimeZone();
        static RoomFacts of(const ChatPaneRoom* room);
    };

    QPointer<ChatPaneRoom> m_room;
    ChatFeedOptions m_options;
    RoomFacts m_facts;
    // The day of the last date asked and the times shown, in the facts' zone: a new
    // message asks both several times on its way to the screen.
    ChatDayKeys m_dayKeys{m_facts.zone};
    QString timeText(Date createdAt) const;
    mutable QHash<qint64, QString> m_timeTexts;
    FeedStyle m_style;
    ChatOpeningAnchor* m_anchor = nullptr;
    QAbstractButton* m_jump = nullptr;
    QPointer<FeedBubbleOverlay> m_overlay;
    void updateOverlayFrames();
    QVariantAnimation* m_scrollAnimation = nullptr;
    QTimer* m_spinnerTimer = nullptr;
    QTimer* m_midnight = nullptr;
    int m_spinnerPhase = 0;

    std::vector<Item> m_items;
    std::vector<double> m_offsets; // item tops, then the total height
    std::vector<bool> m_exact;
    QHash<QString, qsizetype> m_index; // message id to its place in the room's list
    QHash<QString, std::size_t> m_itemOfMessage;
    QHash<QString, ChatSeriesPosition> m_positions;
    std::vector<ChatDaySection> m_sections;
    std::optional<QString> m_lastMineId;
    // What the rows were last built from: the messages, their day keys, the place of the
    // user's last one, and whether the older row led them; the room's mark of its messages
    // then, to be told how many of them have stood since.
    std::vector<ChatMessage> m_built;
    quint64 m_builtMark = 0;
    std::vector<qint64> m_builtDays;
    std::optional<std::size_t> m_lastMineIndex;
    bool m_builtOlder = false;
    QHash<QString, Row> m_layouts;
    // The row of a live message laid out and drawn while its write was under way, as it
    // would show at the end: taken by the row once the message shows, when made of the
    // same input, or lending it its text otherwise. Laid out on the feed's worker, it is
    // made here only once the message shows, around what the worker measured of it.
    struct Prepared {
        QString id;
        std::shared_ptr<MessageRowLayout> layout;
        // What it is made of, until it is made here.
        std::optional<MessageRowInput> input;
        // What its key was made of, kept as a measured row keeps it, with whether it showed
        // the reported placeholder and the sender's photo it showed: while these hold for
        // the message shown, so does the key, and the row is taken without its input made
        // again.
        Measured made;
        bool reported = false;
        qint64 photo = 0;
    };
    std::optional<Prepared> m_prepared;
    // The prepared row for the message, when it holds as it was made: taken into `row`.
    bool takePrepared(Row& row, const ChatMessage& message, double width);
    // The prepared row's layout, moved out, to paint the worker's picture of it first.
    std::shared_ptr<MessageRowLayout> takePreparedLayout();
    // Makes the prepared row's layout once it is needed: around what the worker measured,
    // or, unless `measuredOnly`, laid out here while the worker has not measured it yet.
    void makePreparedLayout(bool measuredOnly);
    // The prepared row's picture, drawn on the feed's worker meanwhile.
    LiveRowPicture m_livePicture;
    QHash<QString, Measured> m_heights;
    // The senders' photos and the attachments' pictures the rows wait for.
    FeedPictures* m_pictures = nullptr;
    void picturesArrived() override { rebuild(); }
    // Repaints the loading photos' spinners on screen; false when none is.
    bool updateTileSpinners();
    // The rows laid out last with a loading photo's spinner (some perhaps laid out again
    // or gone since): the spinners on screen are looked for among them, not in every row.
    QSet<QString> m_spinnerRows;
    void keepSpinnerRow(const QString& messageId, const MessageRowLayout& layout);
    // One follower per message whose rings were painted, while it is being sent; a step
    // repaints only its rings, and the timer turns the rings that are moving.
    QHash<QString, UploadRingProgress*> m_rings;
    QTimer* m_ringTimer = nullptr;
    UploadRingProgress* ringFor(const QString& messageId);
    // Repaints the message's rings on screen; false when none is.
    bool updateRings(const QString& messageId);
    // Repaints those of a row's rectangles (relative to its `origin`) that are on screen.
    bool updateOnScreen(const std::vector<QRectF>& rects, const QPointF& origin);
    void dropFinishedRings();
    // The GIFs and stickers of the rows on screen, painted over their tiles.
    FeedTileAnimations* m_tiles = nullptr;
    QRegion m_paintArea;
    QWidget* tileViewport() const override { return viewport(); }
    const ChatMessage* tileMessage(const QString& id) const override { return message(id); }
    bool paintedOver(const QRegion& area) override;
    bool motionAllowed() const override;
    quint64 m_useClock = 0;
    // Raised whenever what a row shows may have changed (the list, the search, the theme).
    quint64 m_rowsRevision = 0;
    // Raised with every change of what a row shows besides its message and its place (a
    // picture, a photo, the voice player, the search): a rebuild of the messages alone
    // leaves it.
    quint64 m_inputsEpoch = 0;
    double m_charWidth = 7;
    double m_lineHeight = 17;

    QString m_searchQuery;
    bool m_atBottom = true;
    bool m_openingSettled = false;
    bool m_navigated = false;
    bool m_loadingOlder = false;
    bool m_olderWasAtBottom = false;
    bool m_olderRequested = false;
    std::optional<QString> m_olderAnchorId;
    qsizetype m_olderAnchorIndex = 0;
    bool m_detached = false;
    std::optional<bool> m_visibleOverride;
    // Whether the feed's window is in front of the user.
    ChatWindowVisibility121* m_front = nullptr;
    bool m_windowVisible = false;
    bool m_windowActive = false;
    QSet<QString> m_visibleRows;
    // Whether the rows were seen, the window's visibility and the composer's reply of the last
    // report, of the rows m_visibleRows holds.
    struct Report {
        bool seen = false;
        bool windowVisible = false;
        std::optional<QString> replyId;
        friend bool operator==(const Report&, const Report&) = default;
    };
    std::optional<Report> m_lastReport;
    std::optional<QString> m_hovered;
    std::optional<std::pair<QString, std::size_t>> m_hoveredFile;
    // The video card last pressed, while it is on screen.
    struct ActiveVideo {
        QString messageId;
        QString videoID;
    };
    std::optional<ActiveVideo> m_activeVideo;
    // A press on a voice message's bars: it seeks once, to where it is let go.
    struct BarsPress {
        QString messageId;
        std::size_t index = 0;
        double fraction = 0; // under the press
        double x = 0;        // the press in the viewport
        double width = 0;    // of the bars
    };
    std::optional<BarsPress> m_barsPress;
    bool activeVideoShown();
    PaintedTextSelection m_textSelection;
    // The text gap under a viewport point within the selected message's text.
    void clearSelectionOverlay();
    std::optional<int> selectionCursorAt(const QPointF& viewportPoint, const QString& messageId);
    // The keyboard's message (see keyMessage) and whether the keys are in use.
    std::optional<QString> m_keyMessage;
    bool m_keys = false;
    bool keyMessageKey(QKeyEvent* event);
    void stepKeyMessage(int step);
    std::optional<std::size_t> lastMessageOnScreen() const;
    void paintKeyMark(QPainter& painter);
    bool m_inRelayout = false;
    bool m_evictionPosted = false;
    // Scrolls whose rows were measured and reported.
    quint64 m_scrollPasses = 0;
    bool m_paintedOnce = false;
    // The viewport's pixel ratio at its last paint: a live row is drawn ahead at it, where
    // asking the widget walks to its screen, cold on the frame's way. A row drawn for a
    // ratio the next paint no longer has is not taken; that paint draws it.
    qreal m_paintedDpr = 1;
    bool m_animatingToBottom = false;
    QString m_animatingToMessage; // the row a running animation centres, landed on at its end
    void refreshHover();
};

} // namespace qelt
