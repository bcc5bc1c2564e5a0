#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/MacChatAnimation116.h"
#include "ViewKit/AvatarDecoration.h"
#include "SafetyStores/ReportedMessage.h"

#include "ChatFeed/ChatWindowVisibility121.h"
#include "ChatFeed/ContactCardSheet.h"
#include "ChatFeed/FeedContactCards.h"
#include "ChatFeed/UploadRing.h"

#include <QtWidgets/QToolTip>

#include "ChatFeed/TileSizing.h"

#include "ChatCompanions/ChatCallRecord.h"
#include "ChatCompanions/ChatTexts.h"
#include "ChatFeed/ChatOpeningAnchor.h"
#include "ChatFeed/DayChip.h"
#include "ChatFeed/FeedBubbleOverlay.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QBackingStore>
#include <QtGui/QPaintEngine>
#include <QtCore/QVariantAnimation>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QCursor>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <climits>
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

// The round "Вниз" button at the bottom trailing corner.
class JumpButton : public QAbstractButton {
public:
    explicit JumpButton(const FeedStyle* style, QWidget* parent)
        : QAbstractButton(parent)
        , m_style(style)
    {
        setFixedSize(36 + 8, 36 + 8);
        setCursor(Qt::PointingHandCursor);
        setToolTip(ChatFeedView::jumpToolTip);
        setAccessibleName(ChatFeedView::jumpToolTip);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& c = m_style->colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(4, 2, 36, 36);
        // A small painted shadow: black at 0.12, 4 points soft, 2 points down.
        for (int i = 4; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, int(255 * 0.12 / 4)));
            p.drawEllipse(circle.translated(0, 2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
        }
        p.setBrush(c.surface);
        p.setPen(QPen(c.divider, 1));
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        FeedGlyphs::chevronDown(p, circle.adjusted(11, 11, -11, -11), c.text, 2.2);
    }

private:
    const FeedStyle* m_style;
};

// What a tile's repaint covers: the tile alone on whole pixels; otherwise every pixel it
// touches and a pixel round it, where an antialiased edge may reach.
QRect tileRepaintArea(const QRectF& rect)
{
    const QRect aligned = rect.toAlignedRect();
    return QRectF(aligned) == rect ? aligned : aligned.adjusted(-1, -1, 1, 1);
}

// Whether a rectangle lies on whole device pixels through a painter's transform.
bool onWholeDevicePixels(const QTransform& t, const QRect& rect)
{
    if (t.type() > QTransform::TxScale)
        return false;
    const QRectF device = t.mapRect(QRectF(rect));
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return whole(device.left()) && whole(device.top()) && whole(device.right()) && whole(device.bottom());
}

