/*
 * Lays out a channel's posts as cards in one painted, scrolling column and turns mouse, keyboard
 * and screen reader input into signals for its owner. setPosts() takes the list, relayout()
 * computes rectangles for the cards and their parts, and painting, hit tests and the accessible
 * rows read those same rectangles. They are in content coordinates, so a viewport point gains the
 * scroll offset before a test and a card loses it before it is shown. Text layouts are cached per
 * post across relayouts, while the cards are rebuilt each time, so a card pointer or reference
 * must not outlive a relayout. The selection and the keyboard's post are therefore kept by post
 * id.
 */
#include "Channels/ChannelPostsView.h"

#include "FeedParts/MacPostText.h"
#include "FeedParts/MacPublicImage.h"

#include "Channels/ChannelChatTimeline.h"
#include "Dates/HumanDate.h"
#include "Feed/FeedReaction.h"
#include "Feed/FeedTexts.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// paintEvent() picks between the two by m_loadingOlder; the accessible row keeps the first and is
// disabled instead.
const QString loadOlderText = QStringLiteral("Загрузить предыдущие");
const QString loadingOlderText = QStringLiteral("Загрузка…");

// Read from the theme at each call, so a changed font reaches the next layout and the next paint
// alike.
QFont bodyFont()
{
    return ViewTheme::current().styleFont(KitTextStyle::body);
}

QFont captionFont()
{
    return ViewTheme::current().styleFont(KitTextStyle::caption);
}

// One body line with 8 to spare; the text is centred vertically, so 4 fall above it and 4 below.
int rowHeight()
{
    return QFontMetrics(bodyFont()).height() + 8;
}

// The comment count's bubble, 16 at a text scale of 1: it grows with the count beside it.
int bubbleSide()
{
    // A scale of 1.25 gives 20. Layout and painting both call this, so the room reserved and the
    // bubble drawn agree.
    return int(std::lround(16 * ViewTheme::current().textScale()));
}

} // namespace

// The heart stands for no reaction of one's own, and also for a stored value
// feedReactionFromRawValue() does not know, so the label never loses its symbol. Without an own
// reaction and with a count of 3 it reads "♡ 3".
QString ChannelPostsView::reactionLabel(const Post& post)
{
    QString own = QStringLiteral("♡");
    if (post.myReaction) {
        if (const std::optional<FeedReaction> reaction = feedReactionFromRawValue(*post.myReaction))
            own = emoji(*reaction);
    }
    return own + u' ' + QString::number(post.reactionsCount);
}

ChannelPostsView::ChannelPostsView(PublicPictures* pictures, Resolver resolve, QWidget* parent)
    : QAbstractScrollArea(parent), m_pictures(new PublicPictureTiles(viewport(), pictures)),
      m_resolve(std::move(resolve))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over links and buttons.
    viewport()->setMouseTracking(true);
    // The cards are painted, not widgets, so a screen reader gets them through accessibleRows(),
    // pressRow(), showRowMenu() and pressPart().
    PaintedListAccessible::install(this, this);
    setAccessibleName(QStringLiteral("Публикации канала"));
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // A cached layout is matched by width and text only, so one made with the old fonts would
        // still be taken as good.
        m_layoutCache.clear();
        // Asked before relayout(), which moves the scroll range this answer depends on.
        const bool latest = atLatest();
        relayout();
        if (latest)
            scrollToLatest();
    });
}

bool ChannelPostsView::atLatest() const
{
    const QScrollBar* bar = verticalScrollBar();
    // Content that fits the viewport has a range of 0 to 0 and counts as being at the latest; an
    // empty list does not.
    return !m_cards.empty() && bar->value() >= bar->maximum();
}

ChannelPostsView::~ChannelPostsView() = default;

void ChannelPostsView::setSeeThrough(bool seeThrough)
{
    m_seeThrough = seeThrough;
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(!seeThrough);
    // This attribute promises Qt that paintEvent() covers every pixel. That holds only while it
    // fills the background, so the attribute goes off together with the fill; otherwise stale
    // pixels would stay between the cards.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, !seeThrough);
    viewport()->update();
}

