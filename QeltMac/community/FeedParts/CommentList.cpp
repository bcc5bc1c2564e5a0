#include "FeedParts/CommentList.h"

#include "ChatInfo/ChatLinks.h"
#include "Feed/FeedTexts.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/LinkifiedText.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtCore/QTimeZone>
#include <QtCore/QVariantAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

namespace qelt {

namespace {

QFont styled(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    return ViewTheme::current().styleFont(style, weight);
}

constexpr double postGap = 8 + 1 + 8;

} // namespace

QString title(CommentEntry entry)
{
    switch (entry) {
    case CommentEntry::copy:
        return QStringLiteral("Скопировать");
    case CommentEntry::reply:
        return CommentRowTexts::reply;
    case CommentEntry::select:
        return QStringLiteral("Выбрать");
    case CommentEntry::forward:
        return QStringLiteral("Переслать");
    case CommentEntry::copyLink:
        return QStringLiteral("Скопировать ссылку");
    case CommentEntry::delete_:
        return FeedTexts::deleteMenuTitle;
    case CommentEntry::report:
        return FeedCardTexts::report;
    }
    return {};
}

std::vector<CommentEntry> commentEntries(const CommentEntryFacts& facts)
{
    std::vector<CommentEntry> entries{CommentEntry::copy, CommentEntry::reply, CommentEntry::select,
                                      CommentEntry::forward};
    if (facts.hasLink)
        entries.push_back(CommentEntry::copyLink);
    if (facts.canDelete)
        entries.push_back(CommentEntry::delete_);
    if (facts.mayReport)
        entries.push_back(CommentEntry::report);
    return entries;
}

QString reactionChipText(const FeedComment& comment)
{
    const std::optional<FeedReaction> mine =
        comment.myReaction ? feedReactionFromRawValue(*comment.myReaction) : std::nullopt;
    return (mine ? emoji(*mine) : QStringLiteral("♡")) + u' ' + FeedPresentation::compactCount(comment.reactionsCount);
}

namespace {

QStaticText laidText(const QString& text, const QFont& font)
{
    QStaticText out(text);
    out.setTextFormat(Qt::PlainText);
    out.prepare(QTransform(), font);
    return out;
}

// «Ответить» reads the same on every row: laid out once per font and shared.
QStaticText replyCaption(const QFont& font)
{
    thread_local std::optional<std::pair<QFont, QStaticText>> laid;
    if (!laid || laid->first != font)
        laid.emplace(font, laidText(CommentRowTexts::reply, font));
    return laid->second;
}

// A static text drawn centred (or left-aligned) and vertically centred in `box`.
void drawLaid(QPainter& painter, const QRectF& box, const QStaticText& text, bool centred)
{
    const QSizeF size = text.size();
    const double x = centred ? box.left() + (box.width() - size.width()) / 2 : box.left();
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), text);
}

} // namespace