// The whole pixels inside a rectangle.
QRect wholePixelsIn(const QRectF& rect)
{
    const int left = int(std::ceil(rect.left() - 1e-6)), top = int(std::ceil(rect.top() - 1e-6));
    const int right = int(std::floor(rect.right() + 1e-6)), bottom = int(std::floor(rect.bottom() + 1e-6));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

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
    m_pictures.setMaxCost(32 * 1024 * 1024);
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
            ++m_generation;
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
        connect(m_options.videoCards, &VideoCardMetadata::cardArrived, this, [this] { rebuild(); });

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(int(std::lround(v.toDouble()))); });
    // Rows measured on the way may have moved the end: land on it.
    connect(m_scrollAnimation, &QVariantAnimation::finished, this, [this] {
        if (std::exchange(m_animatingToBottom, false))
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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

    m_animationTimer = new QTimer(this);
    m_animationTimer->setSingleShot(true);
    // At the frame's deadline, not up to 5 % either side of it.
    m_animationTimer->setTimerType(Qt::PreciseTimer);
    connect(m_animationTimer, &QTimer::timeout, this, [this] {
        // Only the tiles whose frame changed (or whose spinner turns) are painted again.
        QRegion due;
        std::vector<AnimationKey> keys;
        for (const auto& [key, rect] : m_animationRects) {
            const auto animation = m_animations.find(key);
            if (animation != m_animations.end() && animation->second->hasAnimation()) {
                const auto painted = m_paintedFrames.find(key);
                if (painted != m_paintedFrames.end() && painted->second == animation->second->frameKey())
                    continue;
            }
            due += tileRepaintArea(rect);
            keys.push_back(key);
        }
        // Painted in this wake: a posted update would take the event loop round once more.
        // Where nothing else paints there, straight into the backing store: the window's
        // repaint would paint everything under and over the tiles again first.
        if (due.isEmpty())
            scheduleAnimations();
        else if (!paintTilesDirectly(keys, due))
            viewport()->repaint(due);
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

    // A vCard file read by now shows as the contact it holds.
    if (FeedContactCards* cards = m_options.contactCards)
        connect(cards, &FeedContactCards::changed, this, [this] {
            m_layouts.clear();
            m_spinnerRows.clear();
            m_prepared.reset();
            m_heights.clear();
            rebuild();
        });

    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        m_style = FeedStyle::from(ViewTheme::current());
        m_style.seeThrough = m_options.seeThrough;
        m_livePicture.setStyle(m_style);
        m_layouts.clear();
        m_spinnerRows.clear();
        m_prepared.reset();
        m_heights.clear();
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
        m_room->updateReadViewport({}, false);
        m_room->updateReplySourceDemand({}, false, false);
    }
    m_visibleRows.clear();
    m_lastReport.reset();
    m_animationTimer->stop();
    m_animationRects.clear();
    m_tileCaps.clear();
    m_paintedCaps.clear();
    m_paintedFrames.clear();
    m_animations.clear();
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
    ++m_generation;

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

UploadRingProgress* ChatFeedView::ringFor(const QString& id)
{
    if (UploadRingProgress* ring = m_rings.value(id))
        return ring;
    if (!m_options.uploads)
        return nullptr;
    auto* ring = new UploadRingProgress(*m_options.uploads, id, this);
    connect(ring, &UploadRingProgress::changed, this, [this, id] {
        updateRings(id);
        if (!m_ringTimer->isActive())
            m_ringTimer->start();
    });
    m_rings.insert(id, ring);
    return ring;
}

bool ChatFeedView::updateRings(const QString& id)
{
    const auto idx = indexOfMessage(id);
    const auto layout = m_layouts.constFind(id);
    if (!idx || layout == m_layouts.constEnd() || !layout->layout)
        return false;
    return updateOnScreen(layout->layout->uploadRingRects(),
                          QPointF(horizontalPadding, itemTop(*idx) - verticalScrollBar()->value()));
}

bool ChatFeedView::updateOnScreen(const std::vector<QRectF>& rects, const QPointF& origin)
{
    bool shown = false;
    for (const QRectF& r : rects) {
        const QRect area = r.translated(origin).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (!area.intersects(viewport()->rect()))
            continue;
        viewport()->update(area);
        shown = true;
    }
    return shown;
}

void ChatFeedView::dropFinishedRings()
{
    // A message that was sent, failed or left the list shows no ring any more. (Walking an
    // empty hash still scans all its buckets, on every change of the messages.)
    if (m_rings.isEmpty())
        return;
    for (auto it = m_rings.begin(); it != m_rings.end();) {
        const ChatMessage* m = message(it.key());
        if (m && m->status == ChatMessage::Status::sending && MessageAttachmentsLayout::isPending(m->attachments)) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_rings.erase(it);
    }
}

ChatFeedView::ScrollAnchor ChatFeedView::captureAnchor() const
{
    // The reading position is the first message row at the top of the viewport.
    ScrollAnchor anchor;
    const double scrollY = verticalScrollBar()->value();
    // A list showing its end keeps showing it as rows arrive or grow.
    anchor.atBottom = m_items.empty() || ChatFeedViewport::nearBottom(contentHeight() - scrollY, viewport()->height());
    if (const auto first = itemAt(scrollY))
        for (std::size_t j = *first; j < m_items.size(); ++j)
            if (m_items[j].kind == ItemKind::message) {
                anchor.key = m_items[j].messageId;
                anchor.delta = itemTop(j) - scrollY;
                break;
            }
    return anchor;
}

void ChatFeedView::applyGeometry(const ScrollAnchor& anchor, std::size_t from)
{
    m_offsets.resize(m_items.size() + 1);
    m_exact.resize(m_items.size());
    m_offsets[0] = 0;
    const double width = rowWidth();
    for (std::size_t i = from; i < m_items.size(); ++i) {
        double h = 0;
        m_exact[i] = false;
        const Item& it = m_items[i];
        if (it.kind == ItemKind::message) {
            const auto known = m_heights.find(it.messageId);
            const ChatMessage* msg = message(it.messageId);
            bool holds = known != m_heights.end() && msg && known->width == width;
            if (holds && known->generation != m_generation) {
                if (keyHolds(*known, *msg)) {
                    // The laid-out row, made with that key, needs no new look either.
                    if (const auto row = m_layouts.find(it.messageId);
                        row != m_layouts.end() && row->layout && row->key == known->key && row->width == width)
                        row->generation = m_generation;
                } else if (!seriesEndAloneMoved(*known, *msg)) {
                    // A row whose series end alone moved keeps its height (its tail and avatar
                    // are made again where it is next drawn); any other change asks its key.
                    const MessageRowInput in = rowInput(*msg);
                    holds = known->key == contentKey(in);
                    if (holds) {
                        known->message = *msg;
                        known->position = in.position;
                        known->deliveryWord = in.showsDeliveryWord;
                        known->delivery = in.delivery;
                        known->epoch = m_inputsEpoch;
                    }
                }
                if (holds)
                    known->generation = m_generation;
            }
            if (holds) {
                h = known->height;
                m_exact[i] = true;
            } else if (const MessageRowLayout* row = m_prepared && m_prepared->id == it.messageId ? layoutFor(i) : nullptr) {
                // The live row laid out while its write was awaited: its height is known, and
                // an estimate would only move the range twice.
                h = row->height();
                m_exact[i] = true;
            } else {
                h = estimate(it);
            }
        } else {
            h = estimate(it);
            m_exact[i] = true;
        }
        m_offsets[i + 1] = m_offsets[i] + h;
    }
    updateScrollRange();
    const bool pinned = m_anchor->isEnabled() && !m_anchor->userNavigated();
    const quint64 scrolls = m_scrollPasses;
    if (pinned || anchor.atBottom) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else if (!anchor.key.isEmpty()) {
        if (const auto idx = m_itemOfMessage.constFind(anchor.key); idx != m_itemOfMessage.constEnd())
            verticalScrollBar()->setValue(int(std::lround(itemTop(*idx) - anchor.delta)));
    }
    // A scroll that moved measured the rows it brought on screen and reported them, and
    // nothing has moved since.
    const bool scrolled = m_scrollPasses != scrolls;
    if (!scrolled)
        measureVisible();
    m_anchor->scheduleAnchor();
    m_jump->setVisible(!m_atBottom);
    updateSpinner();
    // Else the scroll repainted the whole viewport already.
    if (!scrolled) {
        viewport()->update();
        report();
    }
}

double ChatFeedView::rowWidth() const
{
    return std::max(80.0, viewport()->width() - 2 * horizontalPadding);
}

std::optional<std::size_t> ChatFeedView::itemAt(double contentY) const
{
    if (m_items.empty())
        return std::nullopt;
    auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), contentY);
    if (it == m_offsets.begin())
        return 0;
    const std::size_t index = std::size_t(std::distance(m_offsets.begin(), it)) - 1;
    return std::min(index, m_items.size() - 1);
}

std::optional<std::size_t> ChatFeedView::indexOfMessage(const QString& id) const
{
    const auto it = m_itemOfMessage.constFind(id);
    if (it == m_itemOfMessage.constEnd())
        return std::nullopt;
    return *it;
}

const ChatMessage* ChatFeedView::message(const QString& id) const
{
    if (!m_room)
        return nullptr;
    const auto it = m_index.constFind(id);
    if (it == m_index.constEnd())
        return nullptr;
    return &m_room->messages()[std::size_t(*it)];
}

ChatMessage ChatFeedView::reportedPlaceholder(const ChatMessage& m)
{
    return qelt::reportedPlaceholder(m);
}

ChatDelivery ChatFeedView::deliveryOf(const ChatMessage& m) const
{
    return m_room ? m_room->delivery(m) : chatDelivery(m, std::nullopt, std::nullopt);
}

MessageRowInput ChatFeedView::rowInput(const ChatMessage& m, std::optional<ChatSeriesPosition> position) const
{
    MessageRowInput in;
    const bool reported = m_options.isReported && m_options.isReported(m.id);
    in.message = reported ? reportedPlaceholder(m) : m;
    in.position = position ? *position : m_positions.value(m.id, ChatSeriesPosition::single);
    in.mine = m_facts.myId && m.senderId == *m_facts.myId;
    in.groupLayout = m_facts.groupLayout;
    in.showsDeliveryWord = m_lastMineId && *m_lastMineId == m.id;
    in.delivery = deliveryOf(m);
    in.videoCards = m_options.videoCards;
    in.contactCards = m_options.contactCards;
    in.senderName = m_options.senderName ? m_options.senderName(m) : m.senderName;
    in.timeText = timeText(m.createdAt);
    in.searchQuery = m_searchQuery;
    in.myId = m_facts.myId;
    in.avatarPhoto = senderPhoto(m, in.position, reported);
    if (!reported) {
        for (const Attachment& a : m.attachments) {
            in.attachmentPictures.push_back(AttachmentRules::isVisual(a) ? pictureFor(a) : QImage());
            in.pictureLoads.push_back(AttachmentRules::isVisual(a) && in.attachmentPictures.back().isNull()
                                          ? pictureLoad(a)
                                          : PictureLoad::none);
        }
        if (const Attachment* quoted = ReplyQuote::previewed(m))
            in.quotePicture = pictureFor(*quoted);
        if (m_options.voice) {
            in.voices.resize(m.attachments.size());
            for (std::size_t i = 0; i < m.attachments.size(); ++i) {
                const Attachment& a = m.attachments[i];
                if (a.kind != QLatin1String("audio"))
                    continue;
                const auto identity = AttachmentRules::voiceIdentity(m, i, m_facts.myId);
                in.voices[i].playback = m_options.voice->state(AttachmentRules::voiceKey(m, i, m_facts.myId), a.durationMs);
                in.voices[i].listened = AttachmentRules::voiceListened(
                    m, i, m_facts.myId, identity && m_options.voice->startedHere(*identity));
            }
        }
    }
    return in;
}

QImage ChatFeedView::senderPhoto(const ChatMessage& m, const ChatSeriesPosition& position, bool reported) const
{
    if (!m_facts.groupLayout || (m_facts.myId && m.senderId == *m_facts.myId) || !position.end || reported)
        return {};
    const auto url = UserAvatar::photoURL(m.senderAvatar);
    return url ? m_photos.value(url->toString()) : QImage();
}

QString ChatFeedView::timeText(Date createdAt) const
{
    if (const auto known = m_timeTexts.constFind(createdAt.microsecondsSinceEpoch); known != m_timeTexts.constEnd())
        return *known;
    // About a long history's worth; started again past it.
    if (m_timeTexts.size() >= 4096)
        m_timeTexts.clear();
    const QString text = MessageRowRules::timeText(createdAt, m_facts.zone);
    m_timeTexts.insert(createdAt.microsecondsSinceEpoch, text);
    return text;
}

quint64 ChatFeedView::contentKey(const MessageRowInput& in) const
{
    const ChatMessage& m = in.message;
    size_t h = qHashMulti(0, m.id, m.text.value_or(QString()), m.text.has_value(), m.type, m.senderName,
                          m.editedAt ? m.editedAt->microsecondsSinceEpoch : -1, m.replyToId.value_or(QString()),
                          m.replyToText.value_or(QString()), m.replyToSender.value_or(QString()), m.replyToDeleted);
    h = qHashMulti(h, m.replyToId.has_value() || m.replyToText.has_value(), m.forwardedFrom.value_or(QString()),
                   in.position.start, in.position.end, in.mine, in.showsDeliveryWord, int(in.delivery), in.senderName,
                   in.timeText, in.groupLayout);
    for (const auto& [emoji, users] : m.reactions)
        h = qHashMulti(h, emoji, users.size(), in.myId && users.contains(*in.myId));
    h = qHashMulti(h, in.avatarPhoto.cacheKey());
    for (const Attachment& a : m.attachments)
        h = qHashMulti(h, a.kind, a.name.value_or(QString()), a.width.value_or(0), a.height.value_or(0),
                       a.size.value_or(-1), a.durationMs.value_or(-1), a.waveform ? a.waveform->size() : 0,
                       a.isLocal());
    // A message being sent carries rings; once sent or failed it does not.
    h = qHashMulti(h, int(m.status));
    for (const QImage& picture : in.attachmentPictures)
        h = qHashMulti(h, picture.cacheKey());
    for (const PictureLoad load : in.pictureLoads)
        h = qHashMulti(h, int(load));
    h = qHashMulti(h, in.quotePicture.cacheKey(), m.replyAttachment.has_value());
    for (const VoiceTileState& v : in.voices) {
        const VoicePlaybackState& p = v.playback;
        h = qHashMulti(h, p.current, p.isPlaying, p.isBuffering, p.positionMs, p.durationMs, p.failed, int(p.speed),
                       v.listened, p.loadFraction ? int(std::floor(*p.loadFraction * 100)) : -1);
    }
    if (m.call)
        {
        const ChatCallRecord record = ChatCallRecord::fromJSON(m.call);
        h = qHashMulti(h, record.missed, record.video, record.durationSec);
    }
    if (!in.searchQuery.trimmed().isEmpty())
        h = qHashMulti(h, in.searchQuery);
    return quint64(h);
}

double ChatFeedView::estimate(const Item& item) const
{
    switch (item.kind) {
    case ItemKind::older: return olderRowHeight;
    case ItemKind::dayChip: return DayChip::rowHeight(m_style);
    case ItemKind::typing: return TypingBubble::rowHeight(m_style);
    case ItemKind::bottom: return bottomHeight;
    case ItemKind::message: break;
    }
    const ChatMessage* m = message(item.messageId);
    if (!m)
        return 0;
    const ChatSeriesPosition pos = m_positions.value(m->id, ChatSeriesPosition::single);
    double h = MessageRowRules::topPadding(pos) + 2;
    if (m->type == QLatin1String("call"))
        return h + 52;
    const bool mine = m_facts.myId && m->senderId == *m_facts.myId;
    const double column = rowWidth() - 66 - (m_facts.groupLayout && !mine ? 34 : 0);
    const double bubble = std::max(40.0, std::min(MessageRowRules::bubbleMaxWidth, column - 20));
    const double perLine = std::max(8.0, bubble / m_charWidth);
    double lines = 0;
    const QString text = m->text.value_or(QString());
    if (!text.isEmpty())
        for (const QStringView paragraph : QStringView(text).split(u'\n'))
            lines += std::max(1.0, std::ceil(double(paragraph.size()) / perLine));
    h += 12 + lines * m_lineHeight + 4 + 14;
    if (m->replyToId || m->replyToText)
        h += 44;
    if (m_facts.groupLayout && !mine && pos.start)
        h += 20;
    if (!m->attachments.empty())
        h += MessageAttachmentsLayout(m->attachments, {}, m_style, bubble, {}, false, {}, m_options.contactCards)
                 .size()
                 .height()
             + 4;

    if (!m->reactions.empty())
        h += 24;
    if (m_lastMineId && *m_lastMineId == m->id)
        h += 17;
    return h;
}

const MessageRowLayout* ChatFeedView::layoutFor(std::size_t index)
{
    const Item& item = m_items[index];
    const double width = rowWidth();
    Row& row = m_layouts[item.messageId];
    row.used = ++m_useClock;
    // Nothing changed since the row was checked: no key to compute while scrolling.
    if (row.layout && row.generation == m_generation && row.width == width)
        return row.layout.get();
    const ChatMessage* m = message(item.messageId);
    if (!m) {
        m_layouts.remove(item.messageId);
        return nullptr;
    }
    askForPhoto(*m);
    askForPictures(*m);
    if (!row.layout && takePrepared(row, *m, width))
        return row.layout.get();
    const MessageRowInput in = rowInput(*m);
    const quint64 key = contentKey(in);
    if (!row.layout || row.key != key || row.width != width) {
        std::shared_ptr<MessageRowLayout> prepared;
        if (m_prepared && m_prepared->id == item.messageId) {
            if (m_prepared->made.key == key && m_prepared->made.width == width) {
                prepared = takePreparedLayout();
            } else {
                // What the worker measured still lends the text when only the row around it moved.
                if (!row.layout && m_prepared->made.width == width)
                    makePreparedLayout(true);
                m_livePicture.drop();
                if (!row.layout)
                    row.layout = std::move(m_prepared->layout);
            }
            m_prepared.reset();
        }
        // A row whose series end alone moved (the message below it came or left) keeps its
        // layout but for its tail and avatar.
        const auto known = m_heights.constFind(item.messageId);
        const bool endMoved = !prepared && row.layout && row.width == width && known != m_heights.constEnd()
            && known->key == row.key && seriesEndAloneMoved(*known, *m);
        if (prepared)
            row.layout = std::move(prepared);
        else if (endMoved)
            row.layout = std::make_shared<MessageRowLayout>(row.layout->atSeriesEnd(in, m_style));
        else
            row.layout = std::make_shared<MessageRowLayout>(in, m_style, width, row.layout.get());
        row.key = key;
        row.width = width;
    }
    row.generation = m_generation;
    keepSpinnerRow(item.messageId, *row.layout);
    m_heights.insert(item.messageId, {key, width, row.layout->height(), m_generation, *m, in.position,
                                      in.showsDeliveryWord, in.delivery, m_inputsEpoch});
    return row.layout.get();
}

bool ChatFeedView::takePrepared(Row& row, const ChatMessage& m, double width)
{
    // Not for a row of attachments or a quoted picture: a picture may arrive before the
    // epoch is raised for it. Its sender's photo is looked at for the same reason.
    if (!m_prepared || m_prepared->id != m.id || m_prepared->made.width != width || !m.attachments.empty()
        || ReplyQuote::previewed(m) || !keyHolds(m_prepared->made, m)
        || senderPhoto(m, m_prepared->made.position, m_prepared->reported).cacheKey() != m_prepared->photo)
        return false;
    row.layout = takePreparedLayout();
    Measured made = std::move(m_prepared->made);
    m_prepared.reset();
    row.key = made.key;
    row.width = width;
    row.generation = m_generation;
    made.height = row.layout->height();
    made.generation = m_generation;
    keepSpinnerRow(m.id, *row.layout);
    m_heights.insert(m.id, std::move(made));
    return true;
}

void ChatFeedView::makePreparedLayout(bool measuredOnly)
{
    if (m_prepared->layout || !m_prepared->input)
        return;
    const std::optional<MessageRowMeasure> measured =
        m_livePicture.measured(m_prepared->id, m_prepared->made.key, m_prepared->made.width);
    if (!measured && measuredOnly)
        return;
    m_prepared->layout = std::make_shared<MessageRowLayout>(*m_prepared->input, m_style, m_prepared->made.width, nullptr,
                                                            nullptr, measured ? &*measured : nullptr);
    m_prepared->input.reset();
}

std::shared_ptr<MessageRowLayout> ChatFeedView::takePreparedLayout()
{
    makePreparedLayout(false);
    std::shared_ptr<MessageRowLayout> layout = std::move(m_prepared->layout);
    // Its first paint takes the worker's picture of it, when done by then.
    if (!layout->hasCachedPicture())
        layout->expectPicture([view = QPointer(this), id = m_prepared->id, key = m_prepared->made.key,
                               width = m_prepared->made.width]() -> std::optional<MessageRowPicture> {
            return view ? view->m_livePicture.take(id, key, width) : std::nullopt;
        });
    return layout;
}

// The new message's row as it will show once the room takes the message after the one
// shown last, laid out and drawn now, while the main thread would only wait for its write.
void ChatFeedView::prepareLiveRow(const ChatMessage& message)
{
    m_prepared.reset();
    m_livePicture.drop();
    if (!showsLiveRowsAhead() || m_index.contains(message.id))
        return;
    const std::span<const ChatMessage> shown = m_room->messages();
    if (shown.empty())
        return;
    // The worker wakes while the row's input is gathered, when not woken yet.
    if (m_paintedOnce)
        m_livePicture.expect();
    // Its place in its series beside the message that will stand before it, and the
    // delivery word it takes when it is the user's.
    const std::vector<ChatMessage> pair{shown.back(), message};
    const std::vector<qint64> days{m_dayKeys.key(pair[0].createdAt), m_dayKeys.key(pair[1].createdAt)};
    MessageRowInput in = rowInput(message, ChatSeries::positionAt(pair, days, 1));
    in.showsDeliveryWord = in.mine;
    const double width = rowWidth();
    const quint64 key = contentKey(in);
    // Its picture is drawn on the worker, from a copy of the row of the worker's own; this
    // thread makes the row it shows once the message comes, from the worker's measures,
    // and lays it out now only where the worker does not.
    const qreal dpr = viewport()->devicePixelRatioF();
    const bool aside = m_paintedOnce && m_livePicture.start(message.id, key, in, width, dpr);
    std::shared_ptr<MessageRowLayout> layout;
    if (!aside) {
        layout = std::make_shared<MessageRowLayout>(in, m_style, width);
        if (m_paintedOnce)
            layout->preparePicture(MessageRowState{}, m_style, dpr);
    }
    Measured made{key, width, 0, 0, message, in.position, in.showsDeliveryWord, in.delivery, m_inputsEpoch};
    const bool reported = m_options.isReported && m_options.isReported(message.id);
    const qint64 photo = in.avatarPhoto.cacheKey();
    m_prepared = Prepared{message.id,
                          std::move(layout),
                          aside ? std::optional<MessageRowInput>(std::move(in)) : std::nullopt,
                          std::move(made),
                          reported,
                          photo};
}

bool ChatFeedView::showsLiveRowsAhead() const
{
    // Only where the row will show at once: at the bottom of a feed on screen.
    return !m_detached && m_room && isVisible() && m_atBottom;
}

bool ChatFeedView::hasPreparedRow(const QString& messageId) const
{
    return m_prepared && m_prepared->id == messageId;
}

const MessageRowLayout* ChatFeedView::preparedRow(const QString& messageId) const
{
    return hasPreparedRow(messageId) ? m_prepared->layout.get() : nullptr;
}

bool ChatFeedView::holdsButPosition(const Measured& known, const ChatMessage& message) const
{
    return known.epoch == m_inputsEpoch && known.deliveryWord == (m_lastMineId && *m_lastMineId == message.id)
           && known.message == message && known.delivery == deliveryOf(message);
}

bool ChatFeedView::keyHolds(const Measured& known, const ChatMessage& message) const
{
    return known.position == m_positions.value(message.id, ChatSeriesPosition::single)
           && holdsButPosition(known, message);
}

bool ChatFeedView::seriesEndAloneMoved(const Measured& known, const ChatMessage& message) const
{
    const ChatSeriesPosition now = m_positions.value(message.id, ChatSeriesPosition::single);
    return known.position.start == now.start && known.position.end != now.end && holdsButPosition(known, message);
}

void ChatFeedView::askForPhoto(const ChatMessage& m)
{
    if (!m_facts.groupLayout || (m_facts.myId && m.senderId == *m_facts.myId) || !KitImageSource::current())
        return;
    const auto url = UserAvatar::photoURL(m.senderAvatar);
    if (!url || m_photosAsked.contains(url->toString()))
        return;
    // One picture per address serves every row of that sender; the set stays small.
    if (m_photosAsked.size() >= 256)
        return;
    const QString key = url->toString();
    m_photosAsked.insert(key);
    QPointer<ChatFeedView> self(this);
    KitImageSource::current()->load(*url, this, [self, key](const QImage& image) {
        if (!self || image.isNull() || self->m_detached)
            return;
        self->m_photos.insert(key, image);
        // Rows of this sender were laid out with initials: look at them again, after
        // the current turn, as the source may answer while a row is being laid out.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuild();
        });
    });
}

