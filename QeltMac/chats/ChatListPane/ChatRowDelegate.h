#pragma once
// Paints the rows of the chat list: a chat (avatar, name, stamp, ticks, prefix, kind
// icon and text or the typing line, marks and counter), a channel (as the channel
// catalog draws it), and the archive entry. The rows of a kind have one height, so the
// list view lays out 5,000 rows at once.
// What depends on the moment (the stamp, the typing line, the selection) is read
// when the row is painted.

#include "ChatListPane/ChatListContext.h"
#include "ChatListPane/ChatListRules.h"

#include "ChatListSync/ChatRowColors.h"
#include "Dates/HumanDate.h"
#include "ViewKit/ChannelRow.h"
#include "ViewKit/OffThreadDrawing.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowAvatarDecorations.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QFont>
#include <QtGui/QGlyphRun>
#include <QtGui/QImage>
#include <QtGui/QStaticText>
#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <optional>
#include <utility>

namespace qelt {

struct ChatRowMetrics {
    static constexpr int kMarginX = 6;    // of the list's stack
    static constexpr int kPadX = 8;
    static constexpr int kPadY = 7;
    static constexpr int kAvatarFrame = 52;
    static constexpr double kAvatarRadius = 24;
    static constexpr int kSpacing = 11;
    static constexpr double kCorner = 9;
    static constexpr int kArchiveSymbol = 18; // not scaled
    static constexpr int kArchivePadY = 10;

    // The frame of the ticks: 11 or 15 wide by 8.5, times the text scale.
    static QSizeF tickFrame(LastTicks ticks, double scale);
    static double tickLine(double scale) { return 1.4 * scale; }
    static double markSize(double scale) { return 11 * scale; }
    // The row's height for the text scale.
    static int rowHeight(double scale);
    // The archive row's: its symbol, name and count with 10 above and below. It has no
    // avatar, so it is lower than a chat's row.
    static int archiveRowHeight();
    static QString iconSymbol(PreviewIcon icon);
};

// A list of these rows in which a row's new content repaints that row alone. QListView
// lays every row out again after any change of data, in case a row's size changed, and
// the layout repaints the whole list; these rows all have the height of the theme,
// whose change lays them out again. The changed rows are repainted in the next pass, as
// that layout did: a new message's row and its open chat, which follows the list a pass
// later, then reach the screen in one paint of the window rather than two.
class ChatRowList final : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

    // The viewport's pixel ratio at its last paint, none before one: a coming row is drawn
    // ahead at it, where asking the widget walks to its screen, cold on the frame's way. A
    // row drawn for a ratio the next paint no longer has is not taken; that paint draws it.
    std::optional<qreal> paintedPixelRatio() const { return m_paintedDpr; }

Q_SIGNALS:
    // A left click, press and release without a drag: the row pressed, wherever it stands by the
    // release. The list may move it meanwhile (the chat just left takes its draft and moves up),
    // and the row under the release was then another, so the click went nowhere.
    void rowClicked(const QModelIndex& index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void timerEvent(QTimerEvent* event) override;
    // Pressing a row and holding it opens the row's menu, as the right button does; the
    // release that follows opens nothing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The changed rows [from, to] that are on screen, where Qt repaints only those anyway.
    std::pair<int, int> rowsToRepaint(int from, int to) const;

    QPersistentModelIndex m_pressedRow;
    QPoint m_pressedAt;
    QBasicTimer m_changed;
    QBasicTimer m_hold;
    QPoint m_holdAt;
    bool m_held = false;
    int m_changedFrom = -1;
    int m_changedTo = -1;
    std::optional<qreal> m_paintedDpr;
};

// A row's line as it is drawn: laid out whole, or the glyphs of its cut beginning and the
// ellipsis, placed as the layout of the cut text would place them.
class RowLine {
public:
    RowLine() = default;
    explicit RowLine(QStaticText whole) : m_whole(std::move(whole)) {}
    RowLine(QString shown, QList<QGlyphRun> glyphs) : m_shown(std::move(shown)), m_glyphs(std::move(glyphs)) {}

    // What it shows.
    QString text() const { return m_glyphs.isEmpty() ? m_whole.text() : m_shown; }
    // With its top left at `topLeft`, in the painter's pen (and font, when laid out whole).
    void draw(QPainter& p, const QPointF& topLeft) const;

private:
    QStaticText m_whole;
    QString m_shown;
    QList<QGlyphRun> m_glyphs;
};

class ChatRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    ChatRowDelegate(const ChatListContext& context, QObject* parent = nullptr);
    ~ChatRowDelegate() override;