// With keepPlace, a card is noted by its place on screen before the swap and put back after it, so
// that older posts added above do not push away what is being read. Without it the scroll value
// stays, as far as the new range allows.
void ChannelPostsView::setPosts(std::vector<Post> posts, bool canLoadOlder, bool keepPlace)
{
    std::optional<ChannelChatTimeline::Anchor> anchor;
    // Taken now, since relayout() sets a new range and the scroll bar may clamp its value to it.
    const int before = verticalScrollBar()->value();
    if (keepPlace && !m_cards.empty()) {
        std::vector<QString> ids;
        QHash<QString, QRectF> frames;
        for (const Card& card : m_cards) {
            ids.push_back(card.id);
            // The anchor is chosen among frames in viewport coordinates, hence the offset taken
            // off.
            frames.insert(card.id, QRectF(card.rect.translated(0, -before)));
        }
        anchor = ChannelChatTimeline::anchor(ids, frames, viewport()->height());
    }
    // A selection holds only while its post keeps its text.
    if (const std::optional<QString> selected = m_selection.rowId()) {
        // The selection holds positions within a text, so it would mark other words once the text
        // differs. Both lists are needed for the comparison, which is why this runs before m_posts
        // is replaced.
        const auto textOf = [&](const std::vector<Post>& list) -> std::optional<QString> {
            for (const Post& post : list)
                if (post.id == *selected)
                    return post.text;
            return std::nullopt;
        };
        const std::optional<QString> now = textOf(posts);
        if (!now || now != textOf(m_posts))
            m_selection.clear();
    }
    m_posts = std::move(posts);
    m_canLoadOlder = canLoadOlder;
    QSet<QString> shown;
    for (const Post& post : m_posts)
        shown.insert(post.id);
    // Layouts of posts no longer listed are dropped, or the cache would grow with each post ever
    // shown.
    for (auto it = m_layoutCache.begin(); it != m_layoutCache.end();) {
        if (!shown.contains(it.key()))
            it = m_layoutCache.erase(it);
        else
            ++it;
    }
    relayout();
    if (anchor) {
        // If the anchor's post is gone from the new list, the scroll bar stays where relayout()
        // left it.
        if (const std::optional<QRect> card = cardRect(anchor->id)) {
            // Measured from the old offset like anchor->y, so the difference of the two is how far
            // the post moved. With an offset of 60, a card at 100 stood at 40; when 300 of older
            // posts come in above, newY is 340.
            const double newY = card->top() - before;
            const double offset = ChannelChatTimeline::restoredOffset(before, anchor->y, newY, 0,
                                                                      verticalScrollBar()->maximum());
            verticalScrollBar()->setValue(int(std::lround(offset)));
        }
    }
    viewport()->update();
}

void ChannelPostsView::setLoadingOlder(bool loading)
{
    // Only the row's words and colour depend on this, never its size, so a repaint is enough.
    if (m_loadingOlder == loading)
        return;
    m_loadingOlder = loading;
    viewport()->update();
}

void ChannelPostsView::scrollToLatest()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// False when the post is not among the cards. The scroll bar clamps the value, so a post near
// either end of the list comes into view off centre.
bool ChannelPostsView::centreOn(const QString& postId)
{
    const std::optional<QRect> card = cardRect(postId);
    if (!card)
        return false;
    verticalScrollBar()->setValue(card->center().y() - viewport()->height() / 2);
    return true;
}

// The layout is shared between the cache and the card, so a card keeps its own alive even after
// the cache entry is replaced or erased.
std::shared_ptr<const MacPostText> ChannelPostsView::postText(const Post& post, int width)
{
    const auto cached = m_layoutCache.constFind(post.id);
    // An edited post keeps its id and a resized view keeps its text, so both width and text must
    // match. A miss overwrites the entry, leaving one layout per post.
    if (cached != m_layoutCache.constEnd() && (*cached)->width() == width && (*cached)->text() == post.text)
        return *cached;
    auto text = std::make_shared<const MacPostText>(post.text, width, MacPostText::Style{bodyFont(), 0});
    m_layoutCache.insert(post.id, text);
    return text;
}