std::vector<FeedAccessibleRow> ChatFeedView::accessibleRows()
{
    std::vector<FeedAccessibleRow> rows;
    const double scrollY = verticalScrollBar()->value();
    const double vh = viewport()->height();
    if (m_items.empty() || vh <= 0)
        return rows;
    if (const auto first = itemAt(scrollY))
        for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i) {
            if (m_items[i].kind != ItemKind::message)
                continue;
            const ChatMessage* m = message(m_items[i].messageId);
            if (!m || !ChatFeedViewport::isVisible(itemTop(i) - scrollY, itemTop(i) + itemHeight(i) - scrollY, vh))
                continue;
            rows.push_back({m->id, QRectF(horizontalPadding, itemTop(i) - scrollY, rowWidth(), itemHeight(i)),
                            MessageRowRules::accessibleText(rowInput(*m))});
        }
    return rows;
}

QImage ChatFeedView::pictureFor(const Attachment& a) const
{
    if (!m_options.pictures)
        return {};
    const auto url = m_options.pictures->address(a);
    if (!url)
        return {};
    const QImage* image = m_pictures.object(url->toString());
    return image ? *image : QImage();
}

PictureLoad ChatFeedView::pictureLoad(const Attachment& a) const
{
    if (!m_options.pictures || a.isLocal())
        return PictureLoad::none;
    const auto url = m_options.pictures->address(a);
    // An address the application refuses is a picture that cannot be had.
    if (!url || m_picturesFailed.contains(url->toString()))
        return PictureLoad::failed;
    return PictureLoad::loading;
}

void ChatFeedView::retryPictures(const ChatMessage& m)
{
    if (!m_options.pictures)
        return;
    bool again = false;
    const auto retry = [&](const Attachment& a) {
        if (const auto url = m_options.pictures->address(a))
            again = m_picturesFailed.remove(url->toString()) || again;
    };
    for (const Attachment& a : m.attachments)
        if (AttachmentRules::isVisual(a))
            retry(a);
    if (const Attachment* quoted = ReplyQuote::previewed(m))
        retry(*quoted);
    if (!again)
        return;
    askForPictures(m);
    // The row shows its spinner again; laid out anew after the report that found it.
    QTimer::singleShot(0, this, [self = QPointer<ChatFeedView>(this)] {
        if (self && !self->m_detached)
            self->rebuild();
    });
}

bool ChatFeedView::updateTileSpinners()
{
    const double scrollY = verticalScrollBar()->value();
    const double vh = viewport()->height();
    bool shown = false;
    if (m_spinnerRows.isEmpty() || m_items.empty() || vh <= 0)
        return false;
    const auto first = itemAt(scrollY);
    if (!first)
        return false;
    for (const QString& id : std::as_const(m_spinnerRows)) {
        const auto item = m_itemOfMessage.constFind(id);
        if (item == m_itemOfMessage.constEnd() || *item < *first || itemTop(*item) >= scrollY + vh)
            continue;
        const auto row = m_layouts.constFind(id);
        if (row == m_layouts.constEnd() || !row->layout)
            continue;
        shown = updateOnScreen(row->layout->spinnerRects(), QPointF(horizontalPadding, itemTop(*item) - scrollY)) || shown;
    }
    return shown;
}

