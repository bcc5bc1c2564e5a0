/*
 * Shows posts as one scrolling column of painted cards and turns mouse, keyboard and screen reader
 * input into calls of the owner's actions. setCards() replaces the data and asks for a relayout;
 * itemHeight() then makes or reuses a card layout, and painting, hit testing and accessibility
 * read that layout from a cache keyed by post id. Posts are not changed here: the owner answers an
 * action with new cards. Selection, the pressed part and the keyboard's post are remembered by
 * post id and not by index, so they survive cards being added or moved.
 */
#include "FeedParts/FeedPostList.h"

#include "Feed/FeedTexts.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace qelt {

namespace {
constexpr double spinnerRow = 13 + 20;
// What the keyboard's menu adds to a post's entries, held by its actions.
const char* const keyActProperty = "qeltFeedKeyAct";
// Starts at 1 because an action without the property reads as 0, which must match none of these
// and be treated as a plain card entry.
enum class KeyAct { like = 1, reaction, author };
}

namespace {
QAccessibleInterface* makeAccessible(QWidget* widget)
{
    auto* list = static_cast<FeedPostList*>(widget);
    return new PaintedListAccessible(list, list);
}
} // namespace

FeedPostList::FeedPostList(Actions actions, QWidget* parent)
    : PaintedColumn(Metrics{maxWidth, 20, 16, 16, 12}, parent), m_actions(std::move(actions)),
      m_pictures(new PublicPictureTiles(viewport()))
{
    // A static initializer runs once for the whole program, so a second list does not register the
    // maker again.
    static const bool readable = [] {
        setAccessibleMaker("qelt::FeedPostList", makeAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setAccessibleName(QStringLiteral("Записи"));
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over links and buttons.
    viewport()->setMouseTracking(true);
    m_clock.setSingleShot(true);
    // Ages are worked out while painting and are no part of the cached layouts, so a repaint is
    // enough. The timer fires once and is set again for the next age that changes.
    connect(&m_clock, &QTimer::timeout, this, [this] {
        viewport()->update();
        restartClock();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // The layouts hold positions and text in the old fonts. They must go altogether,
        // `previous` included, since a card would otherwise borrow text laid out in the old font.
        m_layouts.clear();
        relayout();
    });
}

// Sorts the cached layouts into three: an unchanged card keeps its layout, a changed one keeps the
// old layout as a lender of its text, and a post that is gone loses its entry. The order matters
// below: the selection is checked against the old cards before they are replaced, and the relayout
// comes after both.
void FeedPostList::setCards(std::vector<FeedPostCardInput> cards)
{
    QHash<QString, Cached> kept;
    for (const FeedPostCardInput& card : cards) {
        auto it = m_layouts.find(card.post.id);
        // An entry that has not been laid out since the last change is dropped along with its
        // lender; the cost is one fresh text layout.
        if (it == m_layouts.end() || !it->layout)
            continue;
        // Compares the whole input, so a like in flight or a new count is enough to have the card
        // laid out again.
        if (it->layout->input() == card)
            kept.insert(card.post.id, *it);
        else
            kept.insert(card.post.id, Cached{nullptr, -1, it->layout});
    }
    m_layouts = std::move(kept);
    // A selection holds only while its post keeps its text.
    if (const std::optional<QString> selected = m_selection.rowId()) {
        const auto textOf = [&](const std::vector<FeedPostCardInput>& list) -> std::optional<QString> {
            for (const FeedPostCardInput& card : list)
                if (card.post.id == *selected)
                    return card.post.text;
            return std::nullopt;
        };
        const std::optional<QString> now = textOf(cards);
        // Cleared when the post is gone or its text differs, because the selection's positions
        // would point into another text.
        if (!now || now != textOf(m_cards))
            m_selection.clear();
    }
    m_cards = std::move(cards);
    relayout();
    restartClock();
}

void FeedPostList::setLoadingMore(bool loading)
{
    if (m_loadingMore == loading)
        return;
    m_loadingMore = loading;
    relayout();
}

int FeedPostList::indexOf(const QString& postId) const
{
    // Post ids are expected to be unique: a second card with the same id would not be found here
    // and would share the first one's cached layout.
    for (int i = 0; i < int(m_cards.size()); ++i)
        if (m_cards[i].post.id == postId)
            return i;
    return -1;
}

// Null for an unknown post and for one not laid out yet. The pointer belongs to the cache, so it
// must not be kept across anything that may replace the cards.
const FeedPostCardLayout* FeedPostList::layoutOf(const QString& postId) const
{
    auto it = m_layouts.find(postId);
    return it == m_layouts.end() ? nullptr : it->layout.get();
}

QRectF FeedPostList::cardRect(const QString& postId) const
{
    return itemRect(indexOf(postId));
}

int FeedPostList::itemCount() const
{
    // While more posts load there is one extra row after the cards. Its index equals
    // m_cards.size(), which is why an index is compared with the size before a card is read.
    return int(m_cards.size()) + (m_loadingMore ? 1 : 0);
}

// The place where layouts are made. They are kept until the width or the card's input changes, so
// asking for a height again costs a lookup.
double FeedPostList::itemHeight(int index, double width)
{
    if (index >= int(m_cards.size()))
        return spinnerRow;
    const FeedPostCardInput& card = m_cards[index];
    Cached& cached = m_layouts[card.post.id];
    // The width of -1 that setCards() gives a changed card matches no real width.
    if (!cached.layout || cached.width != width) {
        // A changed count keeps the text laid out before.
        const std::shared_ptr<FeedPostCardLayout> before = cached.layout ? cached.layout : cached.previous;
        cached.layout = std::make_shared<FeedPostCardLayout>(card, width, before.get());
        // The new layout shares the text object by now, so the rest of the old layout can be
        // freed.
        cached.previous.reset();
        cached.width = width;
        ++m_layoutsMade;
    }
    return cached.layout->height();
}

// Returns what the source already holds, or a null image while a load is started; the callback
// repaints and the next paint finds the picture. The cards use it for avatars, since collage tiles
// are drawn through m_pictures.
QImage FeedPostList::image(const QUrl& url)
{
    KitImageSource* source = KitImageSource::current();
    if (!source)
        return {};
    const QImage kept = source->peek(url);
    if (!kept.isNull() || m_loading.contains(url))
        return kept;
    // Marked before the load starts, so that a callback that comes at once finds the mark and
    // removes it. Marked the other way round, the address would stay marked for good.
    m_loading.insert(url);
    QPointer<FeedPostList> self(this);
    source->load(url, this, [self, url](const QImage& image) {
        if (!self)
            return;
        // A failure stays marked: it is not asked again on every frame.
        if (!image.isNull())
            self->m_loading.remove(url);
        self->viewport()->update();
    });
    return {};
}

void FeedPostList::setPictures(PublicPictures* pictures)
{
    m_pictures->setLoader(pictures);
}

void FeedPostList::paintItem(QPainter& painter, int index, const QRectF& rect)
{
    const KitColors& colors = ViewTheme::current().colors();
    if (index >= int(m_cards.size())) {
        painter.save();
        painter.setPen(QPen(colors.textSecondary, 2));
        const QRectF ring(rect.center().x() - 6, rect.center().y() - 6, 12, 12);
        // Arc angles are in sixteenths of a degree, so this is three quarters of a circle.
        painter.drawArc(ring, 0, 270 * 16);
        painter.restore();
        return;
    }
    auto it = m_layouts.find(m_cards[index].post.id);
    if (it == m_layouts.end() || !it->layout)
        return;
    it->layout->paint(painter, rect.topLeft(), colors, [this](const QUrl& url) { return image(url); }, Date::now(),
                      [this](QPainter& p, const QRectF& frame, const std::optional<QUrl>& url, bool covered) {
                          // A tile under the count plate is passed with the flag turned off, as
                          // `covered` has the opposite sense.
                          m_pictures->paint(p, frame, url, !covered);
                      },
                      m_selection.range(m_cards[index].post.id));
    // The frame needs keyboard use as well as focus: a click also focuses the list but turns
    // m_keys off.
    if (m_keys && hasFocus() && m_cards[index].post.id == m_keyPost)
        RowKeys::paintFocus(painter, rect, 8);
}

void FeedPostList::shown(int first, int last)
{
    // A photo that failed is asked again when its card comes back on screen.
    QSet<QUrl> photos;
    // The range includes `last`, which may be the loading row, hence the second bound. Photos
    // counted in the plate but without a tile are not in the set.
    for (int i = std::max(0, first); i <= last && i < int(m_cards.size()); ++i)
        if (const auto it = m_layouts.constFind(m_cards[i].post.id); it != m_layouts.constEnd() && it->layout)
            for (const FeedCollage::Tile& tile : it->layout->collage().tiles)
                if (const auto url = it->layout->photos()[tile.photoIndex].resolvedURL())
                    photos.insert(*url);
    m_pictures->setOnScreen(photos);

    // As a lazily made card would: once each time the last card comes on screen, or
    // when another post becomes the last one while it shows.
    const bool showsLast = !m_cards.empty() && last >= int(m_cards.size()) - 1;
    const QString lastId = m_cards.empty() ? QString() : m_cards.back().post.id;
    // Staying at the bottom asks once. Scrolling away and back asks again, and so does a new last
    // post, as after a page has been added.
    const bool fresh = showsLast && (!m_lastShown || lastId != m_lastShownId);
    // Stored before the early return, otherwise leaving the last card would go unnoticed and
    // coming back would not count as fresh.
    m_lastShown = showsLast;
    m_lastShownId = lastId;
    if (!fresh || !m_actions.reachedLast)
        return;
    QPointer<FeedPostList> self(this);
    // Queued because the owner may answer with setCards(), which must not replace cards and
    // layouts in the middle of the pass that reported this range.
    QMetaObject::invokeMethod(this, [self] {
        if (self && self->m_actions.reachedLast)
            self->m_actions.reachedLast();
    }, Qt::QueuedConnection);
}

// Remembers the post and part under the press; mouseReleaseEvent() acts only if both are the same
// there. A press over text also starts a selection, even on a link, and the release decides which
// of the two it was.
void FeedPostList::mousePressEvent(QMouseEvent* event)
{
    if (m_keys) {
        m_keys = false;
        viewport()->update();
    }
    QPointF local;
    const int index = itemAt(event->position().toPoint(), &local);
    // Forgotten first, so a press beside the cards or with another button cannot leave an older
    // one to be completed by the next release.
    m_pressedId.clear();
    m_pressedPart = FeedPostCardLayout::Part::none;
    if (index < 0 || index >= int(m_cards.size()) || event->button() != Qt::LeftButton)
        return PaintedColumn::mousePressEvent(event);
    const FeedPostCardLayout* layout = layoutOf(m_cards[index].post.id);
    if (!layout)
        return;
    m_pressedId = m_cards[index].post.id;
    m_pressedPart = layout->hit(local).part;
    if (const std::optional<int> at = layout->textCursorAt(local)) {
        m_selection.start(m_pressedId, *at, event->position());
        viewport()->update();
    } else if (m_selection.clear()) {
        viewport()->update();
    }
}

// Qt delivers the second press of a double click here and not to mousePressEvent(), so the
// remembered press is still the first one.
void FeedPostList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPointF local;
    const int index = itemAt(event->position().toPoint(), &local);
    if (index < 0 || index >= int(m_cards.size()) || event->button() != Qt::LeftButton)
        return PaintedColumn::mouseDoubleClickEvent(event);
    const FeedPostCardLayout* layout = layoutOf(m_cards[index].post.id);
    if (!layout)
        return;
    if (const std::optional<int> at = layout->textCursorAt(local)) {
        // Positions refer to the text as shown, not to the post's raw text, so the word is looked
        // for in shownText().
        m_selection.selectWord(m_cards[index].post.id, layout->shownText(), *at);
        viewport()->update();
    }
}

QString FeedPostList::selectedText() const
{
    const std::optional<QString> id = m_selection.rowId();
    const FeedPostCardLayout* layout = id ? layoutOf(*id) : nullptr;
    return layout ? m_selection.selectedText(layout->shownText()) : QString();
}

// False tells the caller that there was nothing to copy, and the clipboard keeps its content.
bool FeedPostList::copySelection()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void FeedPostList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_selection.release();
        // A press that selected text is no click.
        if (!m_selection.isEmpty()) {
            // Drops the press, so that dragging across a link and letting go on it does not open
            // the link.
            m_pressedId.clear();
            return;
        }
    }
    QPointF local;
    const int index = itemAt(event->position().toPoint(), &local);
    if (index < 0 || index >= int(m_cards.size()) || event->button() != Qt::LeftButton
        || m_cards[index].post.id != m_pressedId)
        return PaintedColumn::mouseReleaseEvent(event);
    // A copy, since an action below may lead to setCards() and replace the element while it is
    // still in use.
    const FeedPostCardInput card = m_cards[index];
    const FeedPostCardLayout* layout = layoutOf(card.post.id);
    if (!layout)
        return;
    const FeedPostCardLayout::Hit hit = layout->hit(local);
    // Pressing on the like button and letting go on the comments button does neither.
    if (hit.part != m_pressedPart)
        return;
    const QString id = card.post.id;
    switch (hit.part) {
    case FeedPostCardLayout::Part::author:
        if (m_actions.author)
            m_actions.author(id);
        break;
    case FeedPostCardLayout::Part::like:
        // A second click while the like is still on its way is swallowed.
        if (!card.likeInFlight && m_actions.like)
            m_actions.like(id);
        break;
    case FeedPostCardLayout::Part::comments:
        if (m_actions.comments)
            m_actions.comments(id);
        break;
    case FeedPostCardLayout::Part::menu: {
        std::unique_ptr<QMenu> menu = actionsMenu(id);
        // The button's rectangle is in card coordinates: adding the card's corner gives the
        // viewport's, and mapToGlobal() the screen's.
        const QRectF rect = layout->menuRect().translated(itemRect(index).topLeft());
        runMenu(*menu, viewport()->mapToGlobal(rect.bottomLeft().toPoint()), id, false);
        break;
    }
    case FeedPostCardLayout::Part::link:
        if (m_actions.openLink)
            m_actions.openLink(hit.url);
        break;
    case FeedPostCardLayout::Part::photo:
        if (m_actions.openPhoto)
            m_actions.openPhoto(id, hit.photoIndex);
        break;
    case FeedPostCardLayout::Part::none:
        break;
    }
}

