#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/MacChatAnimation116.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/TextShadow.h"

#include "ChatFeed/ChatWindowVisibility121.h"
#include "ChatFeed/FeedContactCards.h"
#include "ChatFeed/UploadRing.h"

#include "ChatCompanions/ChatTexts.h"
#include "ChatFeed/ChatOpeningAnchor.h"
#include "ChatFeed/DayChip.h"
#include "ChatFeed/FeedBubbleOverlay.h"

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtCore/QVariantAnimation>
#include <QtGui/QCursor>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace qelt {

// --- viewport maths ---

ChatFeedViewport ChatFeedViewport::of(double scrollY, double contentHeight, bool hasMoreOlder)
{
    ChatFeedViewport v;
    v.bottom = contentHeight - scrollY;
    if (hasMoreOlder)
        v.top = -scrollY + olderTriggerMargin;
    return v;
}

bool ChatFeedViewport::nearBottom(double bottom, double viewportHeight)
{
    return bottom >= 0 && bottom <= viewportHeight + bottomSlack;
}

bool ChatFeedViewport::wantsOlder(const ChatFeedViewport& viewport, double viewportHeight)
{
    return viewport.top && *viewport.top > 0 && viewportHeight >= *viewport.top;
}

bool ChatFeedViewport::isVisible(double minY, double maxY, double viewportHeight)
{
    return maxY > 0 && minY < viewportHeight;
}

namespace {

// The round "Вниз" button at the bottom trailing corner. Its picture holds the circle
// and the room its soft shadow reaches (a blur of 4 spreads about 6, and 2 down); the
// clicks it takes stay in the square of 4 round the circle, 6 below it.
class JumpButton : public QAbstractButton {
public:
    static constexpr int side = 36;
    static constexpr int shadowReach = 6;
    static constexpr int shadowDrop = 2;
    static QRectF circle() { return QRectF(shadowReach, shadowReach, side, side); }
    static QRect clickable() { return circle().toRect().adjusted(-4, -2, 4, 6); }

    explicit JumpButton(const FeedStyle* style, QWidget* parent)
        : QAbstractButton(parent)
        , m_style(style)
    {
        setFixedSize(side + 2 * shadowReach, side + 2 * shadowReach + shadowDrop);
        setCursor(Qt::PointingHandCursor);
        setToolTip(ChatFeedView::jumpToolTip);
        setAccessibleName(ChatFeedView::jumpToolTip);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& c = m_style->colors;
        QPainter painter(this);
        // Drawn once per look: the button repaints with every scroll step beneath it.
        const QString key = QStringLiteral("feed-jump|") + c.surface.name(QColor::HexArgb) + u'|'
                            + c.divider.name(QColor::HexArgb) + u'|' + c.text.name(QColor::HexArgb);
        PaintCache::draw(painter, QPointF(0, 0), key, QSizeF(size()), [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF circle = JumpButton::circle();
            // The soft shadow: the circle in black at 0.12, blurred 4 and 2 down.
            paintTextShadow(p, circle, 4, QColor::fromRgbF(0, 0, 0, 0.12f), QPointF(0, shadowDrop),
                            [](QPainter& inner, const QRectF& at, const QColor& color) {
                                inner.setPen(Qt::NoPen);
                                inner.setBrush(color);
                                inner.drawEllipse(at);
                            });
            p.setBrush(c.surface);
            p.setPen(QPen(c.divider, 1));
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            // A 14-point symbol at any text scale, in the fixed circle.
            const double side = KitIcons::boxFor(14);
            KitIcons::paint(p, QStringLiteral("chevron.down"),
                            QRectF(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), c.text,
                            KitIcons::Weight::semibold);
        });
    }

    bool hitButton(const QPoint& pos) const override { return clickable().contains(pos); }

private:
    const FeedStyle* m_style;
};

} // namespace

// --- construction ---

ChatFeedView::RoomFacts ChatFeedView::RoomFacts::of(const ChatPaneRoom* room)
{
    if (!room)
        return {};
    return {room->myId(), room->groupLayout(), room->isDirect(), room->openedAtMessage(), room->timeZone()};
}