CommentRowLayout::CommentRowLayout(Input input, double width) : m_input(std::move(input)), m_width(width)
{
    m_bodyFont = styled(KitTextStyle::body);
    double x = 0;
    if (m_input.selectionMode) {
        // The check is set in no font of its own: body text's size, at the text scale.
        const double side = KitIcons::boxForFont(m_bodyFont);
        m_check = QRectF(0, 10, side, side);
        x = side + 8;
    }
    m_avatar = QRectF(x, padY, avatarSide, avatarSide);
    const double cx = x + avatarSide + 10;
    const double cw = std::max(1.0, width - cx);
    double y = padY;
    m_nameFont = styled(KitTextStyle::subheadline, QFont::DemiBold);
    m_captionFont = styled(KitTextStyle::caption);
    m_quoteNameFont = styled(KitTextStyle::caption, QFont::Bold);
    const QFontMetricsF name(m_nameFont);
    // A long name wraps: nothing of it is cut.
    const QStringList nameLines = WrappedLines::of(m_input.comment.author.name(), m_nameFont, cw, 0).lines;
    for (const QString& line : nameLines)
        m_nameLines.push_back(laidText(line, m_nameFont));
    m_name = QRectF(cx, y, cw, name.height() * double(std::max<qsizetype>(1, nameLines.size())));
    y += m_name.height();
    if (m_input.quote) {
        y += 3;
        const QFont& caption = m_captionFont;
        const QFontMetricsF quoteName(m_quoteNameFont);
        // The quoted author's name wraps whole; the quoted text takes two lines at most.
        m_quoteNameLines = WrappedLines::of(m_input.quote->authorName, m_quoteNameFont, cw - 14, 0).lines;
        m_quoteLines = WrappedLines::of(m_input.quote->text, caption, cw - 14, 2).lines;
        const double h = 7 + quoteName.height() * double(std::max<qsizetype>(1, m_quoteNameLines.size())) + 2
            + QFontMetricsF(caption).height() * m_quoteLines.size() + 7;
        m_quote = QRectF(cx, y, cw, h);
        y += h;
    }
    if (!m_input.comment.text.isEmpty()) {
        y += 3;
        m_text = layoutFeedText(m_input.comment.text, m_bodyFont, cw, 0);
        m_links = LinkifiedText::shownLinks(m_input.comment.text, ChatLinks::find(m_input.comment.text));
        const QTextLine last = m_text->lineAt(m_text->lineCount() - 1);
        const double h = m_text->lineCount() ? last.y() + last.height() : 0;
        m_textRect = QRectF(cx, y, cw, h);
        y += h;
    }
    y += 3;
    const QFont caption = styled(KitTextStyle::caption);
    const QFontMetricsF captionMetrics(caption);
    const double footer = std::max(captionMetrics.height() + 6, 22.0);
    m_footer = QRectF(cx, y, cw, footer);
    const double age =
        captionMetrics.horizontalAdvance(FeedPresentation::relativeTime(m_input.comment.createdAt, Date::now(),
                                                                        QTimeZone::systemTimeZone()));
    m_reply = QRectF(cx + age + 8, y, captionMetrics.horizontalAdvance(CommentRowTexts::reply) + 8, footer);
    m_replyText = replyCaption(m_captionFont);
    const QString chipText = reactionChipText(m_input.comment);
    m_chipText = laidText(chipText, m_bodyFont);
    const double chip = QFontMetricsF(m_bodyFont).horizontalAdvance(chipText) + 14;
    m_reactions = QRectF(cx + cw - chip, y, chip, footer);
    y += footer;
    m_height = std::max(y, padY + avatarSide) + padY;
}

std::pair<CommentRowLayout::Part, QUrl> CommentRowLayout::hit(QPointF point) const
{
    if (!m_check.isNull() && m_check.adjusted(-4, -4, 4, 4).contains(point))
        return {Part::check, {}};
    if (m_reply.contains(point))
        return {Part::reply, {}};
    if (m_reactions.contains(point))
        return {Part::reactions, {}};
    if (m_text && m_textRect.contains(point)) {
        if (const std::optional<QUrl> url = feedTextLinkAt(*m_text, m_links, point - m_textRect.topLeft()))
            return {Part::link, *url};
    }
    if (point.x() >= m_avatar.left() && point.y() >= 0 && point.y() <= m_height)
        return {Part::body, {}};
    return {Part::none, {}};
}