// Stacks the cards from the top in the order of m_posts, with y as the top of the next card and cy
// as the running position inside the current one. Ends by fitting the scroll range to the result.
void ChannelPostsView::relayout()
{
    const int viewportWidth = viewport()->width();
    // The column is centred and at most kMaxColumn wide. It stops shrinking at 120; in a view
    // narrower than that, left stays at kPadding.
    const int column = std::max(120, std::min(kMaxColumn, viewportWidth - 2 * kPadding));
    const int left = std::max(kPadding, (viewportWidth - column) / 2);
    const int inner = column - 2 * kCardPadding;
    const QFontMetrics caption(captionFont());
    // The reaction, the count and the time share this row, so it must hold the taller of the two
    // fonts.
    const int bottomRow = std::max(rowHeight(), caption.height());
    int y = kPadding;
    // Cleared first, so that no rectangle of an earlier layout is left once there is nothing older
    // to load.
    m_loadOlder = {};
    if (m_canLoadOlder) {
        m_loadOlder = QRect(left, y, column, kLoadOlderHeight);
        y += kLoadOlderHeight + kSpacing;
    }
    m_cards.clear();
    m_cards.reserve(m_posts.size());
    // One moment and one zone for the whole pass, so that the stamps of all cards are reckoned
    // alike.
    const Date now = Date::now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QFontMetrics body(bodyFont());
    for (const Post& post : m_posts) {
        Card card;
        card.id = post.id;
        card.text = postText(post, inner);
        // Rounded up, so that a fractional last line is not cut.
        const int textHeight = int(std::ceil(card.text->height()));
        int cy = y + kCardPadding;
        // A post without text still keeps the height of one body line.
        card.textRect = QRect(left + kCardPadding, cy, inner, std::max(textHeight, body.height()));
        // QRect::bottom() is the last row inside the rectangle: a top of 20 and a height of 30
        // give 49, so the 1 leads to the first free row, 50.
        cy = card.textRect.bottom() + 1 + kInner;
        for (const ChannelMedia& item : post.channelMedia()) {
            // Without a resolver, or when it gives no address, the item gets no tile and takes up
            // no space.
            const std::optional<QUrl> url = m_resolve ? m_resolve(item.url) : std::nullopt;
            if (!url)
                continue;
            const bool video = item.kind == QLatin1String("video");
            const int height = video ? kVideoHeight : kImageHeight;
            card.tiles.push_back({QRect(left + kCardPadding, cy, inner, height), *url, video});
            cy += height + kInner;
        }
        card.reactionText = reactionLabel(post);
        card.commentsText = QString::number(post.commentsCount);
        card.timeText = HumanDate::chatListStamp(post.createdAt, now, zone);
        // The label is centred, so the 20 leave 10 on either side.
        const int reactionWidth = body.horizontalAdvance(card.reactionText) + 20;
        // Reserves what paintEvent() uses: 8 before the bubble, 4 between bubble and count, and 12
        // after the count. Change the numbers in both places together.
        const int commentsWidth = body.horizontalAdvance(card.commentsText) + 24 + bubbleSide();
        card.reaction = QRect(left + kCardPadding, cy, reactionWidth, bottomRow);
        // right() is the last column inside the reaction, so 9 leaves a gap of 8.
        card.comments = QRect(card.reaction.right() + 9, cy, commentsWidth, bottomRow);
        const int timeWidth = caption.horizontalAdvance(card.timeText);
        // Placed by its own width from the right, so it ends at the card's inner edge whatever the
        // stamp's length.
        card.time = QRect(left + column - kCardPadding - timeWidth, cy, timeWidth, bottomRow);
        cy += bottomRow + kCardPadding;
        card.rect = QRect(left, y, column, cy - y);
        y = cy + kSpacing;
        m_cards.push_back(std::move(card));
    }
    // The 1-point "latest" anchor, then the padding.
    m_contentHeight = y - kSpacing + 1 + kPadding;
    // The height above takes off the spacing added after the last card, as nothing follows it.
    updateScrollRange();
}

void ChannelPostsView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    // Content of 1000 in a viewport of 600 scrolls from 0 to 400; content that fits gives 0, where
    // the subtraction alone would go negative.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

void ChannelPostsView::resizeEvent(QResizeEvent* event)
{
    // The latest post stays in view as the cards grow taller or shorter with the width.
    const bool latest = atLatest();
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    if (latest)
        scrollToLatest();
}

// In content coordinates, as are the rectangles of the next getters; empty for a post that has no
// card.
std::optional<QRect> ChannelPostsView::cardRect(const QString& postId) const
{
    for (const Card& card : m_cards) {
        if (card.id == postId)
            return card.rect;
    }
    return std::nullopt;
}

std::optional<QRect> ChannelPostsView::reactionRect(const QString& postId) const
{
    for (const Card& card : m_cards) {
        if (card.id == postId)
            return card.reaction;
    }
    return std::nullopt;
}

std::optional<QRect> ChannelPostsView::commentsRect(const QString& postId) const
{
    for (const Card& card : m_cards) {
        if (card.id == postId)
            return card.comments;
    }
    return std::nullopt;
}

// An unknown post and a post without tiles both give an empty list.
std::vector<QRect> ChannelPostsView::tileRects(const QString& postId) const
{
    std::vector<QRect> rects;
    for (const Card& card : m_cards) {
        if (card.id == postId) {
            for (const Tile& tile : card.tiles)
                rects.push_back(tile.rect);
        }
    }
    return rects;
}