ChatFeedView::ChatFeedView(ChatPaneRoom* room, ChatFeedOptions options, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_room(room)
    , m_options(std::move(options))
    , m_facts(RoomFacts::of(room))
    , m_style(FeedStyle::from(ViewTheme::current()))
{
    setFrameShape(QFrame::NoFrame);
    m_pictures =
        new FeedPictures(*this, m_options.pictures, m_options.ratios, m_facts.myId, m_facts.groupLayout,
                         m_options.isReported, this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab reaches the messages too (FeedKeyboard.cpp).
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    if (m_options.seeThrough) {
        viewport()->setAutoFillBackground(false);
        m_style.seeThrough = true;
    } else {
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    m_livePicture.setStyle(m_style);
    // The live row is made around what the worker measured as soon as it has, while the
    // main thread would only wait for the write.
    m_livePicture.whenMeasured([this] {
        if (m_prepared)
            makePreparedLayout(true);
    });
    // Laid out and drawn, it may show before the write answers, which then only confirms it.
    m_livePicture.whenDrawn([this] {
        if (m_room && m_prepared && m_prepared->layout)
            m_room->comingRowReady(m_prepared->id);
    });
    verticalScrollBar()->setSingleStep(40);
    // The senders' avatars glow while they are online; those on screen are kept current.
    // Only a group's rows show them: a direct chat's feed has none to look for after a change.
    if (m_facts.groupLayout)
        m_decorations =
            new RowAvatarDecorations(*viewport(), [this](const QRect& area) { return senderAvatars(area); }, this);
    installFeedAccessibility();
    // A reader that watched the widget being made may hold the plain scroll area's
    // interface, made before this class existed: let ours take its place.
    if (QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(this);
        plain && plain->role() != QAccessible::List)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(plain));
    setAccessibleName(QStringLiteral("Сообщения"));
    // Only the window itself hears its activation; the probe follows the window and the
    // application for the feed.
    m_front = new ChatWindowVisibility121([this](bool) { refreshWindowVisible(); }, this);

    if (m_options.voice)
        connect(m_options.voice, &FeedVoicePlayer::changed, this, [this] {
            // Voice bubbles keep their height: new contents, no new stack.
            ++m_rowsRevision;
            ++m_inputsEpoch;
            viewport()->update();
        });

    const QFontMetricsF metrics(m_style.body);
    m_charWidth = std::max(1.0, metrics.averageCharWidth());
    m_lineHeight = feedLineHeight(m_style.body);

    m_anchor = new ChatOpeningAnchor(this);
    m_anchor->setEnabled(!m_facts.openedAtMessage);
    m_jump = new JumpButton(&m_style, viewport());
    m_jump->hide();
    connect(m_jump, &QAbstractButton::clicked, this, [this] { scrollToBottom(true); });
    // A video's title comes once per video and may change its card's height.
    if (m_options.videoCards)
        connect(m_options.videoCards, &MacYouTubeMetadata::cardArrived, this, [this] { rebuild(); });

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(int(std::lround(v.toDouble()))); });
    // Rows measured on the way may have moved the end: land on it.
    connect(m_scrollAnimation, &QVariantAnimation::finished, this, [this] {
        if (std::exchange(m_animatingToBottom, false))
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        else if (const QString id = std::exchange(m_animatingToMessage, QString()); !id.isEmpty())
            if (const std::optional<double> goal = centreOf(id))
                scrollTo(*goal, false);
    });
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(80);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerPhase = (m_spinnerPhase + 1) % 12;
        const bool older = olderRowSpinning();
        if (older)
            viewport()->update(0, 0, viewport()->width(), int(olderRowHeight) + 4);
        // Only spinners on screen keep it going; a row scrolled back in starts it again.
        if (!updateTileSpinners() && !older)
            m_spinnerTimer->stop();
    });

    if (!m_options.motion)
        m_options.motion = &SparkleClock::shared();
    if (!m_options.animationClock) {
        const auto start = std::chrono::steady_clock::now();
        m_options.animationClock = [start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
    connect(m_options.motion, &SparkleClock::motionChanged, viewport(), qOverload<>(&QWidget::update));
    m_tiles = new FeedTileAnimations(*this, m_options.animations, m_options.animationClock, m_style,
                                     m_options.seeThrough, this);

    m_ringTimer = new QTimer(this);
    m_ringTimer->setInterval(33);
    connect(m_ringTimer, &QTimer::timeout, this, [this] {
        // Only rings on screen keep the timer going; one scrolled back in starts it again.
        bool moving = false;
        for (auto it = m_rings.cbegin(); it != m_rings.cend(); ++it)
            if (it.value()->isMoving())
                moving = updateRings(it.key()) || moving;
        if (!moving)
            m_ringTimer->stop();
    });

    // "Сегодня" becomes "Вчера" at midnight of the feed's zone, with nothing else changing.
    m_midnight = new QTimer(this);
    m_midnight->setSingleShot(true);
    connect(m_midnight, &QTimer::timeout, this, [this] {
        viewport()->update();
        armMidnight();
    });
    armMidnight();
    connect(&ViewTheme::current(), &ViewTheme::timeZoneChanged, this, &ChatFeedView::followZone);

    // A vCard file read by now shows as the contact it holds.
    if (FeedContactCards* cards = m_options.contactCards)
        connect(cards, &FeedContactCards::changed, this, [this] {
            dropLayouts();
            rebuild();
        });

    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        m_style = FeedStyle::from(ViewTheme::current());
        m_style.seeThrough = m_options.seeThrough;
        m_livePicture.setStyle(m_style);
        dropLayouts();
        rebuild();
    });

    if (m_room) {
        connect(m_room, &ChatPaneRoom::messagesChanged, this, &ChatFeedView::rebuildMessages);
        connect(m_room, &ChatPaneRoom::liveMessageComing, this, &ChatFeedView::prepareLiveRow);
        // The row's worker wakes while the frame is read, not once the row is handed to it.
        connect(m_room, &ChatPaneRoom::messageFrameComing, this, [this] {
            if (m_paintedOnce && showsLiveRowsAhead())
                m_livePicture.expect();
        });
        // The older row and the typing row are rows of their own: the messages' rows keep.
        connect(m_room, &ChatPaneRoom::hasMoreOlderChanged, this, &ChatFeedView::rebuildMessages);
        connect(m_room, &ChatPaneRoom::typersChanged, this, &ChatFeedView::rebuildMessages);
        connect(m_room, &ChatPaneRoom::highlightChanged, viewport(), qOverload<>(&QWidget::update));
        connect(m_room, &ChatPaneRoom::selectedChanged, viewport(), qOverload<>(&QWidget::update));
        connect(m_room, &ChatPaneRoom::loadingLatestChanged, this, [this] {
            viewport()->update();
            report();
        });
        connect(m_room, &ChatPaneRoom::loadingOlderChanged, this, [this] {
            updateSpinner();
            if (m_loadingOlder && m_room && !m_room->loadingOlder())
                QTimer::singleShot(0, this, [this] { finishOlderLoad(); });
        });
        connect(m_room, &ChatPaneRoom::scrollRequested, this, &ChatFeedView::handleIntent);
        connect(m_room, &ChatPaneRoom::replyToChanged, this, &ChatFeedView::report);
        // Ticks follow what the peer read and received.
        connect(m_room, &ChatPaneRoom::peerReadStateChanged, this, &ChatFeedView::refreshRows);
    }
    rebuild();
    // On appearance: one scroll to the end, without animation.
    QTimer::singleShot(0, this, [this] {
        if (!m_navigated)
            scrollToBottom(false);
    });
}