void CommentRowLayout::paint(QPainter& painter, QPointF origin, const KitColors& colors,
                             const FeedPostCardLayout::ImageFor& image, Date now) const
{
    painter.save();
    painter.translate(origin);
    if (m_input.highlighted)
        painter.fillRect(QRectF(0, 0, m_width, m_height), withOpacity(colors.primary, 0.15));
    // A plain button's symbol: the text colour, picked or not; only its shape tells.
    if (!m_check.isNull())
        KitIcons::paint(painter, m_input.selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                        m_check, colors.text);
    const FeedComment& comment = m_input.comment;
    const std::optional<QUrl> photo = UserAvatar::photoURL(comment.author.avatarUrl);
    if (photo && image) {
        paintFeedAvatar(painter, m_avatar, comment.author, colors, image);
    } else {
        // The disc and initials cost a few contrast searches and a shaped text: once.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        if (m_disc.isNull() || m_disc.devicePixelRatio() != dpr || m_discColors != colors) {
            m_disc = QImage(QSize(int(std::ceil(m_avatar.width() * dpr)), int(std::ceil(m_avatar.height() * dpr))),
                            QImage::Format_ARGB32_Premultiplied);
            m_disc.setDevicePixelRatio(dpr);
            m_disc.fill(Qt::transparent);
            QPainter disc(&m_disc);
            disc.setRenderHint(QPainter::Antialiasing);
            paintFeedAvatar(disc, QRectF(QPointF(0, 0), m_avatar.size()), comment.author, colors, {});
            disc.end();
            m_discColors = colors;
        }
        painter.drawImage(m_avatar.topLeft(), m_disc);
    }
    painter.setFont(m_nameFont);
    painter.setPen(colors.text);
    const double nameLine = QFontMetricsF(m_nameFont).height();
    for (size_t i = 0; i < m_nameLines.size(); ++i)
        drawLaid(painter, QRectF(m_name.left(), m_name.top() + nameLine * double(i), m_name.width(), nameLine),
                 m_nameLines[i], false);
    if (m_input.quote) {
        QPainterPath box;
        box.addRoundedRect(m_quote, 6, 6);
        painter.fillPath(box, colors.background);
        const QFont& quoteName = m_quoteNameFont;
        const QFontMetricsF nameMetrics(quoteName);
        painter.setFont(quoteName);
        painter.setPen(colors.text);
        double y = m_quote.top() + 7;
        for (const QString& line : m_quoteNameLines) {
            painter.drawText(QRectF(m_quote.left() + 7, y, m_quote.width() - 14, nameMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            y += nameMetrics.height();
        }
        if (m_quoteNameLines.isEmpty())
            y += nameMetrics.height();
        y += 2;
        const QFont& caption = m_captionFont;
        const double line = QFontMetricsF(caption).height();
        painter.setFont(caption);
        for (const QString& text : m_quoteLines) {
            painter.drawText(QRectF(m_quote.left() + 7, y, m_quote.width() - 14, line), Qt::AlignLeft | Qt::AlignVCenter,
                             text);
            y += line;
        }
    }
    if (m_text)
        // Links take the tint kept readable on the background, not the raw accent.
        paintFeedText(painter, *m_text, m_textRect.topLeft(), colors.text, m_links, kitColor(colors.palette.systemTint()));
    painter.setFont(m_captionFont);
    painter.setPen(colors.textSecondary);
    // The time reads the same for a minute: made again only when the minute turns.
    const qint64 minute = now.milliseconds() / 60'000;
    if (minute != m_timeMinute) {
        m_timeText = laidText(FeedPresentation::relativeTime(comment.createdAt, now, QTimeZone::systemTimeZone()),
                              m_captionFont);
        m_timeMinute = minute;
    }
    drawLaid(painter, m_footer, m_timeText, false);
    // A plain button: the label keeps the text colour, untinted.
    painter.setPen(colors.text);
    drawLaid(painter, m_reply, m_replyText, true);
    painter.setFont(m_bodyFont);
    painter.setPen(colors.textSecondary);
    drawLaid(painter, m_reactions, m_chipText, true);
    painter.restore();
}

CommentList::CommentList(FeedCommentsColumn& column, QWidget* parent)
    : PaintedColumn(Metrics{0, 12, 6, 6, 0}, parent), m_column(column)
{
    PaintedListAccessible::install(this, this);
    setAccessibleName(FeedTexts::comments);
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(200);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
}

void CommentList::setPost(std::optional<FeedPostCardInput> post)
{
    if (post == m_post)
        return;
    const bool hadPost = m_post.has_value();
    m_post = std::move(post);
    // A new count or reaction on a card shown at this width: when its height stays,
    // the rows below stay where they are and only the card is drawn again.
    if (hadPost && m_post && m_postLayout && m_postWidth == columnWidth() && count() == itemCount()) {
        const double before = m_postLayout->height();
        m_postLayout = std::make_shared<FeedPostCardLayout>(*m_post, m_postWidth, m_postLayout.get());
        m_postChanged = false;
        if (m_postLayout->height() == before) {
            // Scrolled past, the card draws nothing.
            viewport()->update(itemRect(0).toAlignedRect());
            return;
        }
    }
    m_postChanged = true;
    relayout();
}

void CommentList::setRows(std::optional<FeedPostCardInput> post, std::vector<Row> rows)
{
    if (post != m_post)
        m_postChanged = true;
    m_post = std::move(post);
    // Each row keeps its layout while its comment, quote and marks stay as they were. A
    // live comment leaves the others where they were: the row at the same place is tried
    // before the cache is searched.
    std::vector<Cached*> before = std::move(m_rowLayouts);
    m_rows = std::move(rows);
    m_rowLayouts.assign(m_rows.size(), nullptr);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (row.kind != Kind::comment)
            continue;
        if (i < before.size() && before[i] && before[i]->layout && before[i]->layout->input() == row.comment) {
            m_rowLayouts[i] = before[i];
            continue;
        }
        auto it = m_layouts.find(row.comment.comment.id);
        if (it != m_layouts.end() && it->second.layout && it->second.layout->input() == row.comment)
            m_rowLayouts[i] = &it->second;
    }
    // Layouts of comments no longer listed go once they outnumber the rows.
    if (m_layouts.size() > 2 * m_rows.size() + 64) {
        std::unordered_map<QString, Cached> kept;
        for (const Row& row : m_rows)
            if (row.kind == Kind::comment)
                if (auto it = m_layouts.find(row.comment.comment.id); it != m_layouts.end())
                    kept.insert(*it);
        m_layouts = std::move(kept);
        m_rowLayouts.assign(m_rows.size(), nullptr);
    }
    relayout();
}