// In the order of the post's media, leaving out photos and items whose address did not resolve, as
// those have no tile.
std::vector<QUrl> ChannelPostsView::videos(const QString& postId) const
{
    std::vector<QUrl> urls;
    if (const int index = indexOfCard(postId); index >= 0)
        for (const Tile& tile : m_cards[std::size_t(index)].tiles)
            if (tile.video)
                urls.push_back(tile.url);
    return urls;
}

std::optional<QRect> ChannelPostsView::loadOlderRect() const
{
    // Tells "nothing older" apart from an empty rectangle.
    if (!m_canLoadOlder)
        return std::nullopt;
    return m_loadOlder;
}

// The pointer leads into m_cards and holds until the next relayout(). A point in the gaps or
// beside the column gives null.
const ChannelPostsView::Card* ChannelPostsView::cardAt(QPoint content) const
{
    for (const Card& card : m_cards) {
        if (card.rect.contains(content))
            return &card;
    }
    return nullptr;
}

std::optional<QString> ChannelPostsView::postAt(QPoint viewportPoint) const
{
    const Card* card = cardAt(viewportPoint + QPoint(0, verticalScrollBar()->value()));
    if (!card)
        return std::nullopt;
    return card->id;
}

std::optional<QUrl> ChannelPostsView::linkAt(const Card& card, QPoint content) const
{
    if (!card.textRect.contains(content))
        return std::nullopt;
    // The text layout counts from its own top left corner, so the point is moved there first.
    return card.text->linkAt(QPointF(content - card.textRect.topLeft()));
}

void ChannelPostsView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    // A see-through view leaves the viewport unfilled, so whatever lies behind shows between the
    // cards.
    if (!m_seeThrough)
        painter.fillRect(viewport()->rect(), colors.background);
    const int offset = verticalScrollBar()->value();
    // From here on everything is drawn in content coordinates, and visible is the viewport's
    // rectangle in the same terms.
    painter.translate(0, -offset);
    const QRect visible = viewport()->rect().translated(0, offset);

    if (m_canLoadOlder && m_loadOlder.intersects(visible)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colors.surface, 0.85));
        painter.drawRoundedRect(m_loadOlder, 10, 10);
        painter.setPen(m_loadingOlder ? colors.textSecondary : colors.primary);
        painter.setFont(bodyFont());
        painter.drawText(m_loadOlder, Qt::AlignCenter, m_loadingOlder ? loadingOlderText : loadOlderText);
    }
    // A picture that failed is asked again when its tile comes back on screen.
    QSet<QUrl> onScreen;
    for (const Card& card : m_cards)
        if (card.rect.intersects(visible))
            for (const Tile& tile : card.tiles)
                if (!tile.video && tile.rect.intersects(visible))
                    onScreen.insert(tile.url);
    // Gathered over all cards and handed over before the first tile is painted, so the tiles know
    // the full set and not one card's share. Video tiles stay out, as they show no picture.
    m_pictures->setOnScreen(onScreen);
    for (const Card& card : m_cards) {
        // Cards out of view are skipped here and in the pass above, so a long list costs little to
        // paint.
        if (!card.rect.intersects(visible))
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.card);
        painter.drawRoundedRect(card.rect, 16, 16);
        card.text->paint(painter, card.textRect.topLeft(), colors, colors.text, kitColor(colors.palette.systemTint()),
                         m_selection.range(card.id));
        for (const Tile& tile : card.tiles) {
            if (!tile.rect.intersects(visible))
                continue;
            // The clip set for a photo must end with its tile, or the tiles and labels after it
            // would be cut to its shape.
            painter.save();
            if (tile.video) {
                painter.fillRect(tile.rect, QColor(0, 0, 0, 38));
                // The symbol at the large-title text size: the font's points are 3/4 of the
                // design's logical pixels, in which the icons are sized.
                const double side = KitIcons::boxFor(
                    ViewTheme::current().styleFont(KitTextStyle::largeTitle).pointSizeF() * 4 / 3);
                const QRectF box(tile.rect.center().x() - side / 2, tile.rect.center().y() - side / 2, side, side);
                // In the text's colour: white vanished on the light theme's grey.
                KitIcons::paint(painter, QStringLiteral("play.circle.fill"), box, colors.text);
            } else {
                // Only a photo is rounded; a video's tile is its plain shade.
                QPainterPath clip;
                clip.addRoundedRect(tile.rect, 14, 14);
                painter.setClipPath(clip);
                m_pictures->paint(painter, QRectF(tile.rect), tile.url);
            }
            painter.restore();
        }
        // Set for each card anew, since the previous card ended with the caption font.
        painter.setFont(bodyFont());
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.hover);
        // Half the height as the radius makes the ends full half circles.
        painter.drawRoundedRect(card.reaction, card.reaction.height() / 2.0, card.reaction.height() / 2.0);
        painter.drawRoundedRect(card.comments, card.comments.height() / 2.0, card.comments.height() / 2.0);
        painter.setPen(colors.text);
        painter.drawText(card.reaction, Qt::AlignCenter, card.reactionText);
        const int side = bubbleSide();
        const QRect bubble(card.comments.left() + 8, card.comments.top() + (card.comments.height() - side) / 2, side,
                           side);
        KitIcons::paint(painter, QStringLiteral("bubble.left"), bubble, colors.text);
        // The count starts 4 after the bubble, which spans 8 to 8 + side; the width reserved in
        // relayout() leaves it 6 to spare.
        painter.drawText(card.comments.adjusted(12 + side, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         card.commentsText);
        painter.setFont(captionFont());
        painter.setPen(colors.textSecondary);
        painter.drawText(card.time, Qt::AlignVCenter | Qt::AlignRight, card.timeText);
        // The ring needs both the keyboard in use and the focus here, so a click or a move to
        // another widget hides it.
        if (m_keys && hasFocus() && card.id == m_keyPost)
            RowKeys::paintFocus(painter, QRectF(card.rect), 16);
    }
}