void FeedPostList::mouseMoveEvent(QMouseEvent* event)
{
    // A drag stays with the post it began in, whatever card the pointer is over now.
    // textCursorNear() also answers for points outside the text, so pulling past its edge goes on
    // selecting.
    if (m_selection.isDragging() && (event->buttons() & Qt::LeftButton)) {
        const int selected = indexOf(*m_selection.rowId());
        const FeedPostCardLayout* layout = selected >= 0 ? layoutOf(m_cards[selected].post.id) : nullptr;
        if (layout
            && m_selection.drag(layout->textCursorNear(event->position() - itemRect(selected).topLeft()),
                                event->position()))
            viewport()->update();
        // Skips the cursor and base handling below, so the cursor does not flicker over links
        // during a drag.
        return;
    }
    QPointF local;
    const int index = itemAt(event->position().toPoint(), &local);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (index >= 0 && index < int(m_cards.size())) {
        if (const FeedPostCardLayout* layout = layoutOf(m_cards[index].post.id)) {
            const auto part = layout->hit(local).part;
            if (part != FeedPostCardLayout::Part::none)
                shape = Qt::PointingHandCursor;
        }
    }
    viewport()->setCursor(shape);
    PaintedColumn::mouseMoveEvent(event);
}

std::unique_ptr<QMenu> FeedPostList::contextMenu(const QString& postId)
{
    auto menu = std::make_unique<QMenu>(this);
    const int index = indexOf(postId);
    if (index >= 0)
        fillMenu(*menu, feedCardContextEntries(m_cards[index]));
    return menu;
}