void CommentList::insertRow(int row, Row value)
{
    if (row < 0 || row > int(m_rows.size()))
        return;
    m_rows.insert(m_rows.begin() + row, std::move(value));
    m_rowLayouts.insert(m_rowLayouts.begin() + row, nullptr);
    itemsInserted(row + (m_post ? 1 : 0), 1);
}

void CommentList::replaceRow(int row, Row value)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[std::size_t(row)] = std::move(value);
    m_rowLayouts[std::size_t(row)] = nullptr;
    itemChanged(row + (m_post ? 1 : 0));
}

void CommentList::removeRow(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows.erase(m_rows.begin() + row);
    m_rowLayouts.erase(m_rowLayouts.begin() + row);
    itemsRemoved(row + (m_post ? 1 : 0), 1);
}

int CommentList::itemCount() const
{
    return (m_post ? 1 : 0) + int(m_rows.size());
}

int CommentList::rowOf(const QString& commentId) const
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i].kind == Kind::comment && m_rows[i].comment.comment.id == commentId)
            return i;
    return -1;
}

int CommentList::indexOf(const QString& commentId) const
{
    const int row = rowOf(commentId);
    return row < 0 ? -1 : row + (m_post ? 1 : 0);
}

const CommentRowLayout* CommentList::layoutOf(const QString& commentId) const
{
    auto it = m_layouts.find(commentId);
    return it == m_layouts.end() ? nullptr : it->second.layout.get();
}

const FeedComment* CommentList::commentAt(int index) const
{
    const int row = index - (m_post ? 1 : 0);
    if (row < 0 || row >= int(m_rows.size()) || m_rows[row].kind != Kind::comment)
        return nullptr;
    return &m_rows[row].comment.comment;
}

double CommentList::itemHeight(int index, double width)
{
    if (m_post && index == 0) {
        if (!m_postLayout || m_postWidth != width || m_postChanged) {
            m_postLayout = std::make_shared<FeedPostCardLayout>(*m_post, width, m_postLayout.get());
            m_postWidth = width;
            m_postChanged = false;
        }
        return m_postLayout->height() + postGap;
    }
    const Row& row = m_rows[index - (m_post ? 1 : 0)];
    if (row.kind != Kind::comment)
        return row.kind == Kind::failed ? 88 : 44;
    const std::size_t at = std::size_t(index - (m_post ? 1 : 0));
    Cached* cached = m_rowLayouts[at];
    if (!cached || cached->width != width) {
        cached = &m_layouts[row.comment.comment.id];
        cached->layout = std::make_shared<CommentRowLayout>(row.comment, width);
        cached->width = width;
        m_rowLayouts[at] = cached;
        ++m_layoutsMade;
    }
    return cached->layout->height();
}

QImage CommentList::image(const QUrl& url)
{
    KitImageSource* source = KitImageSource::current();
    if (!source)
        return {};
    const QImage kept = source->peek(url);
    if (!kept.isNull() || m_loading.contains(url))
        return kept;
    m_loading.insert(url);
    QPointer<CommentList> self(this);
    source->load(url, this, [self, url](const QImage& image) {
        if (!self)
            return;
        if (!image.isNull())
            self->m_loading.remove(url);
        self->viewport()->update();
    });
    return {};
}

