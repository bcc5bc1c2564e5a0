// The feed's scrolling and its anchoring: the place of the row read kept across a relayout,
// the scroll range, animated and asked-for scrolls, the viewport's report to the room and
// the older pages asked at the top.

#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/ChatOpeningAnchor.h"
#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtGui/QCursor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qelt {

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
            if (holds && known->generation != m_rowsRevision) {
                if (keyHolds(*known, *msg)) {
                    // The laid-out row, made with that key, needs no new look either.
                    if (const auto row = m_layouts.find(it.messageId);
                        row != m_layouts.end() && row->layout && row->key == known->key && row->width == width)
                        row->generation = m_rowsRevision;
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
                    known->generation = m_rowsRevision;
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
    m_animatingToMessage.clear();
    // Already there: an animation would only step through the same place for 300 ms.
    if (animated && m_options.animateScrolls && isVisible() && int(std::lround(goal)) != bar->value()) {
        m_scrollAnimation->setStartValue(double(bar->value()));
        m_scrollAnimation->setEndValue(goal);
        m_scrollAnimation->start();
    } else {
        bar->setValue(int(std::lround(goal)));
    }
}

std::optional<double> ChatFeedView::centreOf(const QString& messageId)
{
    const auto idx = indexOfMessage(messageId);
    if (!idx)
        return std::nullopt;
    return itemTop(*idx) + itemHeight(*idx) / 2 - viewport()->height() / 2.0;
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
            // The rows around the target are measured first, so that the animation heads
            // for where the row really is; it starts from where the reader was.
            const int from = verticalScrollBar()->value();
            for (int pass = 0; pass < 3; ++pass) {
                const auto idx = indexOfMessage(id);
                if (!idx)
                    return;
                const double vh = viewport()->height();
                const double goal = itemTop(*idx) + itemHeight(*idx) / 2 - vh / 2;
                verticalScrollBar()->setValue(int(std::lround(std::clamp(goal, 0.0, double(verticalScrollBar()->maximum())))));
                measureVisible();
            }
            if (const std::optional<double> goal = centreOf(id)) {
                verticalScrollBar()->setValue(from);
                scrollTo(*goal, true);
                if (m_scrollAnimation->state() == QAbstractAnimation::Running)
                    m_animatingToMessage = id;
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

    // The rows on screen; on a scroll that brought none on or off screen the set kept stays,
    // so that nothing is copied or compared but the ids looked up.
    std::vector<const QString*> onScreen;
    if (const auto first = itemAt(scrollY))
        for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i)
            if (m_items[i].kind == ItemKind::message
                && ChatFeedViewport::isVisible(itemTop(i) - scrollY, itemTop(i) + itemHeight(i) - scrollY, vh))
                onScreen.push_back(&m_items[i].messageId);
    const bool sameRows = m_lastReport && qsizetype(onScreen.size()) == m_visibleRows.size()
        && std::all_of(onScreen.begin(), onScreen.end(), [&](const QString* id) { return m_visibleRows.contains(*id); });
    if (!sameRows) {
        QSet<QString> visible;
        visible.reserve(qsizetype(onScreen.size()));
        for (const QString* id : onScreen)
            visible.insert(*id);
        // A picture that could not be had is asked again when its row comes back on screen.
        if (m_pictures->anyFailed())
            for (const QString& id : std::as_const(visible))
                if (!m_visibleRows.contains(id))
                    if (const ChatMessage* m = message(id))
                        m_pictures->retryPictures(*m);
        m_visibleRows = std::move(visible);
        m_tiles->keepAnimationsOf(m_visibleRows);
    }
    const QSet<QString>& visible = m_visibleRows;
    if (m_activeVideo && !activeVideoShown()) {
        m_activeVideo.reset();
        Q_EMIT activeVideoCardLeft();
    }
    const auto& reply = m_room->replyTo();
    const std::optional<QString> replyId = reply ? std::optional<QString>(reply->id) : std::nullopt;
    // On screen in a window that is not the active one, the rows are shown but not seen.
    const bool seesRows = !(m_windowVisible && !m_windowActive);
    const Report now{seesRows, m_windowVisible, replyId};
    if (sameRows && *m_lastReport == now)
        return;
    m_lastReport = now;
    const QSet<QString> seen = seesRows ? visible : QSet<QString>();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
    m_room->updateReadViewport121(m_windowVisible, seen);
    m_room->updateReplySourceDemand122(visible, reply.has_value(), m_windowVisible);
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

} // namespace qelt