std::unique_ptr<QMenu> FeedPostList::actionsMenu(const QString& postId)
{
    auto menu = std::make_unique<QMenu>(this);
    const int index = indexOf(postId);
    if (index >= 0)
        fillMenu(*menu, feedCardActionEntries(m_cards[index]));
    return menu;
}

// Null when the post is unknown or offers no reactions; the other two builders return an empty
// menu in that case, which runMenu() ignores.
std::unique_ptr<QMenu> FeedPostList::reactionsMenu(const QString& postId)
{
    const int index = indexOf(postId);
    if (index < 0 || !m_cards[index].hasReactions)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    fillReactionsMenu(*menu);
    return menu;
}

// Runs the menu and waits for the choice. `reactions` says how to read the chosen number: 2 is an
// index into the reactions or the entry `comments`.
void FeedPostList::runMenu(QMenu& menu, const QPoint& globalPos, const QString& postId, bool reactions)
{
    if (menu.isEmpty())
        return;
    QPointer<FeedPostList> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (!self || !chosen)
        return;
    const int value = chosen->data().toInt();
    if (reactions) {
        if (m_actions.react && value >= 0 && value < int(FeedReactions::allCases.size()))
            m_actions.react(postId, FeedReactions::allCases[value]);
    } else if (m_actions.entry) {
        m_actions.entry(postId, FeedCardEntry(value));
    }
}