void CommentList::paintItem(QPainter& painter, int index, const QRectF& rect)
{
    const KitColors& colors = ViewTheme::current().colors();
    const auto images = [this](const QUrl& url) { return image(url); };
    const bool keyMark = m_keys && hasFocus() && !m_keyRow.isEmpty() && keyRowAt(index) == m_keyRow;
    if (m_post && index == 0) {
        if (m_postLayout) {
            m_postLayout->paint(painter, rect.topLeft(), colors, images, Date::now());
            painter.fillRect(QRectF(rect.left(), rect.top() + m_postLayout->height() + 8, rect.width(), 1), colors.divider);
            if (keyMark)
                RowKeys::paintFocus(painter, QRectF(rect.topLeft(), QSizeF(rect.width(), m_postLayout->height())), 8);
        }
        return;
    }
    const Row& row = m_rows[index - (m_post ? 1 : 0)];
    switch (row.kind) {
    case Kind::comment:
        if (const CommentRowLayout* layout = layoutOf(row.comment.comment.id))
            layout->paint(painter, rect.topLeft(), colors, images, Date::now());
        if (keyMark)
            RowKeys::paintFocus(painter, rect, 8);
        return;
    case Kind::empty:
        painter.setFont(styled(KitTextStyle::body));
        painter.setPen(colors.textSecondary);
        painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, FeedTexts::noComments);
        return;
    case Kind::loading: {
        painter.setPen(QPen(colors.textSecondary, 2));
        painter.drawArc(QRectF(rect.center().x() - 7, rect.center().y() - 7, 14, 14), 0, 270 * 16);
        return;
    }
    case Kind::failed:
        painter.setFont(styled(KitTextStyle::body));
        painter.setPen(colors.textSecondary);
        painter.drawText(QRectF(rect.left(), rect.top() + 8, rect.width(), 40), Qt::AlignCenter | Qt::TextWordWrap,
                         row.message);
        painter.setPen(colors.primary);
        painter.drawText(QRectF(rect.left(), rect.top() + 52, rect.width(), 28), Qt::AlignCenter,
                         CommentRowTexts::retry);
        return;
    case Kind::post:
        return;
    }
}

bool CommentList::scrollTo(const QString& commentId, Anchor anchor, bool animated)
{
    const int index = indexOf(commentId);
    if (index < 0)
        return false;
    const int before = verticalScrollBar()->value();
    scrollToItem(index, anchor);
    if (animated) {
        const int after = verticalScrollBar()->value();
        verticalScrollBar()->setValue(before);
        m_scroll->stop();
        m_scroll->setStartValue(before);
        m_scroll->setEndValue(after);
        m_scroll->start();
    }
    return true;
}

void CommentList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return PaintedColumn::mouseReleaseEvent(event);
    QPointF local;
    const int index = itemAt(event->position().toPoint(), &local);
    if (index < 0)
        return;
    if (m_post && index == 0) {
        if (!m_postLayout)
            return;
        const FeedPostCardLayout::Hit hit = m_postLayout->hit(local);
        if (hit.part == FeedPostCardLayout::Part::like)
            m_column.likePost();
        else if (hit.part == FeedPostCardLayout::Part::menu) {
            QMenu menu;
            fillMenu(menu, feedCardActionEntries(*m_post));
            if (QAction* chosen = menu.exec(event->globalPosition().toPoint()))
                if (FeedCardEntry(chosen->data().toInt()) == FeedCardEntry::report)
                    m_column.reportPost();
        } else if (hit.part == FeedPostCardLayout::Part::link) {
            m_column.openLink(hit.url);
        }
        return;
    }
    const int rowIndex = index - (m_post ? 1 : 0);
    const Row& row = m_rows[rowIndex];
    if (row.kind == Kind::failed) {
        m_column.retryLoad();
        return;
    }
    const FeedComment* comment = commentAt(index);
    const CommentRowLayout* layout = comment ? layoutOf(comment->id) : nullptr;
    if (!layout)
        return;
    const FeedComment copy = *comment;
    const auto [part, url] = layout->hit(local);
    switch (part) {
    case CommentRowLayout::Part::check:
        m_column.toggleSelection(copy.id);
        break;
    case CommentRowLayout::Part::reply:
        m_column.startReply(copy);
        break;
    case CommentRowLayout::Part::reactions: {
        std::unique_ptr<QMenu> menu = reactionsMenu();
        QPointer<CommentList> self(this);
        QAction* chosen = menu->exec(event->globalPosition().toPoint());
        if (self && chosen)
            m_column.react(copy, FeedReactions::allCases[chosen->data().toInt()]);
        break;
    }
    case CommentRowLayout::Part::link:
        m_column.openLink(url);
        break;
    case CommentRowLayout::Part::body:
        if (!m_column.selectedComments().isEmpty())
            m_column.toggleSelection(copy.id);
        break;
    case CommentRowLayout::Part::none:
        break;
    }
}