// A press only starts or clears a selection; what was clicked is acted on at the release, once it
// is known whether text was selected.
void ChannelPostsView::mousePressEvent(QMouseEvent* event)
{
    // The mouse takes over from the keyboard, so the ring goes. m_keyPost stays for when the keys
    // are used again.
    if (m_keys) {
        m_keys = false;
        viewport()->update();
    }
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint content = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    const Card* card = cardAt(content);
    const std::optional<int> at = card ? card->text->cursorAt(QPointF(content - card->textRect.topLeft()))
                                       : std::nullopt;
    if (at) {
        m_selection.start(card->id, *at, event->position());
        viewport()->update();
    } else if (m_selection.clear()) {
        viewport()->update();
    }
}

// Selects the word under the pointer. With a word selected, the release that follows counts as no
// click, so a link in it does not open.
void ChannelPostsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const QPoint content = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    const Card* card = cardAt(content);
    if (!card)
        return;
    if (const std::optional<int> at = card->text->cursorAt(QPointF(content - card->textRect.topLeft()))) {
        // The position comes from the text as laid out, so the word is sought in shownText() and
        // not in the post's raw text.
        m_selection.selectWord(card->id, card->text->shownText(), *at);
        viewport()->update();
    }
}

// RowKeys turns the key into an ask, with callbacks for copying, for checking that a row exists,
// for the row to start on and for keys the list does not use. Only the resulting ask is carried
// out here.
void ChannelPostsView::keyPressEvent(QKeyEvent* event)
{
    // The keys start on the last post whose top shows, where the newest are.
    const RowKeys::Ask ask = RowKeys::startOnRow(
        this, *event,
        {m_keys, m_keyPost, [this] { return copySelection(); },
         [this](const QString& id) { return indexOfCard(id) >= 0; },
         [this]() -> std::optional<QString> {
             const int last = lastCardOnScreen();
             return last < 0 ? std::nullopt : std::optional<QString>(m_cards[std::size_t(last)].id);
         },
         [this, event] { QAbstractScrollArea::keyPressEvent(event); }});
    switch (ask) {
    case RowKeys::Ask::previous: stepKeyPost(-1); break;
    case RowKeys::Ask::next: stepKeyPost(1); break;
    // Opening a post from the keyboard means its comments, the same signal as a click on the
    // count.
    case RowKeys::Ask::open: Q_EMIT commentsRequested(m_keyPost); break;
    case RowKeys::Ask::menu:
        if (const std::optional<QRect> card = cardRect(m_keyPost)) {
            // Under the card's first line, scrolled into view.
            const int top = verticalScrollBar()->value();
            // With an offset of 100 and a height of 600, a card whose top is at 670 lies past 660:
            // too little of it shows to hang a menu on, so the view scrolls to 662.
            if (card->top() < top || card->top() > top + viewport()->height() - 40)
                verticalScrollBar()->setValue(card->top() - 8);
            // Worked out after the scroll, as the place in the viewport depends on the offset.
            const QPoint at = toViewport(card->topLeft() + QPoint(kCardPadding, kCardPadding + rowHeight()));
            Q_EMIT keyboardMenuRequested(m_keyPost, viewport()->mapToGlobal(at));
        }
        break;
    case RowKeys::Ask::none: break;
    }
}

// Empty while the keyboard is not in use, and also once the post has left the list, since
// m_keyPost itself is not cleared then.
std::optional<QString> ChannelPostsView::keyPost() const
{
    if (!m_keys || indexOfCard(m_keyPost) < 0)
        return std::nullopt;
    return m_keyPost;
}