void FeedPostList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key comes as a menu asked at the view's middle: it is the keyboard's post the
    // menu is for, as with Shift+F10.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Passed on as a key press so that the menu key and Shift+F10 take one path, including the
        // choice of a post when none is chosen yet.
        QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, event->modifiers());
        keyPressEvent(&menuKey);
        return;
    }
    QPointF local;
    const int index = itemAt(viewport()->mapFrom(this, event->pos()), &local);
    if (index < 0 || index >= int(m_cards.size()))
        return;
    const QString id = m_cards[index].post.id;
    const FeedPostCardLayout* layout = layoutOf(id);
    if (layout && layout->hit(local).part == FeedPostCardLayout::Part::like) {
        // The like button's secondary click offers the reactions, when there are any.
        if (std::unique_ptr<QMenu> menu = reactionsMenu(id))
            runMenu(*menu, event->globalPos(), id, true);
        // Returns with or without a menu, so the card's own context menu does not open from the
        // like button.
        return;
    }
    std::unique_ptr<QMenu> menu = contextMenu(id);
    runMenu(*menu, event->globalPos(), id, false);
}

bool FeedPostList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QPointF local;
        const int index = itemAt(help->pos(), &local);
        QString tip;
        if (index >= 0 && index < int(m_cards.size())) {
            if (const FeedPostCardLayout* layout = layoutOf(m_cards[index].post.id)) {
                if (layout->nameRect().contains(local))
                    tip = layout->nameTooltip();
                else if (layout->menuRect().contains(local))
                    tip = FeedCardTexts::actions;
                else if (layout->likeRect().contains(local))
                    tip = FeedCardTexts::like;
                else if (layout->commentsRect().contains(local))
                    tip = QStringLiteral("Комментарии");
                else
                    tip = layout->toolTipAt(local);
            }
        }
        // Without a text the tip still showing from the part left behind has to be taken down.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return PaintedColumn::viewportEvent(event);
}