ChatFeedView::~ChatFeedView()
{
    detach();
    // The anchor watches the application's events, and the widget's own destructor still
    // sends some (its focus leaving): it goes while this is still a scroll area.
    delete std::exchange(m_anchor, nullptr);
}

void ChatFeedView::detach()
{
    if (m_detached)
        return;
    m_detached = true;
    m_spinnerTimer->stop();
    m_midnight->stop();
    m_ringTimer->stop();
    if (m_room) {
        disconnect(m_room, nullptr, this, nullptr);
        disconnect(m_room, nullptr, viewport(), nullptr);
        m_room->updateReadViewport121(false, {});
        m_room->updateReplySourceDemand122({}, false, false);
    }
    m_visibleRows.clear();
    m_lastReport.reset();
    m_tiles->stop();
    m_pictures->stop();
}

void ChatFeedView::refreshRows()
{
    rebuild();
}

void ChatFeedView::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    rebuild();
}

void ChatFeedView::setWindowVisibleOverride(std::optional<bool> visible)
{
    m_visibleOverride = visible;
    refreshWindowVisible();
}

// --- the list of items ---

namespace {
// The most messages whose copies the feed keeps to find a change at their end.
constexpr std::size_t maxBuiltMessages = 2000;
} // namespace

void ChatFeedView::rebuild()
{
    rebuildRows(false);
}

void ChatFeedView::rebuildMessages()
{
    rebuildRows(true);
}