    // A list view for these rows: uniform heights, no frame, background or horizontal
    // scrolling, hover tracked, the open row marked by the view's selection only, rows
    // exposed to screen readers as buttons and opened by Return or Space (RowKeys).
    static void prepareView(QListView* view);
    // The decorations of the view's person avatars (its model a `ChatListModel`), owned
    // by the view; the rows paint with them once given.
    static RowAvatarDecorations* decorations(QListView& view);
    void setDecorations(const RowAvatarDecorations* decorations) { m_decorations = decorations; }
    // The person a row's avatar shows: the peer of a one-to-one chat, else none.
    static std::optional<QString> avatarPerson(const ChatListRow& row);
    // What a chat row's avatar wears: the person's look, its halo only where the chat's
    // rule gives one (a one-to-one chat's unblocked peer who is online).
    static AvatarDecorationLook avatarLook(const ChatSummary& chat, AvatarDecorationLook personLook);
    // Where a row paints its avatar's circle.
    static QRectF avatarCircle(const QRect& row);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What a row shows now, for tests and screen readers.
    QString stampText(const ChatSummary& chat) const { return stampText(chat.lastAt); }
    QString stampText(const std::optional<Date>& at) const;
    QString accessibleText(const ChatListRow& row) const;
    bool isSelected(const ChatListRow& row) const;

    // Forgets what it keeps for painting: after a change of theme, text scale or day.
    void invalidate();

    // The one colour the rows lie on where they draw no plate (the pane's background),
    // none when it is not one opaque colour: the worker draws a row's texts over it.
    void setBackdrop(std::optional<QColor> backdrop) { m_backdrop = std::move(backdrop); }

    // Lays out the texts and draws the counter of `chat`'s row at `rect` on a device of
    // pixel ratio `dpr`, before the row shows it (while the main thread would only wait
    // for the write of its new message): the row's next paint takes them when it then
    // shows exactly that chat at that width, and lays its row out itself otherwise. One
    // row is kept prepared. Over a known backdrop the delegate's worker lays the texts
    // out and draws them, with the counter, into an image of the row over that backdrop,
    // and the main thread only hands it the row; elsewhere the main thread does it here.
    void prepareRow(const ChatSummary& chat, const QRect& rect, qreal dpr);
    // A row is about to be prepared: the worker wakes ahead of it.
    void expectRow() { m_drawing.expect(); }
    // Whether a prepared row waits to be taken (or is being drawn), for tests.
    bool hasPreparedRow() const { return m_prepared.has_value() || m_drawingFor.has_value(); }
    // Whether the last paint of the row of `chatId` copied the worker's image, for tests.
    bool drawsFromImage(const QString& chatId) const;
    // Whether the last row painted copied its plate blended over the backdrop, for tests.
    bool copiedPlate() const { return m_plateCopied; }
    // Whether the first paint of the row of `chatId` since the worker drew it was one copy
    // of the worker's picture of the whole row (plate, avatar, texts and counter), for tests.
    bool paintedWhole(const QString& chatId) const;
    // The worker, for tests: held by a job of their own, waited for.
    void runOnWorker(std::function<void()> job) { m_drawing.run(std::move(job)); }
    void drainWorker() { m_drawing.drain(); }

    // `text` cut to `width` as QFontMetricsF::elidedText cuts it, laid out for `font`. A
    // line that plainly fits is shaped once, for its layout, not a second time to be
    // measured; so is a plain left-to-right line that does not, whose cut beginning is
    // drawn from the layout that measured it, and one that looked too long but fits.
    static RowLine cutLine(const QString& text, const QFont& font, double width);