std::unique_ptr<QMenu> CommentList::reactionsMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    fillReactionsMenu(*menu);
    return menu;
}

std::unique_ptr<QMenu> CommentList::contextMenu(const QString& commentId)
{
    const int index = indexOf(commentId);
    const FeedComment* comment = commentAt(index);
    if (!comment)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    CommentEntryFacts facts;
    facts.hasLink = m_column.linkOf(*comment).has_value();
    facts.canDelete = m_column.canDelete(*comment);
    facts.mayReport = m_column.mayReport(*comment);
    for (CommentEntry entry : commentEntries(facts)) {
        QAction* action = menu->addAction(title(entry));
        action->setData(int(entry));
        action->setProperty("destructive", entry == CommentEntry::delete_);
    }
    return menu;
}

void CommentList::runEntry(const FeedComment& comment, CommentEntry entry)
{
    switch (entry) {
    case CommentEntry::copy:
        m_column.copy(comment);
        break;
    case CommentEntry::reply:
        m_column.startReply(comment);
        break;
    case CommentEntry::select:
        m_column.toggleSelection(comment.id);
        break;
    case CommentEntry::forward:
        m_column.forwardOne(comment);
        break;
    case CommentEntry::copyLink:
        m_column.copyLink(comment);
        break;
    case CommentEntry::delete_:
        m_column.askToDelete(comment);
        break;
    case CommentEntry::report:
        m_column.report(comment);
        break;
    }
}

void CommentList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key comes as a menu asked at the view's middle: it is the keyboard's row the
    // menu is for, as with Shift+F10.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, event->modifiers());
        keyPressEvent(&menuKey);
        return;
    }
    QPointF local;
    const int index = itemAt(viewport()->mapFrom(this, event->pos()), &local);
    if (m_post && index == 0) {
        QMenu menu;
        fillMenu(menu, feedCardContextEntries(*m_post));
        QPointer<CommentList> self(this);
        QAction* chosen = menu.exec(event->globalPos());
        if (self && chosen)
            runPostEntry(FeedCardEntry(chosen->data().toInt()));
        return;
    }
    const FeedComment* comment = commentAt(index);
    if (!comment)
        return;
    const FeedComment copy = *comment;
    std::unique_ptr<QMenu> menu = contextMenu(copy.id);
    QPointer<CommentList> self(this);
    QAction* chosen = menu->exec(event->globalPos());
    if (self && chosen)
        runEntry(copy, CommentEntry(chosen->data().toInt()));
}

namespace {
const QString postRow = QStringLiteral("post");
const QString likePart = QStringLiteral("like");
const QString menuPart = QStringLiteral("menu");
const QString replyPart = QStringLiteral("reply");
const QString reactionsPart = QStringLiteral("reactions");
const QString checkPart = QStringLiteral("check");
const QString deletedText = QStringLiteral("Комментарий удалён");
const QString replyToText = QStringLiteral("в ответ: ");
} // namespace