int ChannelPostsView::indexOfCard(const QString& id) const
{
    for (std::size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].id == id)
            return int(i);
    return -1;
}

// Walks from the end and takes the first card whose top edge is in view. If there is none, it
// falls back to the last card that shows at all, such as a post taller than the view whose top is
// scrolled away: at an offset of 1000 and a height of 600, one spanning 900 to 1700. Gives -1 when
// no card is in view.
int ChannelPostsView::lastCardOnScreen() const
{
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int shown = -1;
    for (std::size_t i = m_cards.size(); i-- > 0;) {
        const QRect& rect = m_cards[i].rect;
        if (rect.top() >= top && rect.top() < bottom)
            return int(i);
        if (shown < 0 && rect.top() < bottom && rect.bottom() >= top)
            shown = int(i);
    }
    return shown;
}

void ChannelPostsView::stepKeyPost(int step)
{
    // A post that is gone counts as -1, so a step forward lands on the first card and a step back
    // is treated as going above it.
    const int next = indexOfCard(m_keyPost) + step;
    if (next < 0) {
        // Above the first post loaded: the older ones.
        verticalScrollBar()->setValue(0);
        // Holding the key down must not ask for the same page again while one is on its way.
        if (m_canLoadOlder && !m_loadingOlder)
            Q_EMIT loadOlderRequested();
        return;
    }
    if (next >= int(m_cards.size()))
        return;
    m_keyPost = m_cards[std::size_t(next)].id;
    const QRect& card = m_cards[std::size_t(next)].rect;
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    constexpr int margin = 8;
    // A card above the view, or too tall for it, is aligned by its top so that reading starts at
    // its beginning; one below is moved up just far enough. With a height of 600, a bottom at 1000
    // scrolls to 409: the view then ends at 1008, 8 past the card.
    if (card.top() < top + margin || card.height() + 2 * margin > height)
        verticalScrollBar()->setValue(card.top() - margin);
    else if (card.bottom() > top + height - margin)
        verticalScrollBar()->setValue(card.bottom() - height + margin + 1);
    // Told after the scroll, because accessibleRows() lists only rows in view and the new one must
    // be among them.
    PaintedListAccessible::tellFocus(this, m_keyPost);
    viewport()->update();
}

// Focus that comes by keyboard turns the key mode on; focus by other means leaves the mode as it
// was.
void ChannelPostsView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (RowKeys::byKeyboard(event->reason()))
        m_keys = true;
    // The one chosen before while it still shows; the last on screen otherwise, where the
    // newest posts are.
    if (m_keys) {
        const int kept = indexOfCard(m_keyPost);
        const int top = verticalScrollBar()->value();
        // Any visible part is enough to keep the earlier choice, so coming back to the list does
        // not move the reader.
        const bool shows = kept >= 0 && m_cards[std::size_t(kept)].rect.bottom() >= top
            && m_cards[std::size_t(kept)].rect.top() < top + viewport()->height();
        if (!shows) {
            const int last = lastCardOnScreen();
            // With no card in view the key post becomes empty, and no focus is told.
            m_keyPost = last < 0 ? QString() : m_cards[std::size_t(last)].id;
        }
        if (!m_keyPost.isEmpty())
            PaintedListAccessible::tellFocus(this, m_keyPost);
    }
    viewport()->update();
}

void ChannelPostsView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Takes the ring away, which is drawn only with focus; the key mode and the chosen post stay
    // for the return.
    viewport()->update();
}

// Taken from the text as laid out, which the selection's positions refer to. Empty when nothing is
// selected or the post has no card.
QString ChannelPostsView::selectedText() const
{
    if (const std::optional<QString> id = m_selection.rowId())
        for (const Card& card : m_cards)
            if (card.id == *id)
                return m_selection.selectedText(card.text->shownText());
    return {};
}