void ChatFeedView::rebuildRows(bool messagesOnly)
{
    if (!m_room || m_detached)
        return;
    if (!messagesOnly)
        ++m_inputsEpoch;
    const std::span<const ChatMessage> messages = m_room->messages();
    if (messagesOnly && rebuildTail(messages))
        return;
    m_index.clear();
    m_index.reserve(qsizetype(messages.size()));
    for (qsizetype i = 0; i < qsizetype(messages.size()); ++i)
        if (!m_index.contains(messages[std::size_t(i)].id))
            m_index.insert(messages[std::size_t(i)].id, i);
    m_builtDays = ChatDays::dayKeys(messages, m_facts.zone);
    m_positions = ChatSeries::positions(messages, m_builtDays);
    m_sections.clear();
    ChatDays::extendSections(m_sections, messages, m_builtDays, 0);
    m_lastMineIndex.reset();
    if (m_facts.myId)
        for (std::size_t i = messages.size(); i-- > 0;)
            if (messages[i].senderId == *m_facts.myId) {
                m_lastMineIndex = i;
                break;
            }
    m_lastMineId.reset();
    if (m_lastMineIndex)
        m_lastMineId = messages[*m_lastMineIndex].id;

    const ScrollAnchor anchor = captureAnchor();
    ++m_rowsRevision;

    m_items.clear();
    m_itemOfMessage.clear();
    m_builtOlder = m_room->hasMoreOlder() && !messages.empty();
    if (m_builtOlder)
        m_items.push_back({ItemKind::older, {}, 0});
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        m_items.push_back({ItemKind::dayChip, {}, s});
        for (const QString& id : m_sections[s].messageIds) {
            if (!m_index.contains(id) || m_itemOfMessage.contains(id))
                continue;
            m_itemOfMessage.insert(id, m_items.size());
            m_items.push_back({ItemKind::message, id, 0});
        }
    }
    if (showsTyping())
        m_items.push_back({ItemKind::typing, {}, 0});
    m_items.push_back({ItemKind::bottom, {}, 0});
    // Kept for a window of the size a chat opens and reloads with: a longer history (one
    // paged far back) is built whole at every change, and its copy is not held.
    if (messages.size() <= maxBuiltMessages)
        m_built.assign(messages.begin(), messages.end());
    else
        m_built = {};
    m_builtMark = m_room->messagesMark();
    dropFinishedRings();

    applyGeometry(anchor);
}