    // How many avatar photos it keeps; addresses asked at most once each until forgotten.
    static constexpr int kPhotoLimit = RowPictures::kPhotoLimit;
    bool hasPhoto(const QString& url) const { return m_pictures.hasPhoto(url); }

Q_SIGNALS:
    // A photo arrived: the rows showing initials in its place paint again.
    void photoArrived();

private:
    // What every row paints with, made once per theme and text scale.
    struct Looks {
        ChatRowColors rowColors;
        QColor meta, accent;
        QFont name, line, lineBold, typing, stamp, stampUnread, badge, countRegular, countBold;
        double nameHeight = 0, nameAscent = 0, lineHeight = 0, lineAscent = 0;
        int rowHeight = 0, archiveRowHeight = 0;
    };
    const Looks& looks() const;
    // The looks with fonts of their own and the theme's colours the row's texts take, for
    // the worker: made once per looks, shared with the jobs, used by no one else.
    struct WorkerLooks {
        Looks looks;
        double scale = 1;
        QColor text, primary, onPrimary;
    };
    std::shared_ptr<const WorkerLooks> workerLooks() const;
    void paintIcon(QPainter& p, const QString& symbol, const QRectF& box, const QColor& color) const;
    void paintAvatar(QPainter& p, const QRectF& frame, const UserAvatarInput& input, const QString& key,
                     const AvatarDecorationLook& decoration = {}) const;
    // A counter's text and the size of its capsule.
    struct Badge {
        QString text;
        QSizeF size;
    };
    // `badgeDrawn`: the counter is in the row's image already, only its room is left.
    double paintMarks(QPainter& p, double right, double centerY, bool favorite, bool muted, bool pinned,
                      const std::optional<Badge>& badge, bool dot, bool badgeDrawn = false) const;
    // Where a counter's capsule goes whose right edge is `right`, centred on `centerY`.
    static QRectF badgeBox(double right, double centerY, const QSizeF& size);
    // The counter's face, as kept per look.
    struct BadgeLook;
    BadgeLook badgeLook(const Badge& badge) const;
    // The counter's face over its capsule, kept in `kept` by look and place.
    struct CapsuleLook;
    static void paintBadgeFace(QPainter& face, const Badge& badge, const QFont& font, const QColor& fill,
                               const QColor& ink, QHash<CapsuleLook, QImage>& kept);
    // A chat row's columns and lines in its box: the texts' left and right edges, the top
    // of the name and of the second line, and the second line's centre.
    struct ChatLines {
        double left = 0, right = 0, top = 0, lineTop = 0, lineCenter = 0;
    };
    static ChatLines chatLines(const Looks& l, const QRectF& box);
    ChatLines chatLines(const QRectF& box) const { return chatLines(looks(), box); }
    // Where a row painted on `p` stands and what lies under its texts.
    struct RowPlace {
        qreal dpr = 1;
        // The one colour under the row's texts, when it is one.
        std::optional<QRgb> backdrop;
        // The row's top left falls on a whole device pixel of a 32-bit raster device that
        // the painter only moves and scales by its pixel ratio: an image copies there.
        bool copies = false;
    };
    // The open or hovered row's plate; copied from its blend over the backdrop where the
    // row's place copies an image.
    void fillBackground(QPainter& p, const QRectF& box, bool selected, bool hover, const RowPlace& place) const;
    RowPlace rowPlace(QPainter& p, const QRect& rect, bool selected, bool hover) const;
    // The colour under the texts of a row of `rect`'s size, with its plate when selected or
    // hovered; none unless it is one colour there (drawn once per look to tell).
    std::optional<QRgb> backdropUnder(const QSizeF& rect, qreal dpr, bool selected, bool hover) const;
    // Where a row's image goes, relative to its rect, in whole device pixels: the texts'
    // column and lines with room for their ink.
    static QRect imageRect(const Looks& l, const QSizeF& rect, qreal dpr);
    // A channel as the channel catalog draws it, on the selection's ground when open.
    void paintChannel(QPainter& p, const QRect& ground, const ListChannel& channel, bool selected) const;
    void paintArchive(QPainter& p, const QRectF& box, const ChatListRow& row) const;