// False tells the caller that there was nothing to copy; the clipboard then keeps what it had.
bool ChannelPostsView::copySelection()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void ChannelPostsView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint content = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    // A drag stays with the post it began in. The nearest position is used, so the selection keeps
    // following the pointer after it leaves the text.
    if (m_selection.isDragging() && (event->buttons() & Qt::LeftButton)) {
        for (const Card& card : m_cards)
            if (card.id == m_selection.rowId()
                && m_selection.drag(card.text->cursorNear(QPointF(content - card.textRect.topLeft())),
                                    event->position()))
                viewport()->update();
        // The cursor's shape is left alone for the length of a drag.
        return;
    }
    // The hand covers the areas mouseReleaseEvent() acts on. A photo is not among them, as a click
    // on it does nothing.
    bool pointing = m_canLoadOlder && m_loadOlder.contains(content);
    if (const Card* card = cardAt(content)) {
        pointing = pointing || card->reaction.contains(content) || card->comments.contains(content)
            || linkAt(*card, content).has_value();
        for (const Tile& tile : card->tiles)
            pointing = pointing || (tile.video && tile.rect.contains(content));
    }
    viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ChannelPostsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // Ends the drag before the selection is looked at, so that a later move no longer extends it.
    m_selection.release();
    // A press that selected text is no click.
    if (!m_selection.isEmpty())
        return;
    const QPoint content = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    if (m_canLoadOlder && m_loadOlder.contains(content)) {
        // While a page is loading the click is still taken, but nothing is asked a second time.
        if (!m_loadingOlder)
            Q_EMIT loadOlderRequested();
        return;
    }
    const Card* card = cardAt(content);
    if (!card)
        return;
    // A copy, because a slot that calls setPosts() rebuilds m_cards and leaves the card pointer
    // dangling.
    const QString id = card->id;
    if (card->reaction.contains(content)) {
        // The menu is to open from the lower left corner of the reaction, not from where the
        // pointer happened to be.
        Q_EMIT reactionMenuRequested(id, viewport()->mapToGlobal(toViewport(card->reaction.bottomLeft())));
        return;
    }
    if (card->comments.contains(content)) {
        Q_EMIT commentsRequested(id);
        return;
    }
    for (const Tile& tile : card->tiles) {
        if (tile.video && tile.rect.contains(content)) {
            Q_EMIT videoRequested(tile.url);
            return;
        }
    }
    if (const std::optional<QUrl> link = linkAt(*card, content))
        Q_EMIT linkActivated(*link);
}

void ChannelPostsView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key comes as a menu asked at the view's middle: it is the keyboard's post the
    // menu is for, as with Shift+F10.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Handed on as a key press, so the choice of post, the scrolling and the menu's place are
        // those of keyPressEvent().
        QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, event->modifiers());
        keyPressEvent(&menuKey);
        return;
    }
    // A click between the cards or on the row for older posts has no post and opens no menu.
    if (const std::optional<QString> id = postAt(event->pos()))
        Q_EMIT contextMenuRequested(*id, event->globalPos());
}

namespace {
// Ids by which the accessible rows and parts are found again. Those ending in a colon are followed
// by an index, so "link:1" is the second link card; "text-link:" does not begin with "link:", so
// the prefixes cannot be confused.
const QString olderRow = QStringLiteral("older");
const QString reactionPart = QStringLiteral("reaction");
const QString commentsPart = QStringLiteral("comments");
const QString tilePart = QStringLiteral("video:");
const QString linkPart = QStringLiteral("link:");
const QString sourcePart = QStringLiteral("source:");
const QString textLinkPart = QStringLiteral("text-link:");
const QString untitledPost = QStringLiteral("Публикация");
const QString reactionsText = QStringLiteral("Реакции");
const QString videoText = QStringLiteral("Видео");
} // namespace