bool ChatFeedView::rebuildTail(std::span<const ChatMessage> messages)
{
    const std::size_t before = m_built.size(), count = messages.size();
    // Distinct ids (each row found by its id alone), under the same older row.
    if (before == 0 || count == 0 || std::size_t(m_index.size()) != before
        || (m_room->hasMoreOlder() && !messages.empty()) != m_builtOlder)
        return false;
    // The messages as they were built, up to the first one that changed, moved or left:
    // those the room says stood since are not compared again.
    const std::size_t common = std::min(before, count);
    std::size_t same = std::min(common, m_room->messagesKeptSince(m_builtMark));
    while (same < common && m_built[same] == messages[same])
        ++same;
    if (same == 0)
        return false;
    // The new ones' ids are new to the rows kept, and to each other.
    if (count - same > 1) {
        QSet<QString> fresh;
        fresh.reserve(qsizetype(count - same));
        for (std::size_t i = same; i < count; ++i) {
            const auto kept = m_index.constFind(messages[i].id);
            if ((kept != m_index.constEnd() && std::size_t(*kept) < same) || fresh.contains(messages[i].id))
                return false;
            fresh.insert(messages[i].id);
        }
    } else if (count > same) {
        const auto kept = m_index.constFind(messages[same].id);
        if (kept != m_index.constEnd() && std::size_t(*kept) < same)
            return false;
    }
    // The last message kept stays, but its place in its series may change with what follows it.
    const std::size_t last = same - 1;
    const auto lastItem = m_itemOfMessage.constFind(messages[last].id);
    if (lastItem == m_itemOfMessage.constEnd())
        return false;
    std::size_t from = *lastItem;

    const ScrollAnchor anchor = captureAnchor();

    // The rows that left.
    for (std::size_t i = same; i < before; ++i) {
        const QString& id = m_built[i].id;
        m_index.remove(id);
        m_itemOfMessage.remove(id);
        m_positions.remove(id);
        recheckRow(id);
    }
    m_built.resize(same);
    m_builtDays.resize(same);
    m_items.resize(from + 1);

    // The day sections: the one holding the last kept message goes on from it.
    std::size_t start = before;
    std::size_t section = m_sections.size();
    while (section > 0) {
        --section;
        start -= std::size_t(m_sections[section].messageIds.size());
        if (start <= last)
            break;
    }
    m_sections.resize(section + 1);
    m_sections.back().messageIds.resize(qsizetype(same - start));

    for (std::size_t i = same; i < count; ++i) {
        m_built.push_back(messages[i]);
        m_builtDays.push_back(m_dayKeys.key(messages[i].createdAt));
        m_index.insert(messages[i].id, qsizetype(i));
    }
    ChatDays::extendSections(m_sections, messages, m_builtDays, same);
    for (std::size_t s = section; s < m_sections.size(); ++s) {
        if (s > section)
            m_items.push_back({ItemKind::dayChip, {}, s});
        const QStringList& ids = m_sections[s].messageIds;
        for (qsizetype k = s == section ? qsizetype(same - start) : 0; k < ids.size(); ++k) {
            m_itemOfMessage.insert(ids[k], m_items.size());
            m_items.push_back({ItemKind::message, ids[k], 0});
        }
    }
    for (std::size_t i = last; i < count; ++i) {
        m_positions.insert(messages[i].id, ChatSeries::positionAt(messages, m_builtDays, i));
        recheckRow(messages[i].id);
    }

    // The delivery word moves to the user's new last message, or back to an earlier one.
    const std::optional<std::size_t> mineBefore = m_lastMineIndex;
    m_lastMineIndex.reset();
    if (m_facts.myId) {
        for (std::size_t i = count; i-- > same;)
            if (messages[i].senderId == *m_facts.myId) {
                m_lastMineIndex = i;
                break;
            }
        if (!m_lastMineIndex && mineBefore && *mineBefore < same)
            m_lastMineIndex = mineBefore;
        else if (!m_lastMineIndex && mineBefore)
            for (std::size_t i = same; i-- > 0;)
                if (messages[i].senderId == *m_facts.myId) {
                    m_lastMineIndex = i;
                    break;
                }
    }
    if (mineBefore != m_lastMineIndex)
        for (const std::optional<std::size_t>& mine : {mineBefore, m_lastMineIndex})
            if (mine && *mine < last) {
                recheckRow(messages[*mine].id);
                from = std::min(from, m_itemOfMessage.value(messages[*mine].id, from));
            }
    m_lastMineId.reset();
    if (m_lastMineIndex)
        m_lastMineId = messages[*m_lastMineIndex].id;

    if (showsTyping())
        m_items.push_back({ItemKind::typing, {}, 0});
    m_items.push_back({ItemKind::bottom, {}, 0});
    if (m_built.size() > maxBuiltMessages)
        m_built = {};
    m_builtMark = m_room->messagesMark();
    dropFinishedRings();

    applyGeometry(anchor, from);
    return true;
}

void ChatFeedView::recheckRow(const QString& id)
{
    // The first build raised the generation: none is ever 0 again.
    if (const auto known = m_heights.find(id); known != m_heights.end())
        known->generation = 0;
    if (const auto row = m_layouts.find(id); row != m_layouts.end())
        row->generation = 0;
}

void ChatFeedView::armMidnight()
{
    const QDateTime now = m_options.now().toUTCDateTime().toTimeZone(m_facts.zone);
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 1), m_facts.zone);
    const qint64 ms = std::clamp<qint64>(now.msecsTo(next), 1000, 25LL * 3600 * 1000);
    m_midnight->start(int(ms));
}

void ChatFeedView::followZone()
{
    if (!m_room || m_detached)
        return;
    const QTimeZone zone = m_room->timeZone();
    if (zone == m_facts.zone)
        return;
    // The day keys and times were worked out in the old zone.
    m_facts.zone = zone;
    m_dayKeys.forget();
    m_timeTexts.clear();
    dropLayouts();
    rebuild();
    armMidnight();
}

void ChatFeedView::dropLayouts()
{
    m_layouts.clear();
    m_spinnerRows.clear();
    m_prepared.reset();
    m_heights.clear();
}

void ChatFeedView::updateSpinner()
{
    const bool spin = (olderRowSpinning() || updateTileSpinners()) && isVisible() && !m_detached;
    if (spin && !m_spinnerTimer->isActive())
        m_spinnerTimer->start();
    else if (!spin)
        m_spinnerTimer->stop();
}

// --- state ---

bool ChatFeedView::showsEmptyState() const
{
    return m_room && m_room->messages().empty() && !m_room->loadingLatest();
}

bool ChatFeedView::showsLoadingState() const
{
    return m_room && m_room->messages().empty() && m_room->loadingLatest();
}