std::vector<PaintedListRow> CommentList::accessibleRows() const
{
    std::vector<PaintedListRow> rows;
    const auto [first, last] = visibleRange();
    const Date now = Date::now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (int i = std::max(0, first); i <= last && i < count(); ++i) {
        const QRectF rect = itemRect(i);
        if (m_post && i == 0) {
            if (!m_postLayout)
                continue;
            PaintedListRow row{postRow, rect, m_postLayout->accessibleName(now, zone)};
            row.focused = m_keys && m_keyRow == postRow;
            row.pressable = false;
            const QPointF at = rect.topLeft();
            row.parts.push_back({likePart, m_postLayout->likeRect().translated(at), FeedCardTexts::like,
                                 QAccessible::Button, true, m_post->post.isLiked()});
            if (!m_postLayout->menuRect().isEmpty())
                row.parts.push_back({menuPart, m_postLayout->menuRect().translated(at), FeedCardTexts::actions,
                                     QAccessible::ButtonMenu});
            rows.push_back(std::move(row));
            continue;
        }
        const int rowIndex = i - (m_post ? 1 : 0);
        if (rowIndex < 0 || rowIndex >= int(m_rows.size()))
            continue;
        const Row& shown = m_rows[std::size_t(rowIndex)];
        if (shown.kind != Kind::comment) {
            PaintedListRow row{QStringLiteral("state"), rect, shown.message};
            row.hasMenu = false;
            row.role = shown.kind == Kind::failed ? QAccessible::Button : QAccessible::StaticText;
            row.pressable = shown.kind == Kind::failed;
            rows.push_back(std::move(row));
            continue;
        }
        const FeedComment& comment = shown.comment.comment;
        const QString text = comment.isDeleted || comment.text.isEmpty() ? deletedText : comment.text.simplified();
        QStringList name{comment.author.name()};
        // Whom a reply answers, as its quote shows.
        if (shown.comment.quote && !shown.comment.quote->authorName.isEmpty())
            name << replyToText + shown.comment.quote->authorName;
        name << text.left(2000) << FeedPresentation::relativeTime(comment.createdAt, now, zone);
        if (comment.reactionsCount > 0)
            name << QStringLiteral("реакции: %1").arg(comment.reactionsCount);
        PaintedListRow row{comment.id, rect, name.join(QStringLiteral(", "))};
        row.focused = m_keys && comment.id == m_keyRow;
        row.pressable = false;
        row.selected = shown.comment.selected;
        if (const CommentRowLayout* layout = layoutOf(comment.id)) {
            const QPointF at = rect.topLeft();
            if (shown.comment.selectionMode && !layout->checkRect().isEmpty())
                row.parts.push_back({checkPart, layout->checkRect().translated(at), title(CommentEntry::select),
                                     QAccessible::CheckBox, true, shown.comment.selected});
            if (!layout->replyRect().isEmpty())
                row.parts.push_back({replyPart, layout->replyRect().translated(at), CommentRowTexts::reply});
            if (!layout->reactionsRect().isEmpty())
                row.parts.push_back({reactionsPart, layout->reactionsRect().translated(at),
                                     QStringLiteral("Реакции: ") + reactionChipText(comment), QAccessible::ButtonMenu});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void CommentList::pressRow(const QString& id)
{
    if (id != QStringLiteral("state"))
        return;
    for (const Row& row : m_rows)
        if (row.kind == Kind::failed) {
            m_column.retryLoad();
            return;
        }
}

void CommentList::runPostEntry(FeedCardEntry entry)
{
    if (!m_post)
        return;
    switch (entry) {
    case FeedCardEntry::saveMedia: m_column.savePostMedia(); return;
    case FeedCardEntry::copyText: m_column.copyText(m_post->post.text); return;
    case FeedCardEntry::report: m_column.reportPost(); return;
    // The column is this post's comments already; its card offers no deletion.
    case FeedCardEntry::comments:
    case FeedCardEntry::delete_: return;
    }
}

void CommentList::showRowMenu(const QString& id)
{
    const int index = id == postRow ? (m_post ? 0 : -1) : indexOf(id);
    if (index < 0)
        return;
    const QPoint at = viewport()->mapToGlobal(itemRect(index).center().toPoint());
    if (id == postRow) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(*menu, feedCardContextEntries(*m_post));
        connect(menu, &QMenu::triggered, this,
                [this](QAction* chosen) { runPostEntry(FeedCardEntry(chosen->data().toInt())); });
        menu->popup(at);
        return;
    }
    const FeedComment* comment = commentAt(index);
    if (!comment)
        return;
    QMenu* menu = contextMenu(id).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this, [this, copy = *comment](QAction* chosen) {
        runEntry(copy, CommentEntry(chosen->data().toInt()));
    });
    menu->popup(at);
}

void CommentList::pressPart(const QString& rowId, const QString& partId)
{
    if (rowId == postRow) {
        if (!m_post || !m_postLayout)
            return;
        if (partId == likePart) {
            m_column.likePost();
        } else if (partId == menuPart) {
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            fillMenu(*menu, feedCardActionEntries(*m_post));
            connect(menu, &QMenu::triggered, this, [this](QAction* chosen) {
                if (FeedCardEntry(chosen->data().toInt()) == FeedCardEntry::report)
                    m_column.reportPost();
            });
            menu->popup(viewport()->mapToGlobal((m_postLayout->menuRect().bottomLeft() + itemRect(0).topLeft()).toPoint()));
        }
        return;
    }
    const int index = indexOf(rowId);
    const FeedComment* comment = commentAt(index);
    if (!comment)
        return;
    const FeedComment copy = *comment;
    if (partId == replyPart) {
        m_column.startReply(copy);
    } else if (partId == checkPart) {
        m_column.toggleSelection(copy.id);
    } else if (partId == reactionsPart) {
        const CommentRowLayout* layout = layoutOf(copy.id);
        QMenu* menu = reactionsMenu().release();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu, &QMenu::triggered, this, [this, copy](QAction* chosen) {
            m_column.react(copy, FeedReactions::allCases[chosen->data().toInt()]);
        });
        const QPointF below = layout ? layout->reactionsRect().bottomLeft() : QPointF();
        menu->popup(viewport()->mapToGlobal((below + itemRect(index).topLeft()).toPoint()));
    }
}