void ChatFeedView::keepSpinnerRow(const QString& id, const MessageRowLayout& layout)
{
    if (layout.hasSpinners())
        m_spinnerRows.insert(id);
    else
        m_spinnerRows.remove(id);
}

void ChatFeedView::askForPictures(const ChatMessage& m)
{
    if (!m_options.pictures || (m_options.isReported && m_options.isReported(m.id)))
        return;
    for (const Attachment& a : m.attachments)
        if (AttachmentRules::isVisual(a))
            askForPicture(a);
    if (const Attachment* quoted = ReplyQuote::previewed(m))
        askForPicture(*quoted);
}

void ChatFeedView::askForPicture(const Attachment& a)
{
    const auto url = m_options.pictures->address(a);
    if (!url)
        return;
    const QString key = url->toString();
    if (m_pictures.contains(key) || m_picturesPending.contains(key) || m_picturesFailed.contains(key))
        return;
    m_picturesPending.insert(key);
    QPointer<ChatFeedView> self(this);
    m_options.pictures->load(*url, this, [self, key, address = a.url](const QImage& image) {
        if (!self)
            return;
        self->m_picturesPending.remove(key);
        // Learned once decoded, so the tile has its shape before the next load.
        if (!image.isNull())
            TileSizing::rememberRatio(double(image.width()) / double(image.height()), address);
        if (self->m_detached)
            return;
        if (image.isNull()) {
            if (self->m_picturesFailed.size() < 4096)
                self->m_picturesFailed.insert(key);
            // The spinner gives way to the failed mark.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
            });
            return;
        }
        // Rows keep their own scaled copy in their picture; a screenful of thumbnails
        // is what needs to stay here.
        const QImage kept = image.width() > 640 || image.height() > 640
            ? image.scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : image;
        self->m_pictures.insert(key, new QImage(kept), int(std::min<qsizetype>(kept.sizeInBytes(), INT_MAX)));
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuild();
        });
    });
}

const MessageRowLayout* ChatFeedView::rowLayout(const QString& messageId)
{
    const auto idx = indexOfMessage(messageId);
    return idx ? layoutFor(*idx) : nullptr;
}

double ChatFeedView::measure(std::size_t index)
{
    const Item& item = m_items[index];
    if (item.kind != ItemKind::message)
        return estimate(item);
    const MessageRowLayout* layout = layoutFor(index);
    return layout ? layout->height() : 0;
}

void ChatFeedView::measureVisible()
{
    if (m_items.empty() || m_inRelayout)
        return;
    m_inRelayout = true;
    const double vh = viewport()->height();
    for (int pass = 0; pass < 6; ++pass) {
        QScrollBar* bar = verticalScrollBar();
        const double scrollY = bar->value();
        const bool pinned = (m_anchor->isEnabled() && !m_anchor->userNavigated())
            || ChatFeedViewport::nearBottom(contentHeight() - scrollY, vh);
        const auto first = itemAt(std::max(0.0, scrollY - vh / 2));
        const auto last = itemAt(scrollY + vh + vh / 2);
        if (!first || !last)
            break;
        // The first row that starts on screen with its height known keeps its place while
        // the rows around it are measured: a row measured above it, or the cut row at the
        // top, then grows upwards instead of pushing the reader's line down.
        std::size_t anchor = *itemAt(scrollY);
        for (std::size_t i = anchor; i < m_items.size() && itemTop(i) < scrollY + vh; ++i)
            if (itemTop(i) >= scrollY && m_exact[i]) {
                anchor = i;
                break;
            }
        const double anchorDelta = itemTop(anchor) - scrollY;
        bool changed = false;
        for (std::size_t i = *first; i <= *last; ++i) {
            if (m_exact[i])
                continue;
            const double h = measure(i);
            m_exact[i] = true;
            if (std::abs(h - itemHeight(i)) > 0.01) {
                const double delta = h - itemHeight(i);
                for (std::size_t j = i + 1; j < m_offsets.size(); ++j)
                    m_offsets[j] += delta;
                changed = true;
            }
        }
        if (!changed)
            break;
        updateScrollRange();
        if (pinned)
            bar->setValue(bar->maximum());
        else
            bar->setValue(int(std::lround(itemTop(anchor) - anchorDelta)));
    }
    evictLayouts();
    m_inRelayout = false;
}

void ChatFeedView::evictLayouts()
{
    // About three screens of rows; each may hold its picture.
    const int limit = std::max(48, int(viewport()->height() / 30) * 3);
    if (m_layouts.size() <= limit + limit / 4)
        return;
    std::vector<std::pair<quint64, QString>> byUse;
    byUse.reserve(std::size_t(m_layouts.size()));
    for (auto it = m_layouts.cbegin(); it != m_layouts.cend(); ++it)
        byUse.emplace_back(it->used, it.key());
    std::sort(byUse.begin(), byUse.end());
    const std::size_t drop = byUse.size() - std::size_t(limit);
    for (std::size_t i = 0; i < drop; ++i) {
        m_layouts.remove(byUse[i].second);
        m_spinnerRows.remove(byUse[i].second);
    }
}

int ChatFeedView::measuredRowCount() const
{
    return int(m_heights.size());
}

std::size_t ChatFeedView::approximateCacheBytes() const
{
    std::size_t bytes = std::size_t(m_heights.size()) * (sizeof(Measured) + 48);
    for (const Row& row : m_layouts)
        if (row.layout)
            bytes += sizeof(MessageRowLayout) + 2048 + row.layout->pictureBytes(); // text layouts, roughly
    bytes += m_items.size() * sizeof(Item) + m_offsets.size() * sizeof(double);
    return bytes;
}

void ChatFeedView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int vh = viewport()->height();
    bar->setPageStep(std::max(1, vh));
    bar->setRange(0, std::max(0, int(std::ceil(contentHeight())) - vh));
}

// --- scrolling ---

void ChatFeedView::scrollContentsBy(int, int)
{
    afterScroll();
}

void ChatFeedView::afterScroll()
{
    if (m_inRelayout)
        return;
    measureVisible();
    report();
    ++m_scrollPasses;
    refreshHover();
    viewport()->update();
}

void ChatFeedView::refreshHover()
{
    // A wheel turn moves the rows under a still pointer, and no move event says so. The
    // pointer is looked for only over the rows: a scroll of a feed not under it needs none.
    std::optional<QString> hovered;
    if (viewport()->underMouse())
        if (const QPoint at = viewport()->mapFromGlobal(QCursor::pos()); viewport()->rect().contains(at))
            if (const auto idx = itemAt(verticalScrollBar()->value() + at.y()))
                if (m_items[*idx].kind == ItemKind::message)
                    hovered = m_items[*idx].messageId;
    // The file row under the pointer is found again by the next move.
    if (hovered != m_hovered)
        m_hoveredFile.reset();
    m_hovered = hovered;
}

void ChatFeedView::scrollTo(double value, bool animated)
{
    QScrollBar* bar = verticalScrollBar();
    const double goal = std::clamp(value, 0.0, double(bar->maximum()));
    m_scrollAnimation->stop();
    // Already there: an animation would only step through the same place for 300 ms.
    if (animated && m_options.animateScrolls && isVisible() && int(std::lround(goal)) != bar->value()) {
        m_scrollAnimation->setStartValue(double(bar->value()));
        m_scrollAnimation->setEndValue(goal);
        m_scrollAnimation->start();
    } else {
        bar->setValue(int(std::lround(goal)));
    }
}

void ChatFeedView::scrollToBottom(bool animated)
{
    // Rows near the end may still be estimates: measure them first, then go to the end.
    QScrollBar* bar = verticalScrollBar();
    if (!animated)
        for (int i = 0; i < 3; ++i) {
            bar->setValue(bar->maximum());
            measureVisible();
        }
    scrollTo(bar->maximum(), animated);
    m_animatingToBottom = m_scrollAnimation->state() == QAbstractAnimation::Running;
    report();
}

void ChatFeedView::handleIntent(const ChatScrollIntent& intent)
{
    switch (intent.kind) {
    case ChatScrollIntent::Kind::bottom:
        QTimer::singleShot(0, this, [this] { scrollToBottom(false); });
        break;
    case ChatScrollIntent::Kind::followBottom:
        if (m_atBottom)
            QTimer::singleShot(0, this, [this] { scrollToBottom(true); });
        break;
    case ChatScrollIntent::Kind::message: {
        m_navigated = true;
        m_openingSettled = true;
        m_anchor->setEnabled(false);
        const QString id = intent.messageId;
        QTimer::singleShot(0, this, [this, id] {
            for (int pass = 0; pass < 3; ++pass) {
                const auto idx = indexOfMessage(id);
                if (!idx)
                    return;
                const double vh = viewport()->height();
                const double goal = itemTop(*idx) + itemHeight(*idx) / 2 - vh / 2;
                verticalScrollBar()->setValue(int(std::lround(std::clamp(goal, 0.0, double(verticalScrollBar()->maximum())))));
                measureVisible();
            }
            if (const auto idx = indexOfMessage(id)) {
                const double goal = itemTop(*idx) + itemHeight(*idx) / 2 - viewport()->height() / 2.0;
                scrollTo(goal, false);
            }
        });
        break;
    }
    }
}

// --- viewport report and older pages ---

void ChatFeedView::setAtBottom(bool atBottom)
{
    if (m_atBottom == atBottom)
        return;
    m_atBottom = atBottom;
    m_jump->setVisible(!atBottom);
    Q_EMIT atBottomChanged(atBottom);
}