// Gathers in one menu what a pointer reaches at separate places: like, reactions, the author's
// card and the context entries. An item whose action the owner did not set is left out, and the
// like item is greyed while a like is in flight.
std::unique_ptr<QMenu> FeedPostList::keyboardMenu(const QString& postId)
{
    auto menu = std::make_unique<QMenu>(this);
    const int index = indexOf(postId);
    if (index < 0)
        return menu;
    const FeedPostCardInput& card = m_cards[index];
    if (m_actions.like) {
        QAction* like = menu->addAction(FeedCardTexts::like);
        like->setCheckable(true);
        like->setChecked(card.post.isLiked());
        like->setEnabled(!card.likeInFlight);
        like->setProperty(keyActProperty, int(KeyAct::like));
    }
    if (card.hasReactions && m_actions.react) {
        QMenu* reactions = menu->addMenu(QStringLiteral("Реакции"));
        fillReactionsMenu(*reactions);
        // These actions carry two values: the property tells the kind, the data set by
        // fillReactionsMenu() the index.
        for (QAction* reaction : reactions->actions())
            reaction->setProperty(keyActProperty, int(KeyAct::reaction));
    }
    if (card.hasAuthorAction && m_actions.author)
        menu->addAction(FeedCardTexts::openCard)->setProperty(keyActProperty, int(KeyAct::author));
    // The line is needed only if something stands above it.
    if (!menu->isEmpty())
        menu->addSeparator();
    // These entries get no key property, and openKeyboardMenu() tells them by that.
    fillMenu(*menu, feedCardContextEntries(card));
    return menu;
}

// Nothing while the list is used by mouse, and nothing once the remembered post has left the list.
std::optional<QString> FeedPostList::keyPost() const
{
    if (!m_keys || indexOf(m_keyPost) < 0)
        return std::nullopt;
    return m_keyPost;
}