    // A chat row's texts, laid out once for its content and width: repainting the same
    // rows (a new message, scrolling by a few rows) then only draws glyphs.
    struct ChatTexts {
        ChatSummary chat;
        std::optional<QString> typing;
        bool favorite = false;
        QString stamp;
        double width = 0;
        QString name;
        // What the avatar's drawn look is kept under.
        QString avatarKey;
        QString prefix;
        QString text;
        double stampWidth = 0;
        double prefixWidth = 0;
        std::optional<ChatPreview> preview;
        std::optional<Badge> badge;
        QStaticText stampText, prefixText;
        RowLine nameText, lineText;
        // False for texts the worker laid out with its own fonts: the layouts above are
        // empty and are made here when a paint needs them.
        bool laidOut = true;
        // The texts and counter drawn by the worker, over `backdrop` at `dpr`, copied to
        // `at` of the row's rect.
        struct Drawn {
            QImage image;
            QPoint at;
            qreal dpr = 1;
            QRgb backdrop = 0;
        };
        std::optional<Drawn> drawn;
        // The whole row drawn by the worker over the pane's background `pane`: the drawn
        // texts over the open chat's plate (when `selected`) and the avatar whose picture
        // is `avatar`. For the row's first paint, and let go by it.
        struct Whole {
            QImage image;
            QRgb pane = 0;
            bool selected = false;
            qint64 avatar = 0;
        };
        mutable std::optional<Whole> whole;
        mutable bool wholePainted = false;
        // The last paint copied it.
        mutable bool copied = false;
        bool drawnFor(const RowPlace& place) const
        {
            return drawn && place.copies && place.backdrop == drawn->backdrop && place.dpr == drawn->dpr;
        }
    };
    // The row's texts for what it shows, laid out unless their image suits `place`.
    const ChatTexts& chatTexts(const ChatSummary& chat, double width, const RowPlace& place) const;
    // `whole`: the worker's whole row was copied, only the marks, ticks and icon are left.
    void paintChat(QPainter& p, const QRectF& box, const ChatSummary& chat, const ChatTexts& t, const RowPlace& place,
                   bool whole) const;
    // What a row's texts depend on besides its chat and width, read when it is painted.
    struct TextInputs {
        std::optional<QString> typing;
        bool favorite = false;
        QString stamp;
        QString name;
    };
    TextInputs textInputs(const ChatSummary& chat) const;
    static bool holds(const ChatTexts& texts, const ChatSummary& chat, double width, const TextInputs& in);
    // The texts laid out for the chat in the looks' fonts; the name and time taken from
    // `shown` (the row's texts as shown) when only what follows them changed. Any thread.
    static ChatTexts layOutTexts(const Looks& l, double scale, const std::optional<QString>& me,
                                 const ChatSummary& chat, double width, TextInputs in, const ChatTexts* shown,
                                 const std::function<QSizeF(const QString&)>& badgeSize);
    ChatTexts layOutTexts(const ChatSummary& chat, double width, TextInputs in, const ChatTexts* shown) const;
    // The rows the worker laid out last, in its own fonts, under the looks counted `made`,
    // and its counters' capsules: used on the worker alone, and let go there.
    struct WorkerRows {
        quint64 made = 0;
        QHash<QString, ChatTexts> rows;
        // A count of the same width as the last one draws its digits over the kept capsule.
        QHash<CapsuleLook, QImage> capsules;
        // The counters' sizes by their text, and the face of a count drawn ahead for its
        // place: a chat's next message mostly raises its count by one, whose text, new to
        // the fonts, is measured and drawn while the worker is warm from the row before.
        QHash<QString, QSizeF> badgeSizes;
        struct Face {
            QString text;
            QPointF within;
            qreal dpr = 1;
            QImage image;
        };
        std::optional<Face> face;
        // Forgets the rows of earlier looks.
        void holdLooks(quint64 looksMade);
        QSizeF badgeSize(const QString& text, const QFont& font);
    };
    std::shared_ptr<WorkerRows> m_workerRows = std::make_shared<WorkerRows>();
    // The row's texts and counter drawn over `backdrop` into the image of a row of `rect`'s
    // size, the name and time taken from `shown`; no image where some ink would reach past
    // it. On the worker.
    // What lies under a row's texts, handed to the worker to draw the whole row: the pane's
    // background, the plate blended over it, and the avatar's picture.
    struct RowGround {
        QRgb pane = 0;
        bool selected = false;
        QImage plate;
        QPointF plateAt;
        RowPictures::PlainAvatar avatar;
        QRectF circle;
    };
    // The ground of a row of `rect`'s size at `dpr` for `chat`, none where the row would
    // not paint it as one copy (an avatar with a halo or ring, a plate off the pixel grid).
    std::optional<RowGround> rowGround(const ChatSummary& chat, const QString& name, const QSizeF& rect, qreal dpr,
                                       bool selected) const;
    // With `ground`, the whole row too.
    static ChatTexts drawTexts(const WorkerLooks& l, WorkerRows& shown, quint64 made, const std::optional<QString>& me,
                               const ChatSummary& chat, const QSizeF& rect, TextInputs in, qreal dpr, QRgb backdrop,
                               const std::optional<RowGround>& ground = std::nullopt);
    // Copies the worker's whole row when it shows exactly what the row would paint now.
    bool paintWhole(QPainter& p, const QRect& rect, const ChatSummary& chat, const ChatTexts& t, const RowPlace& place,
                    bool selected, bool hover) const;
    // The avatar a chat row shows, and what it wears.
    UserAvatarInput avatarInput(const ChatSummary& chat, const QString& name) const;
    static QString avatarKey(const ChatSummary& chat, const QString& name);
    // The counter the chat's next message would show, measured and drawn for the row of
    // `rect`'s size into `shown`. On the worker, after the row's drawing.
    static void drawNextBadge(const WorkerLooks& l, WorkerRows& shown, quint64 made, const ChatSummary& chat,
                              const QSizeF& rect, qreal dpr);
    // The counter's face placed within a device pixel by `within`, as the worker draws it.
    static QImage badgeFaceImage(const WorkerLooks& l, WorkerRows& shown, const Badge& badge, const QPointF& within,
                                 qreal dpr);
    // Draws a chat row's texts, laid out, as the row paints them.
    static void drawLaidOut(QPainter& p, const Looks& l, const QColor& text, double scale, const ChatTexts& t,
                            const ChatLines& lines, bool unread);
    // The next row's texts, laid out before it showed them.
    mutable std::optional<ChatTexts> m_prepared;
    // The next row's texts being drawn by the worker, what they are drawn for, and the
    // looks they were started under.
    struct DrawnRow {
        ChatTexts texts;
        quint64 looksMade = 0;
    };
    mutable OffThreadDrawing<DrawnRow> m_drawing{QStringLiteral("Qelt.ChatRowDrawing")};
    // The row as told, while its drawing is under way or waits to be taken.
    mutable std::optional<ChatSummary> m_drawingFor;
    // The rows whose kept texts hold an image, oldest first: a few are kept.
    static constexpr int kDrawnLimit = 16;
    mutable QList<QString> m_drawnRows;
    void keepDrawn(const QString& chatId) const;
    std::optional<QColor> m_backdrop;
    // Counts the looks made: a drawing started under earlier ones is not taken.
    mutable quint64 m_looksMade = 0;
    mutable std::shared_ptr<const WorkerLooks> m_workerLooks;
    struct BackdropKey {
        qreal width, height, dpr;
        QRgb backdrop, fill;
        friend bool operator==(const BackdropKey&, const BackdropKey&) = default;
        friend size_t qHash(const BackdropKey& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.width, k.height, k.dpr, k.backdrop, k.fill);
        }
    };
    mutable QHash<BackdropKey, std::optional<QRgb>> m_backdrops;

    const ChatListContext& m_context;
    mutable QHash<QString, ChatTexts> m_texts;
    mutable std::optional<Looks> m_looks;
    RowPictures m_pictures;
    ChannelRowPainter m_channelRow{m_pictures};
    QPointer<const RowAvatarDecorations> m_decorations;
    mutable QHash<qint64, QString> m_stamps;
    // The stamps hold from m_stampsFrom until the next local midnight, and so does today.
    mutable qint64 m_stampsFrom = 0, m_stampsUntil = 0;
    mutable HumanDate::Today m_today;
    // The open or hovered row's rounded plate and the counters, drawn once per look: their
    // antialiased fills cost more than the rest of a repainted row.
    struct PlateLook {
        double radius;
        QRgb fill;
        friend bool operator==(const PlateLook&, const PlateLook&) = default;
        friend size_t qHash(const PlateLook& l, size_t seed = 0) { return qHashMulti(seed, l.radius, l.fill); }
    };
    struct BadgeLook {
        QString text;
        QFont font;
        QRgb fill, ink;
        friend bool operator==(const BadgeLook&, const BadgeLook&) = default;
        friend size_t qHash(const BadgeLook& l, size_t seed = 0) { return qHashMulti(seed, l.text, l.font, l.fill, l.ink); }
    };
    mutable PaintCache::KeptSet<PlateLook> m_plates{8};
    // The kept plates blended over the backdrop, by the plate's image and the backdrop.
    mutable QHash<std::pair<qint64, QRgb>, QImage> m_opaquePlates;
    mutable bool m_plateCopied = false;
    // The plate of `fill` for a row box of `size` blended over the backdrop, kept.
    const QImage& opaquePlate(const QPointF& at, const QSizeF& size, qreal dpr, const QColor& fill) const;
    mutable PaintCache::KeptSet<BadgeLook> m_badges{64};
    // A counter's capsule without its text, per size, fill, pixel ratio and place within a
    // pixel: a count not drawn before draws its digits over it, not the antialiased fill.
    struct CapsuleLook {
        qreal width, height, dx, dy, dpr;
        QRgb fill;
        friend bool operator==(const CapsuleLook&, const CapsuleLook&) = default;
        friend size_t qHash(const CapsuleLook& l, size_t seed = 0)
        {
            return qHashMulti(seed, l.width, l.height, l.dx, l.dy, l.dpr, l.fill);
        }
    };
    mutable QHash<CapsuleLook, QImage> m_capsules;
    // The counters' sizes by their text, in the theme's badge font: a count met again is
    // not measured again.
    mutable QHash<QString, QSizeF> m_badgeSizes;
    static void paintCapsule(QPainter& face, const QSizeF& size, const QColor& fill, QHash<CapsuleLook, QImage>& kept);
};

} // namespace qelt