void ChatFeedView::report()
{
    // The rows moved or changed: the avatars on screen are looked at again.
    if (m_decorations)
        m_decorations->schedule();
    if (!m_room || m_detached)
        return;
    const double vh = viewport()->height();
    if (m_items.empty() && std::exchange(m_activeVideo, std::nullopt))
        Q_EMIT activeVideoCardLeft();
    if (vh <= 0 || m_items.empty())
        return;
    const double scrollY = verticalScrollBar()->value();
    const ChatFeedViewport vp = ChatFeedViewport::of(scrollY, contentHeight(), m_room->hasMoreOlder());
    const bool near = ChatFeedViewport::nearBottom(*vp.bottom, vh);
    setAtBottom(near);
    if (near && !m_room->messages().empty())
        m_openingSettled = true;
    checkOlder(vp, near);

    QSet<QString> visible;
    if (const auto first = itemAt(scrollY))
        for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i)
            if (m_items[i].kind == ItemKind::message
                && ChatFeedViewport::isVisible(itemTop(i) - scrollY, itemTop(i) + itemHeight(i) - scrollY, vh))
                visible.insert(m_items[i].messageId);
    // A picture that could not be had is asked again when its row comes back on screen.
    if (!m_picturesFailed.isEmpty())
        for (const QString& id : visible)
            if (!m_visibleRows.contains(id))
                if (const ChatMessage* m = message(id))
                    retryPictures(*m);
    m_visibleRows = visible;
    keepAnimationsOf(visible);
    if (m_activeVideo && !activeVideoShown()) {
        m_activeVideo.reset();
        Q_EMIT activeVideoCardLeft();
    }
    const auto& reply = m_room->replyTo();
    const std::optional<QString> replyId = reply ? std::optional<QString>(reply->id) : std::nullopt;
    // On screen in a window that is not the active one, the rows are shown but not seen.
    const QSet<QString> seen = m_windowVisible && !m_windowActive ? QSet<QString>() : visible;
    const std::tuple<QSet<QString>, QSet<QString>, bool, std::optional<QString>> now{visible, seen, m_windowVisible,
                                                                                     replyId};
    if (m_lastReport && *m_lastReport == now)
        return;
    m_lastReport = now;
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
    m_room->updateReadViewport(seen, m_windowVisible);
    m_room->updateReplySourceDemand(visible, reply.has_value(), m_windowVisible);
}

bool ChatFeedView::activeVideoShown()
{
    if (!m_visibleRows.contains(m_activeVideo->messageId))
        return false;
    const auto idx = indexOfMessage(m_activeVideo->messageId);
    const MessageRowLayout* layout = idx ? layoutFor(*idx) : nullptr;
    if (!layout)
        return false;
    const double top = itemTop(*idx) - verticalScrollBar()->value();
    for (const auto& [link, rect] : layout->videoCards())
        if (link.videoID == m_activeVideo->videoID)
            return ChatFeedViewport::isVisible(top + rect.top(), top + rect.bottom(), viewport()->height());
    // Its text no longer links that video.
    return false;
}

void ChatFeedView::checkOlder(const ChatFeedViewport& viewport, bool nearBottom)
{
    if (m_openingSettled && ChatFeedViewport::wantsOlder(viewport, this->viewport()->height()))
        startOlderLoad(nearBottom);
}

void ChatFeedView::startOlderLoad(bool wasAtBottom)
{
    if (m_loadingOlder || !m_room || m_room->loadingLatest())
        return;
    const auto& messages = m_room->messages();
    m_loadingOlder = true;
    m_olderWasAtBottom = wasAtBottom;
    m_olderAnchorId = messages.empty() ? std::nullopt : std::optional<QString>(messages.front().id);
    updateSpinner();
    m_room->requestOlder();
    // A room that declines at once (its pause after a failure, a seek running) never
    // raises its loading flag; the load then ends on the next turn as one that added nothing.
    if (!m_room->loadingOlder())
        QTimer::singleShot(0, this, [this] { finishOlderLoad(); });
}

void ChatFeedView::finishOlderLoad()
{
    if (!m_loadingOlder || !m_room || m_room->loadingOlder())
        return;
    const bool grew = m_olderAnchorId && m_index.value(*m_olderAnchorId, 0) > 0;
    // A list that showed its end keeps showing it; otherwise the former first message
    // stands at the top, the new page above it.
    if (grew && m_olderWasAtBottom)
        scrollToBottom(false);
    else if (const auto idx = grew ? indexOfMessage(*m_olderAnchorId) : std::nullopt)
        scrollTo(itemTop(*idx), false);
    m_loadingOlder = false;
    updateSpinner();
    viewport()->update();
    if (!grew) {
        // Nothing came: a list resting at its top would otherwise never ask again, as
        // reports follow only scrolling and changes.
        schedule(m_options.olderRetryMs, [this] {
            m_lastReport.reset();
            report();
        });
    } else {
        report();
    }
}

void ChatFeedView::schedule(int ms, std::function<void()> run)
{
    if (m_options.schedule) {
        QPointer<ChatFeedView> self(this);
        m_options.schedule(ms, this, [self, run = std::move(run)] {
            if (self && !self->m_detached)
                run();
        });
        return;
    }
    QTimer::singleShot(ms, this, [this, run = std::move(run)] {
        if (!m_detached)
            run();
    });
}

void ChatFeedView::armMidnight()
{
    const QDateTime now = m_options.now().toUTCDateTime().toTimeZone(m_facts.zone);
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 1), m_facts.zone);
    const qint64 ms = std::clamp<qint64>(now.msecsTo(next), 1000, 25LL * 3600 * 1000);
    m_midnight->start(int(ms));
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
    return showsOlderRow() && (m_loadingOlder || (m_room && m_room->loadingOlder()));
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
    m_jump->move(viewport()->width() - m_jump->width() - 16 + 4, viewport()->height() - m_jump->height() - 16 + 6);
    // The list is the same: only its geometry follows the new size.
    if (!m_detached && m_room)
        applyGeometry(captureAnchor());
}

// --- painting ---

void ChatFeedView::paintEvent(QPaintEvent* event)
{
    m_paintArea = event->region();
    m_paintTime = m_options.animationClock();
    QPainter p(viewport());
    const double vh = viewport()->height();
    const double scrollY = verticalScrollBar()->value();
    const double width = rowWidth();
    const auto rowState = [this](const Item& it) {
        MessageRowState state;
        state.highlighted = m_room->highlightOn() && m_room->highlightId() == it.messageId;
        state.selected = m_room->selected().contains(it.messageId);
        const bool reported = m_options.isReported && m_options.isReported(it.messageId);
        state.hoverButton = MessageRowRules::showsHoverButton(m_hovered == it.messageId, selectionMode(), reported);
        state.spinnerPhase = m_spinnerPhase;
        if (m_hoveredFile && m_hoveredFile->first == it.messageId)
            state.hoveredFile = m_hoveredFile->second;
        return state;
    };
    if (!m_options.seeThrough) {
        // Where a row copies its opaque picture the background would be painted over at
        // once: a GIF's frame deadline then fills nothing under its tile.
        QRegion background = m_paintArea;
        if (const auto first = itemAt(scrollY)) {
            for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i) {
                if (m_items[i].kind != ItemKind::message)
                    continue;
                const QRectF row(horizontalPadding, itemTop(i) - scrollY, width, itemHeight(i));
                if (!m_paintArea.intersects(row.toAlignedRect().adjusted(-1, -1, 1, 1)))
                    continue;
                if (const MessageRowLayout* layout = layoutFor(i))
                    if (const auto cover = layout->opaqueCover(row.topLeft(), rowState(m_items[i]), m_style,
                                                               viewport()->devicePixelRatioF()))
                        background -= *cover;
            }
        }
        for (const QRect& r : background)
            p.fillRect(r, m_style.colors.background);
    }
    if (const auto first = itemAt(scrollY)) {
        for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i) {
            const Item& it = m_items[i];
            const QRectF row(horizontalPadding, itemTop(i) - scrollY, width, itemHeight(i));
            // The region, not its bounding box: two tiles' frames due together paint the
            // two tiles, not every row between them.
            if (!row.intersects(event->rect()) || !m_paintArea.intersects(row.toAlignedRect().adjusted(-1, -1, 1, 1)))
                continue;
            switch (it.kind) {
            case ItemKind::older:
                if (olderRowSpinning())
                    FeedGlyphs::spinner(p, QRectF(row.center().x() - 8, row.center().y() - 8, 16, 16),
                                        m_style.colors.textSecondary, m_spinnerPhase);
                break;
            case ItemKind::dayChip:
                DayChip::paint(p, row, DayChip::label(m_sections[it.section].day, m_options.now(), m_facts.zone), m_style);
                break;
            case ItemKind::typing: TypingBubble::paint(p, row, typingText(), m_style); break;
            case ItemKind::bottom: break;
            case ItemKind::message: {
                const MessageRowLayout* layout = layoutFor(i);
                if (!layout)
                    break;
                MessageRowState state = rowState(it);
                const bool reported = m_options.isReported && m_options.isReported(it.messageId);
                if (!m_spinnerTimer->isActive() && !m_detached && !layout->spinnerRects().empty())
                    m_spinnerTimer->start();
                if (layout->uploadKey())
                    if (const UploadRingProgress* ring = ringFor(*layout->uploadKey())) {
                        state.uploadFraction = ring->shown();
                        state.uploadMs = ring->msShown();
                        if (ring->isMoving() && !m_ringTimer->isActive())
                            m_ringTimer->start();
                    }
                const bool animated = m_options.animations && !reported;
                const std::optional<QRect> cover = animated && !m_options.seeThrough
                    ? layout->opaqueCover(row.topLeft(), state, m_style, viewport()->devicePixelRatioF())
                    : std::nullopt;
                // A frame deadline's repaint inside tiles that set every pixel of their own
                // copies nothing of the row's picture first.
                if (!animated
                    || !tilesCoverPaint(p, *layout, row.topLeft(), it.messageId, cover,
                                        row.toAlignedRect().adjusted(-1, -1, 1, 1)))
                    layout->paintCached(p, row.topLeft(), state, m_style, viewport()->devicePixelRatioF(),
                                        m_paintedOnce);
                if (animated)
                    paintAnimations(p, *layout, row.topLeft(), it.messageId, cover);
                if (const auto selected = m_textSelection.range(it.messageId); selected && layout->textRect()) {
                    const auto [a, b] = *selected;
                    const QPointF at = row.topLeft() + layout->textRect()->topLeft();
                    for (const QRectF& r : layout->textBlock().rangeRects(a, b))
                        p.fillRect(r.translated(at), withOpacity(m_style.colors.primary, 0.35));
                }
                break;
            }
            }
        }
    }
    paintDecorations(p, event->rect());
    paintKeyMark(p);
    m_paintTime.reset();
    scheduleAnimations();
    m_paintedOnce = true;
    // Whatever moved the rows painted them: the scene over them follows. A paint inside the
    // playing tiles alone (a frame deadline's) moved none.
    if (m_overlay && !paintsTilesOnly())
        updateOverlayFrames();
    if (showsEmptyState()) {
        const QFont f = m_style.body;
        const double w = feedTextWidth(emptyText, f) + 28, h = feedLineHeight(f) + 16;
        const QRectF capsule(viewport()->width() / 2.0 - w / 2, vh / 2 - h / 2, w, h);
        QPainterPath path;
        path.addRoundedRect(capsule, h / 2, h / 2);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, withOpacity(m_style.colors.surface, 0.9));
        p.setPen(m_style.colors.textSecondary);
        p.setFont(f);
        p.drawText(capsule, Qt::AlignCenter, emptyText);
    } else if (showsLoadingState()) {
        const QRectF circle(viewport()->width() / 2.0 - 16, vh - 8 - 32, 32, 32);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_style.colors.surface, 0.85));
        p.drawEllipse(circle);
        FeedGlyphs::spinner(p, circle.adjusted(8, 8, -8, -8), m_style.colors.textSecondary, m_spinnerPhase);
    }
}