int FeedPostList::firstPostOnScreen() const
{
    const auto [first, last] = visibleRange();
    // The first whose top shows; a tall card above it that fills the view otherwise.
    for (int i = first; i <= last && i < int(m_cards.size()); ++i)
        if (itemRect(i).top() >= 0)
            return i;
    // An empty list, or a view showing just the loading row, gives -1.
    return first < int(m_cards.size()) && last >= first ? first : -1;
}

void FeedPostList::focusInEvent(QFocusEvent* event)
{
    PaintedColumn::focusInEvent(event);
    if (RowKeys::byKeyboard(event->reason()))
        m_keys = true;
    // The one chosen before while it still shows; the first on screen otherwise.
    const int kept = indexOf(m_keyPost);
    // The second bound counts too: a post scrolled out below is given up just like one above.
    if (m_keys && (kept < 0 || kept < visibleRange().first || kept > visibleRange().second)) {
        const int first = firstPostOnScreen();
        m_keyPost = first < 0 ? QString() : m_cards[first].post.id;
    }
    if (m_keys)
        PaintedListAccessible::tellFocus(this, m_keyPost);
    viewport()->update();
}

void FeedPostList::focusOutEvent(QFocusEvent* event)
{
    PaintedColumn::focusOutEvent(event);
    // The focus frame is painted only while the list has focus, so it has to be wiped here.
    viewport()->update();
}

void FeedPostList::keyPressEvent(QKeyEvent* event)
{
    // The key handling shared with other lists gets this list's state and callbacks for copying,
    // finding a post, choosing the first one and the default handling. What it returns is the step
    // left for the list to take on m_keyPost.
    const RowKeys::Ask ask = RowKeys::startOnRow(
        this, *event,
        {m_keys, m_keyPost, [this] { return copySelection(); }, [this](const QString& id) { return indexOf(id) >= 0; },
         [this]() -> std::optional<QString> {
             const int first = firstPostOnScreen();
             return first < 0 ? std::nullopt : std::optional<QString>(m_cards[first].post.id);
         },
         [this, event] { PaintedColumn::keyPressEvent(event); }});
    switch (ask) {
    case RowKeys::Ask::previous: stepKeyPost(-1); break;
    case RowKeys::Ask::next: stepKeyPost(1); break;
    case RowKeys::Ask::open:
        if (m_actions.comments)
            m_actions.comments(m_keyPost);
        break;
    case RowKeys::Ask::menu: openKeyboardMenu(m_keyPost); break;
    case RowKeys::Ask::none: break;
    }
}

// Stops at both ends without wrapping. If the post has gone, its index is -1: a step forward lands
// on the first card, and a step back does nothing.
void FeedPostList::stepKeyPost(int step)
{
    const int next = indexOf(m_keyPost) + step;
    if (next < 0 || next >= int(m_cards.size()))
        return;
    m_keyPost = m_cards[next].post.id;
    // Scrolled before the focus is told, since accessibleRows() lists only cards on screen and the
    // new one has to be among them.
    ensureItemVisible(next, 8);
    PaintedListAccessible::tellFocus(this, m_keyPost);
    viewport()->update();
}

// Used by the keyboard and by showRowMenu(). popup() returns at once, so the choice arrives later
// in the connected handler, which holds the post's id and no index, card or layout.
void FeedPostList::openKeyboardMenu(const QString& postId)
{
    const int index = indexOf(postId);
    const FeedPostCardLayout* layout = layoutOf(postId);
    if (index < 0 || !layout)
        return;
    // Comes before the position is taken, because scrolling moves the card's rectangle.
    ensureItemVisible(index, 8);
    // Released from the unique_ptr because the menu outlives this function; from here on it
    // deletes itself when closed.
    QMenu* menu = keyboardMenu(postId).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Not run in a loop of its own: a screen reader's action opens it too.
    connect(menu, &QMenu::triggered, this, [this, postId](QAction* chosen) {
        // One connection serves the submenu too, as QMenu also emits triggered for the actions of
        // its submenus. A plain entry reads as 0, matches no case and goes on past the switch.
        switch (KeyAct(chosen->property(keyActProperty).toInt())) {
        case KeyAct::like:
            if (m_actions.like)
                m_actions.like(postId);
            return;
        case KeyAct::reaction: {
            const int value = chosen->data().toInt();
            if (m_actions.react && value >= 0 && value < int(FeedReactions::allCases.size()))
                m_actions.react(postId, FeedReactions::allCases[value]);
            return;
        }
        case KeyAct::author:
            if (m_actions.author)
                m_actions.author(postId);
            return;
        }
        // The validity is tested because saveMedia is 0, the number an action without data would
        // also give.
        if (m_actions.entry && chosen->data().isValid())
            m_actions.entry(postId, FeedCardEntry(chosen->data().toInt()));
    });
    // Under the card's author line, where its own menu button is.
    const QRectF card = itemRect(index);
    // Measured from the card's corner: 72 to the right, where the name starts, and 14 + 44 = 58
    // down, at the avatar's lower edge.
    const QPointF at = card.topLeft() + QPointF(layout->nameRect().left(), layout->avatarRect().bottom());
    menu->popup(viewport()->mapToGlobal(at.toPoint()));
}