// Describes what is on screen at this moment, in viewport coordinates: cards scrolled out of view
// are left out. The ids given here come back through pressRow(), showRowMenu() and pressPart().
std::vector<PaintedListRow> ChannelPostsView::accessibleRows() const
{
    std::vector<PaintedListRow> rows;
    const int offset = verticalScrollBar()->value();
    const QRect shown = viewport()->rect();
    if (m_canLoadOlder && m_loadOlder.translated(0, -offset).intersects(shown)) {
        PaintedListRow older{olderRow, m_loadOlder.translated(0, -offset), loadOlderText};
        older.role = QAccessible::Button;
        // While a page loads the row stays listed but cannot be pressed, matching what pressRow()
        // accepts.
        older.enabled = !m_loadingOlder;
        older.hasMenu = false;
        rows.push_back(std::move(older));
    }
    for (const Card& card : m_cards) {
        const QRect rect = card.rect.translated(0, -offset);
        if (!rect.intersects(shown))
            continue;
        // Line breaks and runs of spaces are folded, giving a name in one line; a post without
        // text is named by the general word.
        const QString text = card.text->shownText().simplified();
        PaintedListRow row{card.id, rect, (text.isEmpty() ? untitledPost : text) + QStringLiteral(", ") + card.timeText};
        row.focused = m_keys && card.id == m_keyPost;
        // The card as a whole has no action of its own, and pressRow() ignores it; the parts below
        // carry the actions.
        row.pressable = false;
        row.parts.push_back({reactionPart, card.reaction.translated(0, -offset),
                             reactionsText + QStringLiteral(": ") + card.reactionText});
        row.parts.push_back({commentsPart, card.comments.translated(0, -offset),
                             FeedTexts::comments + QStringLiteral(": ") + card.commentsText});
        // The text's own web links, its link cards and source rows, as links.
        const QPointF origin = card.textRect.translated(0, -offset).topLeft();
        // The rectangles of links, cards and sources count from the text's corner, so each is
        // moved by origin.
        const std::vector<MacPostText::BodyLink> inText = card.text->bodyLinks();
        for (std::size_t i = 0; i < inText.size(); ++i)
            row.parts.push_back({textLinkPart + QString::number(i), inText[i].rect.translated(origin), inText[i].text,
                                 QAccessible::Link});
        for (std::size_t i = 0; i < card.text->linkCards().size(); ++i) {
            const MacPostText::LinkCard& link = card.text->linkCards()[i];
            row.parts.push_back({linkPart + QString::number(i), link.rect.translated(origin), link.title,
                                 QAccessible::Link, true, false, link.subtitle});
        }
        for (std::size_t i = 0; i < card.text->sourceRows().size(); ++i) {
            const MacPostText::SourceRow& source = card.text->sourceRows()[i];
            row.parts.push_back({sourcePart + QString::number(i), source.rect.translated(origin), source.toolTip,
                                 QAccessible::Link});
        }
        // The index runs over all tiles, photos included, so a photo followed by a video gives
        // "video:1". pressPart() looks it up in the same list.
        for (std::size_t i = 0; i < card.tiles.size(); ++i)
            if (card.tiles[i].video)
                row.parts.push_back({tilePart + QString::number(i), card.tiles[i].rect.translated(0, -offset),
                                     videoText});
        rows.push_back(std::move(row));
    }
    return rows;
}

void ChannelPostsView::pressRow(const QString& id)
{
    // Checked again, since the state may have changed after the row was listed.
    if (id == olderRow && m_canLoadOlder && !m_loadingOlder)
        Q_EMIT loadOlderRequested();
}

void ChannelPostsView::showRowMenu(const QString& id)
{
    // The row for older posts has no card, so its id asks for no menu.
    if (const std::optional<QRect> card = cardRect(id))
        Q_EMIT contextMenuRequested(id, viewport()->mapToGlobal(toViewport(card->center())));
}

// Sends the same signals as a click on the part. Each index is checked against the current list,
// because the post may have changed since its parts were listed.
void ChannelPostsView::pressPart(const QString& rowId, const QString& partId)
{
    for (const Card& card : m_cards) {
        if (card.id != rowId)
            continue;
        if (partId == reactionPart)
            Q_EMIT reactionMenuRequested(rowId, viewport()->mapToGlobal(toViewport(card.reaction.bottomLeft())));
        else if (partId == commentsPart)
            Q_EMIT commentsRequested(rowId);
        else if (partId.startsWith(textLinkPart)) {
            const std::size_t i = partId.mid(textLinkPart.size()).toULongLong();
            const std::vector<MacPostText::BodyLink> inText = card.text->bodyLinks();
            if (i < inText.size())
                Q_EMIT linkActivated(inText[i].url);
        } else if (partId.startsWith(linkPart)) {
            const std::size_t i = partId.mid(linkPart.size()).toULongLong();
            if (i < card.text->linkCards().size())
                Q_EMIT linkActivated(card.text->linkCards()[i].url);
        } else if (partId.startsWith(sourcePart)) {
            const std::size_t i = partId.mid(sourcePart.size()).toULongLong();
            if (i < card.text->sourceRows().size())
                Q_EMIT linkActivated(card.text->sourceRows()[i].url);
        } else if (partId.startsWith(tilePart)) {
            const std::size_t i = partId.mid(tilePart.size()).toULongLong();
            // Must still be a video: the tile at this index may have become a photo in the
            // meantime.
            if (i < card.tiles.size() && card.tiles[i].video)
                Q_EMIT videoRequested(card.tiles[i].url);
        }
        // Leaves the loop right after the signal, as a slot may have rebuilt m_cards while it ran.
        return;
    }
}

// Tool tips are answered here because they belong to places inside painted text, not to a widget
// that could hold one.
bool ChannelPostsView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint content = help->pos() + QPoint(0, verticalScrollBar()->value());
        const Card* card = cardAt(content);
        const QString tip = card && card->textRect.contains(content)
            ? card->text->toolTipAt(QPointF(content - card->textRect.topLeft()))
            : QString();
        // Moving on to a place without a tip also takes away the one still showing.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace qelt