bool ChatFeedView::motionAllowed() const
{
    return m_windowVisible && !m_options.motion->isPaused() && !m_options.motion->reduceMotion();
}

MacChatAnimation116* ChatFeedView::animationFor(const ChatMessage& m, std::size_t index)
{
    const Attachment& a = m.attachments[index];
    const AnimationKey key{m.id, index};
    auto found = m_animations.find(key);
    // An edit that changed the attachment starts over.
    if (found != m_animations.end() && !(found->second->attachment() == a)) {
        m_animations.erase(found);
        found = m_animations.end();
    }
    if (found == m_animations.end()) {
        // A child too, so that the view's animations can be found; the map deletes them.
        // One time for a whole paint: what decides that a tile covers its repaint and the
        // tile's paint see the same frame.
        auto made = std::make_unique<MacChatAnimation116>(
            *m_options.animations, m, a,
            [this] { return m_paintTime ? *m_paintTime : m_options.animationClock(); }, this);
        connect(made.get(), &MacChatAnimation116::changed, this, [this, key] {
            const auto rect = m_animationRects.find(key);
            if (rect != m_animationRects.end())
                viewport()->update(tileRepaintArea(rect->second));
        });
        found = m_animations.emplace(key, std::move(made)).first;
    }
    return found->second.get();
}

void ChatFeedView::paintAnimations(QPainter& p, const MessageRowLayout& layout, const QPointF& origin,
                                   const QString& messageId, const std::optional<QRect>& cover)
{
    const std::vector<AttachmentTile>& tiles = layout.attachments().tiles();
    const ChatMessage* m = nullptr;
    for (std::size_t k = 0; k < tiles.size() && k < layout.attachmentRects().size(); ++k) {
        if (!tiles[k].animated)
            continue;
        if (!m && !(m = message(messageId)))
            return;
        if (tiles[k].index >= m->attachments.size())
            continue;
        MacChatAnimation116* animation = animationFor(*m, tiles[k].index);
        animation->setRunning(motionAllowed());
        const QRectF rect = layout.attachmentRects()[k].translated(origin);
        m_animationRects[AnimationKey{m->id, tiles[k].index}] = rect;
        // Another tile of the row is due: this one keeps its pixels and its frame.
        if (!m_paintArea.intersects(rect.toAlignedRect().adjusted(-1, -1, 1, 1)))
            continue;
        // A tile the paint was clipped from still shows its older frame.
        if (QRegion(rect.toAlignedRect()).subtracted(m_paintArea).isEmpty())
            m_paintedFrames[AnimationKey{m->id, tiles[k].index}] = animation->frameKey();
        else
            m_paintedFrames.erase(AnimationKey{m->id, tiles[k].index});
        const double phase = std::fmod(m_options.animationClock() * 12.5, 12.0);
        // Tiles due together make the paint's clip a region of several rectangles, through
        // which Qt blends a frame span by span at about three times the cost of a copy under
        // one rectangle: each tile is painted under its own part of the region. It paints
        // nothing outside its aligned rectangle, so the pixels are the same.
        const QRegion own = m_paintArea.rectCount() > 1 ? m_paintArea.intersected(rect.toAlignedRect()) : QRegion();
        const bool clipped = own.rectCount() == 1 && onWholeDevicePixels(p.deviceTransform(), own.boundingRect());
        if (clipped) {
            p.save();
            p.setClipRect(own.boundingRect(), Qt::IntersectClip);
        }
        const AnimationKey key{m->id, tiles[k].index};
        const std::array<QImage, 4>* caps = m_options.seeThrough ? seenCaps(p, key, rect)
                                                                 : capsFor(key, layout, k, rect, cover);
        if (!m_options.seeThrough) {
            // Kept for a frame deadline's paint straight into the backing store.
            const QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
            if (caps && device && device == backingStoreDevice())
                m_paintedCaps[key] = PaintedCaps{device, p.deviceTransform().mapRect(rect).toAlignedRect(), {}, *caps};
            else if (device == backingStoreDevice())
                m_paintedCaps.erase(key);
        }
        animation->paint(p, rect, m_style, phase, caps);
        if (clipped)
            p.restore();
    }
}

const std::array<QImage, 4>* ChatFeedView::capsFor(const AnimationKey& key, const MessageRowLayout& layout,
                                                          std::size_t k, const QRectF& rect,
                                                          const std::optional<QRect>& cover)
{
    // Under a tile the row's opaque picture holds, the picture's own corners are what its
    // rounded shape leaves showing.
    if (!cover || !cover->contains(rect.toAlignedRect()))
        return nullptr;
    const QRectF inRow = layout.attachmentRects()[k];
    auto made = m_tileCaps.find(key);
    if (made == m_tileCaps.end() || made->second.picture != layout.pictureKey() || made->second.tile != inRow) {
        m_tileCaps.erase(key);
        made = m_tileCaps.end();
        if (const auto under = layout.pictureCorners(inRow, MacChatAnimation116::cornerRadius))
            made = m_tileCaps.emplace(key, TileCaps{layout.pictureKey(), inRow, MacChatAnimation116::cornerCaps(*under)})
                       .first;
    }
    return made != m_tileCaps.end() ? &made->second.caps : nullptr;
}

bool ChatFeedView::tilesCoverPaint(const QPainter& p, const MessageRowLayout& layout, const QPointF& origin,
                                   const QString& messageId, const std::optional<QRect>& cover, const QRect& rowArea)
{
    if (!cover)
        return false;
    QRegion left = m_paintArea.intersected(rowArea);
    if (left.isEmpty())
        return false;
    const std::vector<AttachmentTile>& tiles = layout.attachments().tiles();
    const ChatMessage* m = nullptr;
    for (std::size_t k = 0; k < tiles.size() && k < layout.attachmentRects().size() && !left.isEmpty(); ++k) {
        if (!tiles[k].animated)
            continue;
        if (!m && !(m = message(messageId)))
            return false;
        if (tiles[k].index >= m->attachments.size())
            continue;
        const AnimationKey key{m->id, tiles[k].index};
        const auto animation = m_animations.find(key);
        // One not made yet, or made for another attachment, is made again by its paint.
        if (animation == m_animations.end() || !(animation->second->attachment() == m->attachments[tiles[k].index]))
            continue;
        const QRectF rect = layout.attachmentRects()[k].translated(origin);
        if (animation->second->coversWhole(p.deviceTransform(), rect, capsFor(key, layout, k, rect, cover)))
            left -= wholePixelsIn(rect);
    }
    return left.isEmpty();
}

const QPaintDevice* ChatFeedView::backingStoreDevice() const
{
    QBackingStore* store = window()->backingStore();
    return store ? store->paintDevice() : nullptr;
}

const std::array<QImage, 4>* ChatFeedView::seenCaps(const QPainter& p, const AnimationKey& key, const QRectF& rect)
{
    const QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const bool store = device && device == backingStoreDevice();
    auto kept = m_paintedCaps.find(key);
    const auto forget = [&] {
        if (store && kept != m_paintedCaps.end())
            m_paintedCaps.erase(kept);
        return nullptr;
    };
    const QTransform t = p.deviceTransform();
    if (!device || device->devType() != QInternal::Image || t.type() > QTransform::TxScale || t.m11() != t.m22())
        return forget();
    const double r = MacChatAnimation116::cornerRadius;
    const std::array<QRectF, 4> corners{QRectF(rect.left(), rect.top(), r, r), QRectF(rect.right() - r, rect.top(), r, r),
                                        QRectF(rect.left(), rect.bottom() - r, r, r),
                                        QRectF(rect.right() - r, rect.bottom() - r, r, r)};
    QRegion squares;
    for (const QRectF& c : corners)
        squares += c.toAlignedRect();
    const QRect deviceRect = t.mapRect(rect).toAlignedRect();
    const bool valid = store && kept != m_paintedCaps.end() && kept->second.device == device
        && kept->second.deviceRect == deviceRect;
    // Corners this paint leaves alone keep what they show.
    if (!squares.intersects(m_paintArea) && valid)
        return &kept->second.caps;
    // What this paint has just painted under the corners is their backdrop there; what it
    // did not paint is clipped away, so it stands in as black. On whole device pixels and
    // opaque, or the tile blends over it.
    const QImage& image = *static_cast<const QImage*>(device);
    std::array<QImage, 4> under;
    for (std::size_t q = 0; q < 4; ++q) {
        const QRectF d = t.mapRect(corners[q]);
        const QRect whole = d.toRect();
        if (QRectF(whole) != d || !image.rect().contains(whole))
            return forget();
        under[q] = image.copy(whole).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // In device pixels, as the caps are.
        under[q].setDevicePixelRatio(1);
        const QRegion unpainted = QRegion(corners[q].toAlignedRect()).subtracted(m_paintArea);
        if (!unpainted.isEmpty()) {
            QPainter fill(&under[q]);
            fill.setTransform(t * QTransform::fromTranslate(-whole.left(), -whole.top()));
            for (const QRect& u : unpainted)
                fill.fillRect(u, Qt::black);
        }
        for (int y = 0; y < under[q].height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(under[q].constScanLine(y));
            QRgb every = 0xffffffff;
            for (int x = 0; x < under[q].width(); ++x)
                every &= line[x];
            if (qAlpha(every) != 255)
                return forget();
        }
    }
    // Kept for a frame deadline's paint only from a paint under all four in the backing store.
    if (store && squares.subtracted(m_paintArea).isEmpty()) {
        if (valid && kept->second.under == under)
            return &kept->second.caps;
        return &(m_paintedCaps[key] = PaintedCaps{device, deviceRect, under, MacChatAnimation116::cornerCaps(under)}).caps;
    }
    forget();
    m_renderCaps = MacChatAnimation116::cornerCaps(under);
    return &m_renderCaps;
}