namespace {
// accessibleRows() hands these ids out and pressPart() gets them back, so both must use the same
// constants.
const QString likePart = QStringLiteral("like");
const QString commentsPart = QStringLiteral("comments");
} // namespace

// Describes the cards on screen and leaves out the loading row. The rectangles are in the
// viewport's coordinates, so the parts are moved by the card's corner.
std::vector<PaintedListRow> FeedPostList::accessibleRows() const
{
    std::vector<PaintedListRow> rows;
    const auto [first, last] = visibleRange();
    const Date now = Date::now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (int i = std::max(0, first); i <= last && i < int(m_cards.size()); ++i) {
        const Post& post = m_cards[i].post;
        const FeedPostCardLayout* layout = layoutOf(post.id);
        if (!layout)
            continue;
        const QRectF card = itemRect(i);
        PaintedListRow row{post.id, card, layout->accessibleName(now, zone), m_keys && post.id == m_keyPost};
        // Its two buttons are controls of their own, as a pointer finds them.
        // Named as in a post's comments; the counts are the card's own words.
        PaintedListPart like{likePart, layout->likeRect().translated(card.topLeft()), FeedCardTexts::like};
        // The same two conditions pressPart() tests, so a button announced as enabled does
        // respond.
        like.enabled = !m_cards[i].likeInFlight && bool(m_actions.like);
        like.selected = post.isLiked();
        row.parts.push_back(std::move(like));
        row.parts.push_back({commentsPart, layout->commentsRect().translated(card.topLeft()), FeedTexts::comments});
        rows.push_back(std::move(row));
    }
    return rows;
}

// Checks the card afresh, since it may have changed or gone after the rows were read. An unknown
// part id does nothing.
void FeedPostList::pressPart(const QString& postId, const QString& partId)
{
    const int index = indexOf(postId);
    if (index < 0)
        return;
    if (partId == likePart && !m_cards[index].likeInFlight && m_actions.like)
        m_actions.like(postId);
    else if (partId == commentsPart && m_actions.comments)
        m_actions.comments(postId);
}

// Opens the comments, as the keyboard's open key does.
void FeedPostList::pressRow(const QString& postId)
{
    if (indexOf(postId) >= 0 && m_actions.comments)
        m_actions.comments(postId);
}

void FeedPostList::showRowMenu(const QString& postId)
{
    openKeyboardMenu(postId);
}

// Sets the timer for the earliest moment at which the age of any card changes, so the list does
// not repaint at a fixed beat. It runs after new cards and after each tick.
void FeedPostList::restartClock()
{
    const Date now = Date::now();
    std::optional<Date> next;
    for (const FeedPostCardInput& card : m_cards) {
        const std::optional<Date> at = FeedPresentation::nextTimeUpdate(card.post.createdAt, now, QTimeZone::systemTimeZone());
        if (at && (!next || *at < *next))
            next = at;
    }
    // No age will change any more, or there are no cards, so the timer rests until setCards() is
    // called again.
    if (!next) {
        m_clock.stop();
        return;
    }
    // The 50 ms let the timer fire just after the change and not just before it: 12.3 seconds
    // ahead gives 12350 ms. The result is kept between a second and an hour, so a moment already
    // past cannot make the timer spin, and one five hours off is simply worked out again after the
    // first hour.
    const qint64 ms = std::clamp<qint64>((next->microsecondsSinceEpoch - now.microsecondsSinceEpoch) / 1000 + 50, 1000,
                                         3600 * 1000);
    m_clock.start(int(ms));
}

} // namespace qelt