QString CommentList::keyRowAt(int index) const
{
    if (m_post && index == 0)
        return postRow;
    const FeedComment* comment = commentAt(index);
    return comment ? comment->id : QString();
}

int CommentList::keyIndexOf(const QString& id) const
{
    if (id.isEmpty())
        return -1;
    if (id == postRow)
        return m_post ? 0 : -1;
    return indexOf(id);
}

std::optional<QString> CommentList::keyRow() const
{
    if (!m_keys || keyIndexOf(m_keyRow) < 0)
        return std::nullopt;
    return m_keyRow;
}

void CommentList::mousePressEvent(QMouseEvent* event)
{
    if (m_keys) {
        m_keys = false;
        viewport()->update();
    }
    PaintedColumn::mousePressEvent(event);
}

void CommentList::focusInEvent(QFocusEvent* event)
{
    PaintedColumn::focusInEvent(event);
    if (RowKeys::byKeyboard(event->reason()))
        m_keys = true;
    // The one chosen before while it still shows; the first on screen otherwise.
    const auto [first, last] = visibleRange();
    const int kept = keyIndexOf(m_keyRow);
    if (m_keys && (kept < first || kept > last)) {
        m_keyRow.clear();
        for (int i = std::max(0, first); i <= last && i < count() && m_keyRow.isEmpty(); ++i)
            m_keyRow = keyRowAt(i);
    }
    if (m_keys && !m_keyRow.isEmpty())
        PaintedListAccessible::tellFocus(this, m_keyRow);
    viewport()->update();
}

void CommentList::focusOutEvent(QFocusEvent* event)
{
    PaintedColumn::focusOutEvent(event);
    viewport()->update();
}

void CommentList::keyPressEvent(QKeyEvent* event)
{
    // Return and Space are the column's own; the menu key starts the keyboard's row.
    if (RowKeys::ask(*event) == RowKeys::Ask::open)
        return PaintedColumn::keyPressEvent(event);
    const RowKeys::Ask ask = RowKeys::startOnRow(
        this, *event,
        {m_keys, m_keyRow, nullptr, [this](const QString& id) { return keyIndexOf(id) >= 0; },
         [this]() -> std::optional<QString> {
             m_keyRow.clear();
             const auto [first, last] = visibleRange();
             for (int i = std::max(0, first); i <= last && i < count(); ++i)
                 if (const QString row = keyRowAt(i); !row.isEmpty())
                     return row;
             return std::nullopt;
         },
         [this, event] { PaintedColumn::keyPressEvent(event); }});
    if (ask == RowKeys::Ask::previous || ask == RowKeys::Ask::next)
        stepKeyRow(ask == RowKeys::Ask::previous ? -1 : 1);
    else if (ask == RowKeys::Ask::menu)
        showRowMenu(m_keyRow);
}

void CommentList::stepKeyRow(int step)
{
    for (int i = keyIndexOf(m_keyRow) + step; i >= 0 && i < count(); i += step) {
        const QString id = keyRowAt(i);
        if (id.isEmpty())
            continue;
        m_keyRow = id;
        ensureItemVisible(i, 8);
        PaintedListAccessible::tellFocus(this, m_keyRow);
        viewport()->update();
        return;
    }
}

} // namespace qelt