bool ChatFeedView::paintedOver(const QRegion& area)
{
    if (m_textSelection.rowId() || showsEmptyState() || showsLoadingState())
        return true;
    const QRect bounds = area.boundingRect();
    if (m_decorations) {
        const double reach = AvatarDecorationPainter::outset;
        for (const RowAvatarDecorations::OnScreen& avatar :
             senderAvatars(bounds.adjusted(0, -int(reach) - 1, 0, int(reach) + 1)))
            if (area.intersects(avatar.circle.adjusted(-reach, -reach, reach, reach).toAlignedRect().adjusted(-1, -1, 1, 1))
                && !m_decorations->look(avatar.userID).isBare())
                return true;
    }
    QWidget* w = viewport();
    for (QObject* child : w->children())
        if (auto* c = qobject_cast<QWidget*>(child); c && c->isVisible() && !c->isWindow() && area.intersects(c->geometry()))
            return true;
    // Up to the window: inside each widget on the way, and under no sibling drawn after it
    // but the bubbles' layer where its scene is not.
    QRegion here = area;
    while (!w->isWindow()) {
        if (w->graphicsEffect() || !w->mask().isEmpty() || !here.subtracted(w->rect()).isEmpty())
            return true;
        QWidget* parent = w->parentWidget();
        if (!parent)
            return true;
        here.translate(w->pos());
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto* s = qobject_cast<QWidget*>(siblings[i]);
            if (!s || !s->isVisible() || s->isWindow() || !here.intersects(s->geometry()))
                continue;
            if (s == m_overlay.data() && !here.translated(-s->pos()).intersects(m_overlay->sceneArea()))
                continue;
            return true;
        }
        w = parent;
    }
    return w->graphicsEffect() || !here.subtracted(w->rect()).isEmpty();
}

bool ChatFeedView::paintTilesDirectly(const std::vector<AnimationKey>& due, const QRegion& area)
{
    QWidget* top = window();
    QBackingStore* store = top->backingStore();
    QWindow* handle = top->windowHandle();
    if (m_detached || !store || !handle || !handle->isExposed() || !viewport()->isVisible()
        || !viewport()->updatesEnabled() || top->testAttribute(Qt::WA_DontShowOnScreen) || paintedOver(area))
        return false;
    const QPaintDevice* device = store->paintDevice();
    if (!device)
        return false;
    const QPoint at = viewport()->mapTo(top, QPoint());
    const double dpr = device->devicePixelRatioF();
    const QTransform transform = QTransform::fromScale(dpr, dpr).translate(at.x(), at.y());
    // Every tile checked before anything is painted: one that cannot be paints them all the
    // window's way.
    struct Tile {
        const AnimationKey* key;
        const MacChatAnimation116* animation;
        QRectF rect;
        const std::array<QImage, 4>* caps;
    };
    std::vector<Tile> tiles;
    m_paintTime = m_options.animationClock();
    for (const AnimationKey& key : due) {
        const auto animation = m_animations.find(key);
        const auto rect = m_animationRects.find(key);
        const auto kept = m_paintedCaps.find(key);
        if (animation == m_animations.end() || rect == m_animationRects.end() || kept == m_paintedCaps.end()
            || kept->second.device != device || kept->second.deviceRect != transform.mapRect(rect->second).toAlignedRect()
            || tileRepaintArea(rect->second) != rect->second.toAlignedRect()
            || !animation->second->coversWhole(transform, rect->second, &kept->second.caps)) {
            m_paintTime.reset();
            return false;
        }
        tiles.push_back({&key, animation->second.get(), rect->second, &kept->second.caps});
    }
    const QRegion inWindow = area.translated(at);
    store->beginPaint(inWindow);
    if (store->paintDevice() != device) {
        store->endPaint();
        m_paintTime.reset();
        return false;
    }
    {
        QPainter p(store->paintDevice());
        p.translate(at);
        for (const Tile& tile : tiles) {
            tile.animation->paint(p, tile.rect, m_style, 0, tile.caps);
            m_paintedFrames[*tile.key] = tile.animation->frameKey();
        }
    }
    store->endPaint();
    store->flush(inWindow, handle);
    m_paintTime.reset();
    scheduleAnimations();
    return true;
}

bool ChatFeedView::paintsTilesOnly() const
{
    QRegion tiles;
    for (const auto& [key, rect] : m_animationRects)
        tiles += tileRepaintArea(rect);
    return !m_paintArea.isEmpty() && m_paintArea.subtracted(tiles).isEmpty();
}

void ChatFeedView::scheduleAnimations()
{
    std::optional<double> next;
    for (const auto& [key, animation] : m_animations) {
        if (!m_animationRects.count(key))
            continue;
        std::optional<double> in = animation->nextChange();
        // A placeholder still loading turns its spinner.
        if (!in && !animation->hasAnimation() && !animation->failed())
            in = 0.08;
        if (in)
            next = next ? std::min(*next, *in) : *in;
    }
    if (!next || m_detached) {
        m_animationTimer->stop();
        return;
    }
    // A screen shows a paint only at its next refresh: the first frame due is painted on the
    // refresh at or after its deadline, together with every frame due by then, in one wake
    // for them all. So no frame shows before its deadline, nor a refresh after it.
    const double now = m_options.animationClock();
    // A microsecond past the deadline, so that the clock's rounding cannot find the frame
    // not yet due at the wake.
    const double due = now + *next + 1e-6;
    const double refresh = refreshInterval();
    m_animationWake = std::max(due, std::ceil(due / refresh) * refresh);
    m_animationTimer->start(std::max(1, int(std::ceil((m_animationWake - now) * 1000))));
}

double ChatFeedView::refreshInterval() const
{
    const QScreen* screen = viewport()->screen();
    const double rate = screen ? screen->refreshRate() : 0;
    return 1 / (rate >= 1 ? rate : 60.0);
}

std::optional<double> ChatFeedView::animationWake() const
{
    if (!m_animationTimer->isActive())
        return std::nullopt;
    return m_animationWake;
}

void ChatFeedView::keepAnimationsOf(const QSet<QString>& visible)
{
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (visible.contains(it->first.first)) {
            ++it;
            continue;
        }
        m_animationRects.erase(it->first);
        m_paintedFrames.erase(it->first);
        m_tileCaps.erase(it->first);
        m_paintedCaps.erase(it->first);
        it = m_animations.erase(it);
    }
}

std::vector<RowAvatarDecorations::OnScreen> ChatFeedView::senderAvatars(const QRect& area)
{
    std::vector<RowAvatarDecorations::OnScreen> out;
    if (!m_room || m_items.empty())
        return out;
    const double scrollY = verticalScrollBar()->value();
    const auto first = itemAt(scrollY + std::max(0, area.top()));
    if (!first)
        return out;
    for (std::size_t i = *first; i < m_items.size() && itemTop(i) - scrollY <= area.bottom(); ++i) {
        if (m_items[i].kind != ItemKind::message)
            continue;
        const MessageRowLayout* layout = layoutFor(i);
        const ChatMessage* m = message(m_items[i].messageId);
        if (!layout || !m || !layout->paintsAvatar() || m->senderId.isEmpty())
            continue;
        out.push_back({m->senderId, layout->avatarRect()->translated(horizontalPadding, itemTop(i) - scrollY)});
    }
    return out;
}

void ChatFeedView::paintDecorations(QPainter& p, const QRect& exposed)
{
    if (!m_decorations)
        return;
    const double reach = AvatarDecorationPainter::outset;
    bool sparkles = false;
    double phase = 0;
    for (const RowAvatarDecorations::OnScreen& avatar : senderAvatars(exposed.adjusted(0, -int(reach) - 1, 0, int(reach) + 1))) {
        if (!avatar.circle.adjusted(-reach, -reach, reach, reach).intersects(exposed))
            continue;
        const AvatarDecorationLook look = m_decorations->look(avatar.userID);
        if (look.isBare())
            continue;
        if (look.sparkles && !sparkles) {
            sparkles = true;
            phase = SparkleClock::shared().phase();
        }
        // Over the row, which painted the avatar: the glow around it, then the ring.
        const QPointF centre = avatar.circle.center();
        const double r = avatar.circle.width() / 2;
        AvatarDecorationPainter::paintGlowAround(p, centre, r, look);
        AvatarDecorationPainter::paintFront(p, centre, r, look, look.sparkles ? std::optional<double>(phase) : std::nullopt);
    }
}

QString ChatFeedView::toolTipAt(const QPointF& point)
{
    const auto index = itemAt(point.y() + verticalScrollBar()->value());
    if (!index || m_items[*index].kind != ItemKind::message)
        return {};
    const MessageRowLayout* layout = layoutFor(*index);
    if (!layout)
        return {};
    const QPointF local = point - QPointF(horizontalPadding, itemTop(*index) - verticalScrollBar()->value());
    const std::vector<AttachmentTile>& tiles = layout->attachments().tiles();
    const std::vector<QRectF>& rects = layout->attachmentRects();
    const int album = layout->attachments().albumCount();
    for (std::size_t k = 0; k < rects.size() && k < tiles.size(); ++k) {
        if (!rects[k].contains(local))
            continue;
        if (tiles[k].kind == AttachmentTile::Kind::voice)
            return VoiceTileParts::of(rects[k], tiles[k].voice, tiles[k].detail, m_style).toolTipAt(local, tiles[k].voice);
        return AttachmentRules::tileToolTip(tiles[k], album);
    }
    return {};
}

bool ChatFeedView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// --- input ---