bool ChatFeedView::showsOlderRow() const
{
    return !m_items.empty() && m_items.front().kind == ItemKind::older;
}

bool ChatFeedView::olderRowSpinning() const
{
    // The row above the history turns whenever more of it exists, loading or not; only
    // while it is on screen does it cost a repaint.
    return showsOlderRow() && viewport()->height() > 0 && verticalScrollBar()->value() < olderRowHeight;
}

bool ChatFeedView::spinnerTurning() const
{
    return m_spinnerTimer->isActive();
}

bool ChatFeedView::showsTyping() const
{
    return m_room && !m_room->typers().empty();
}

QString ChatFeedView::typingText() const
{
    if (!m_room)
        return TypingBubble::defaultText;
    return ChatTexts::typing(m_facts.direct, m_room->typers()).value_or(TypingBubble::defaultText);
}

std::optional<QRectF> ChatFeedView::rowRect(const QString& messageId) const
{
    const auto idx = indexOfMessage(messageId);
    if (!idx)
        return std::nullopt;
    const double y = itemTop(*idx) - verticalScrollBar()->value();
    return QRectF(horizontalPadding, y, rowWidth(), itemHeight(*idx));
}

QHash<QString, QRectF> ChatFeedView::bubbleFrames()
{
    QHash<QString, QRectF> frames;
    const double scrollY = verticalScrollBar()->value();
    for (const QString& id : std::as_const(m_visibleRows)) {
        const auto idx = indexOfMessage(id);
        const MessageRowLayout* layout = idx ? layoutFor(*idx) : nullptr;
        if (layout && !layout->isCallRecord())
            frames.insert(id, layout->bubbleRect().translated(horizontalPadding, itemTop(*idx) - scrollY));
    }
    return frames;
}

FeedBubbleOverlay* ChatFeedView::bubbleOverlay(const QString& chatId)
{
    if (!m_overlay) {
        m_overlay = new FeedBubbleOverlay(chatId, this);
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
        connect(m_overlay, &FeedBubbleOverlay::framesWanted, this, [this] { updateOverlayFrames(); });
        updateOverlayFrames();
    }
    return m_overlay;
}

void ChatFeedView::updateOverlayFrames()
{
    if (!m_overlay || m_detached || !m_overlay->wantsFrames())
        return;
    QHash<QString, QRectF> frames = bubbleFrames();
    const QPointF shift = viewport()->geometry().topLeft();
    for (QRectF& r : frames)
        r.translate(shift);
    m_overlay->setFrames(std::move(frames));
}

std::vector<ChatFeedView::ItemKind> ChatFeedView::itemKinds() const
{
    std::vector<ItemKind> out;
    out.reserve(m_items.size());
    for (const Item& it : m_items)
        out.push_back(it.kind);
    return out;
}

QStringList ChatFeedView::dayChipLabels() const
{
    QStringList out;
    const Date now = m_options.now();
    for (const ChatDaySection& s : m_sections)
        out.append(DayChip::label(s.day, now, m_facts.zone));
    return out;
}

bool ChatFeedView::selectionMode() const
{
    return m_room && !m_room->selected().isEmpty();
}

// --- window visibility ---

void ChatFeedView::refreshWindowVisible()
{
    bool visible = false;
    bool active = false;
    if (m_visibleOverride) {
        visible = active = *m_visibleOverride;
    } else {
        const QWidget* w = window();
        visible = isVisible() && w && !(w->windowState() & Qt::WindowMinimized);
        active = visible && m_front && m_front->computeVisible();
    }
    if (visible == m_windowVisible && active == m_windowActive)
        return;
    m_windowVisible = visible;
    m_windowActive = active;
    report();
}

void ChatFeedView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        refreshWindowVisible();
}

void ChatFeedView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_front)
        m_front->evaluate();
    refreshWindowVisible();
    updateSpinner();
    m_anchor->scheduleAnchor();
}

void ChatFeedView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    refreshWindowVisible();
    updateSpinner();
}

void ChatFeedView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_overlay)
        m_overlay->setGeometry(rect());
    // The circle keeps 16 from the corner; the shadow's room lies past it.
    const QRectF circle = JumpButton::circle();
    m_jump->move(viewport()->width() - 16 - int(circle.right()), viewport()->height() - 16 - int(circle.bottom()));
    // The list is the same: only its geometry follows the new size.
    if (!m_detached && m_room)
        applyGeometry(captureAnchor());
}

} // namespace qelt