void ChatFeedView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_textSelection.isDragging() && (event->buttons() & Qt::LeftButton)) {
        if (const auto at = selectionCursorAt(event->position(), *m_textSelection.rowId());
            at && m_textSelection.drag(*at)) {
            viewport()->update();
        }
        return;
    }
    std::optional<QString> hovered;
    std::optional<std::pair<QString, std::size_t>> file;
    Qt::CursorShape shape = Qt::ArrowCursor;
    const double scrollY = verticalScrollBar()->value();
    if (const auto idx = itemAt(scrollY + event->position().y()))
        if (m_items[*idx].kind == ItemKind::message) {
            hovered = m_items[*idx].messageId;
            const MessageRowLayout* layout = layoutFor(*idx);
            const QPointF local = event->position() - QPointF(horizontalPadding, itemTop(*idx) - scrollY);
            if (layout)
                if (const auto index = layout->fileRowAt(local))
                    file = std::pair(*hovered, *index);
            // What a press would do shows in the pointer: open, or select text.
            if (layout && !selectionMode()) {
                if (layout->linkAt(local) || layout->attachmentAt(local) || layout->reactionAt(local)
                    || (layout->quoteRect() && layout->quoteRect()->contains(local)))
                    shape = Qt::PointingHandCursor;
                else if (layout->textRect() && layout->textRect()->contains(local) && !layout->isEmojiOnly())
                    shape = Qt::IBeamCursor;
            }
        }
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
    if (hovered != m_hovered || file != m_hoveredFile) {
        m_hovered = hovered;
        m_hoveredFile = file;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ChatFeedView::leaveEvent(QEvent* event)
{
    if (m_hovered || m_hoveredFile) {
        m_hovered.reset();
        m_hoveredFile.reset();
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void ChatFeedView::mousePressEvent(QMouseEvent* event)
{
    if (m_keys) {
        m_keys = false;
        viewport()->update();
    }
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const double scrollY = verticalScrollBar()->value();
    const auto idx = itemAt(scrollY + event->position().y());
    if (!idx || m_items[*idx].kind != ItemKind::message)
        return;
    const QString id = m_items[*idx].messageId;
    const MessageRowLayout* layout = layoutFor(*idx);
    const ChatMessage* msg = message(id);
    if (!layout || !msg)
        return;
    const QPointF local = event->position() - QPointF(horizontalPadding, itemTop(*idx) - scrollY);
    const bool reported = m_options.isReported && m_options.isReported(id);
    if (MessageRowRules::showsHoverButton(m_hovered == id, selectionMode(), reported)
        && layout->hoverButtonRect().contains(local)) {
        openMenu(id, viewport()->mapToGlobal(layout->hoverButtonRect().bottomLeft().toPoint()
                                             + QPoint(int(horizontalPadding), int(itemTop(*idx) - scrollY))));
        return;
    }
    if (!reported) {
        if (const auto emoji = layout->reactionAt(local)) {
            Q_EMIT reactionToggled(id, *emoji);
            return;
        }
        if (layout->quoteRect() && layout->quoteRect()->contains(local)) {
            if (msg->replyToId)
                Q_EMIT quoteActivated(id, *msg->replyToId);
            return;
        }
        if (const auto video = layout->videoAt(local)) {
            m_activeVideo = ActiveVideo{id, video->videoID};
            Q_EMIT videoActivated(*video);
            return;
        }
        if (const auto url = layout->linkAt(local)) {
            Q_EMIT linkActivated(*url);
            return;
        }
        if (const auto voice = m_options.voice ? layout->voiceHitAt(local, m_style) : std::nullopt;
            voice && !selectionMode() && !(m_options.isReported && m_options.isReported(id))) {
            clearSelectionOverlay();
            const ChatMessage copy = *msg;
            switch (voice->part) {
            case VoiceHit::Part::play: m_options.voice->toggle(copy, voice->index); break;
            case VoiceHit::Part::bars: m_options.voice->seek(copy, voice->index, voice->fraction); break;
            case VoiceHit::Part::speed: m_options.voice->cycleSpeed(); break;
            }
            return;
        }
        if (const auto attachment = layout->attachmentAt(local); attachment && !selectionMode()) {
            clearSelectionOverlay();
            openAttachment(id, int(*attachment));
            return;
        }
        if (!selectionMode() && layout->textRect() && layout->textRect()->contains(local) && !layout->isEmojiOnly()) {
            const int at = layout->textBlock().cursorNear(local - layout->textRect()->topLeft());
            m_textSelection.start(id, at);
            viewport()->update();
            return;
        }
    }
    clearSelectionOverlay();
    if (MessageRowRules::clickToggles(selectionMode(), id))
        m_room->toggleSelected(id);
}

void ChatFeedView::clearSelectionOverlay()
{
    const bool held = m_textSelection.rowId().has_value();
    m_textSelection.clear();
    if (held)
        viewport()->update();
}

std::optional<int> ChatFeedView::selectionCursorAt(const QPointF& point, const QString& messageId)
{
    const auto idx = indexOfMessage(messageId);
    if (!idx)
        return std::nullopt;
    const MessageRowLayout* layout = layoutFor(*idx);
    if (!layout || !layout->textRect())
        return std::nullopt;
    const double scrollY = verticalScrollBar()->value();
    const QPointF local = point - QPointF(horizontalPadding, itemTop(*idx) - scrollY) - layout->textRect()->topLeft();
    return layout->textBlock().cursorNear(local);
}

QString ChatFeedView::selectedText() const
{
    const std::optional<QString> id = m_textSelection.rowId();
    if (!id || m_textSelection.isEmpty())
        return {};
    // What the row shows (a reported message shows its placeholder).
    const auto row = m_layouts.constFind(*id);
    if (row == m_layouts.constEnd() || !row->layout || !message(*id))
        return {};
    return m_textSelection.selectedText(row->layout->textBlock().text());
}

bool ChatFeedView::copySelection()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void ChatFeedView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click selects the word under the pointer.
    if (event->button() != Qt::LeftButton || selectionMode())
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const double scrollY = verticalScrollBar()->value();
    const auto idx = itemAt(scrollY + event->position().y());
    if (!idx || m_items[*idx].kind != ItemKind::message)
        return;
    const MessageRowLayout* layout = layoutFor(*idx);
    const QPointF local = event->position() - QPointF(horizontalPadding, itemTop(*idx) - scrollY);
    if (!layout || !layout->textRect() || !layout->textRect()->contains(local) || layout->isEmojiOnly())
        return;
    m_textSelection.selectWord(m_items[*idx].messageId, layout->textBlock().text(),
                               layout->textBlock().cursorNear(local - layout->textRect()->topLeft()));
    viewport()->update();
}

void ChatFeedView::mouseReleaseEvent(QMouseEvent* event)
{
    m_textSelection.release();
    // Presses act at once; their releases are ours too.
    event->accept();
}

void ChatFeedView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key comes as a menu asked at the view's middle: it is the keyboard's message
    // that the menu is for, as with Shift+F10.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, event->modifiers());
        keyMessageKey(&menuKey);
        return;
    }
    const auto idx = itemAt(verticalScrollBar()->value() + event->pos().y());
    if (!idx || m_items[*idx].kind != ItemKind::message)
        return;
    openMenu(m_items[*idx].messageId, event->globalPos());
}

void ChatFeedView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && copySelection())
        return;
    if (keyMessageKey(event))
        return;
    switch (event->key()) {
    case Qt::Key_Home: scrollTo(0, false); return;
    case Qt::Key_End: scrollToBottom(false); return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void ChatFeedView::openMenu(const QString& messageId, const QPoint& globalPos)
{
    Q_EMIT menuRequested(messageId, globalPos);
    std::unique_ptr<QMenu> menu = makeMenu(messageId);
    if (!menu || menu->actions().isEmpty())
        return;
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPos);
}

void ChatFeedView::openAttachment(const QString& messageId, int index)
{
    const ChatMessage* msg = message(messageId);
    if (!msg || index < 0 || std::size_t(index) >= msg->attachments.size()
        || (m_options.isReported && m_options.isReported(messageId)))
        return;
    const ChatMessage copy = *msg;
    const Attachment& attachment = copy.attachments[std::size_t(index)];
    // A contact card shows its details first; its import hands the file on.
    if (FeedContactCards::shows(attachment, m_options.contactCards)) {
        QPointer<ChatFeedView> self(this);
        auto* sheet = new ContactCardSheet(FeedContactCards::of(attachment, m_options.contactCards), [self, copy, index] {
            if (self)
                Q_EMIT self->fileOpenRequested(copy, index);
        }, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        return;
    }
    switch (AttachmentRules::openingOf(attachment)) {
    case AttachmentOpening::viewer: Q_EMIT mediaOpenRequested(copy, index); break;
    case AttachmentOpening::voice:
        if (m_options.voice)
            m_options.voice->toggle(copy, std::size_t(index));
        else
            Q_EMIT voicePlayRequested(copy, index);
        break;
    case AttachmentOpening::file: Q_EMIT fileOpenRequested(copy, index); break;
    case AttachmentOpening::none: break;
    }
}

std::unique_ptr<QMenu> ChatFeedView::makeMenu(const QString& messageId)
{
    const ChatMessage* msg = message(messageId);
    if (!msg || !m_room)
        return nullptr;
    std::optional<ChatMessageMenu> plan = m_room->messageMenu(*msg);
    if (!plan)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const bool reported = m_options.isReported && m_options.isReported(messageId);
    if (reported)
        return menu;
    if (m_options.offers)
        std::erase_if(plan->actions, [this](const ChatMessageAction& a) { return !m_options.offers(a.kind); });
    const ChatMessage copy = *msg;
    for (const MessageMenuEntry& entry : MessageRowRules::menuEntries(*plan, copy, false, true)) {
        switch (entry.kind) {
        case MessageMenuEntry::Kind::attachments:
            for (const AttachmentMenuGroup& group : AttachmentRules::menuGroups(copy.attachments)) {
                QMenu* target = menu.get();
                if (!group.title.isEmpty()) {
                    QString title = group.title;
                    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
                    target = menu->addMenu(title);
                }
                const int index = group.attachment;
                for (const AttachmentCommand command : group.commands) {
                    QAction* item = target->addAction(AttachmentRules::commandTitle(command));
                    if (command == AttachmentCommand::open)
                        connect(item, &QAction::triggered, this,
                                [this, messageId, index] { openAttachment(messageId, index); });
                    else
                        connect(item, &QAction::triggered, this, [this, command, copy, index] {
                            Q_EMIT attachmentCommandChosen(command, copy, index);
                        });
                }
            }
            break;
        case MessageMenuEntry::Kind::divider: menu->addSeparator(); break;
        case MessageMenuEntry::Kind::reactions: {
            QMenu* sub = menu->addMenu(MessageRowRules::reactionMenuTitle);
            for (const QString& emoji : ChatPaneRoom::quickEmojis)
                connect(sub->addAction(emoji), &QAction::triggered, this,
                        [this, messageId, emoji] { Q_EMIT reactionToggled(messageId, emoji); });
            break;
        }
        case MessageMenuEntry::Kind::action: {
            const ChatMessageAction action = *entry.action;
            // A name in the title must not turn into a mnemonic.
            QString title = action.title();
            title.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction* item = menu->addAction(title);
            // The model's subtitle explains what the action will do.
            if (const auto subtitle = action.subtitle()) {
                item->setToolTip(subtitle->toHtmlEscaped());
                item->setStatusTip(*subtitle);
            }
            item->setProperty("destructive", action.isDestructive());
            connect(item, &QAction::triggered, this, [this, action, copy] { Q_EMIT actionChosen(action, copy); });
            break;
        }
        }
    }
    menu->setToolTipsVisible(true);
    return menu;
}

} // namespace qelt
