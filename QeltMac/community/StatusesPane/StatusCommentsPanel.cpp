/*
 * Builds the comment column of one status (header, hand-painted list, input row) and turns clicks,
 * keys and menu choices into calls on the thread store or the host's links. The store signals a
 * change, refresh filters out hidden comments and hands the rows to the list, which keeps each
 * row's layout by comment id until its content or width changes. Painting, link hits and text
 * selection all read that cache, so a row must be laid out before a point in it can hit text. The
 * list hands deletions, links and menu choices back to the panel, which carries them out. Showing
 * the panel starts a load and keeps its ticket; hiding drops the ticket, so a late failure stays
 * silent.
 */
#include "StatusesPane/StatusCommentsPanel.h"

#include "ChatInfo/ChatLinks.h"
#include "Dates/HumanDate.h"
#include "FeedParts/CommentColumnParts.h"
#include "FeedParts/CommentInput.h"
#include "FeedParts/FeedPostCard.h"
#include "SafetyStores/SafetyTexts.h"
#include "Statuses/StatusTexts.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/LinkifiedText.h"
#include "ViewKit/SocialDeleteConfirm.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QUuid>
#include <QtCore/QVariantAnimation>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// An address without a scheme, such as "example.com", is refused too: its scheme is empty and
// matches none of the four.
bool isOpenableStatusLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel");
}

// The order here is the menu's order. Someone else's comment that the user may delete gives copy,
// report, delete; the user's own gives copy, delete; someone else's without that right gives copy,
// report.
std::vector<StatusCommentEntry> statusCommentEntries(bool mine, bool canDelete)
{
    std::vector<StatusCommentEntry> entries{StatusCommentEntry::copy};
    if (!mine)
        entries.push_back(StatusCommentEntry::report);
    if (canDelete)
        entries.push_back(StatusCommentEntry::delete_);
    return entries;
}

namespace {

QString entryTitle(StatusCommentEntry entry)
{
    switch (entry) {
    case StatusCommentEntry::copy: return StatusCommentsTexts::copy;
    case StatusCommentEntry::report: return SafetyTexts::report;
    case StatusCommentEntry::delete_: return StatusTexts::deleteCommentTooltip;
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // when an entry is added without a title.
    return {};
}

QFont styled(KitTextStyle style, QFont::Weight weight = QFont::Normal)
{
    return ViewTheme::current().styleFont(style, weight);
}

} // namespace

// The list keeps a plain reference to the panel, so it must not outlive it; the panel creates the
// list inside its own widget tree.
StatusCommentList::StatusCommentList(StatusCommentsPanel& panel, QWidget* parent)
    : PaintedColumn(Metrics{0, 12, 6, 6, 0}, parent), m_panel(panel)
{
    // With the bar always present, the rows' width does not jump when the list grows past the
    // viewport, which would lay out every text again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, move events come only while a button is held, and the cursor and tooltip
    // would not follow a plain hover.
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(StatusTexts::comments);
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(200);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    // An avatar's square has a fixed size, so a picture that arrives needs a repaint but no new
    // layout.
    connect(&m_pictures, &RowPictures::photoArrived, viewport(), qOverload<>(&QWidget::update));
}

void StatusCommentList::setRows(std::vector<Row> rows)
{
    // The panel refreshes on every store change, the sending state included; equal rows end here
    // and cost no layout.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    // Layouts of comments no longer listed go once they outnumber the rows.
    if (m_laid.size() > 2 * m_rows.size() + 64) {
        // With 10 rows the cache may hold 84 layouts; the 85th makes it shrink to those still
        // listed. Rows without a layout yet are skipped here and get theirs in laid.
        std::unordered_map<QString, Laid> kept;
        for (const Row& row : m_rows)
            if (auto it = m_laid.find(row.comment.id); it != m_laid.end())
                kept.insert(*it);
        m_laid = std::move(kept);
    }
    relayout();
}

// Gives the row's layout, made again when the width or anything in the row differs; canDelete
// counts too, since the trash button narrows the text. The index is not checked. The reference
// stays good while other rows are added to the map, but not once setRows prunes it.
StatusCommentList::Laid& StatusCommentList::laid(int index, double width)
{
    const Row& row = m_rows[std::size_t(index)];
    Laid& laid = m_laid[row.comment.id];
    if (laid.width == width && laid.row == row)
        return laid;
    laid.row = row;
    laid.width = width;
    const double textX = avatarSide + 10;
    // The floor of 1 keeps a very narrow column from asking for a zero or negative line width. A
    // deletable row wraps deleteSide + 10 earlier than the same text without the button.
    const double textWidth = std::max(1.0, width - textX - (row.canDelete ? deleteSide + 10 : 0));
    const QFontMetricsF name(styled(KitTextStyle::subheadline, QFont::DemiBold));
    // Measured from the row's top: padding, the name's line, a gap of 3. paintItem and textOrigin
    // both place the text by this value.
    laid.textTop = padY + name.height() + 3;
    laid.text = layoutFeedText(row.comment.text, styled(KitTextStyle::body), textWidth, 0);
    laid.links = LinkifiedText::shownLinks(row.comment.text, ChatLinks::find(row.comment.text));
    // Stays 0 for a text without lines; otherwise it is the bottom edge of the last line.
    double textHeight = 0;
    if (laid.text->lineCount() > 0) {
        const QTextLine last = laid.text->lineAt(laid.text->lineCount() - 1);
        textHeight = last.y() + last.height();
    }
    // The taller of text and avatar decides. With a name 16 high and one line of 18, the text ends
    // at padY + 37, so an avatar taller than 37 sets the height.
    laid.height = std::max(laid.textTop + textHeight, padY + avatarSide) + padY;
    return laid;
}

// Measuring also fills the cache. linkAt and textHit only look there, so a row neither measured
// nor painted yet has nothing to hit.
double StatusCommentList::itemHeight(int index, double width)
{
    return laid(index, width).height;
}

// The offsets used here are repeated in deleteRect and textOrigin. Change them together, or clicks
// and selections will land beside what is drawn.
void StatusCommentList::paintItem(QPainter& painter, int index, const QRectF& rect)
{
    const Laid& row = laid(index, rect.width());
    const StatusComment& comment = row.row.comment;
    const KitColors& colors = ViewTheme::current().colors();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF avatar(rect.left(), rect.top() + padY, avatarSide, avatarSide);
    UserAvatarInput input;
    input.url = comment.author.avatarUrl;
    input.firstName = comment.author.firstName;
    input.lastName = comment.author.lastName;
    input.radius = avatarSide / 2;
    input.colorUserID = comment.author.id;
    m_pictures.paintAvatar(painter, avatar, input, comment.author.id);

    const double x = avatar.right() + 10;
    const double right = rect.right() - (row.row.canDelete ? deleteSide + 10 : 0);
    const QFont nameFont = styled(KitTextStyle::subheadline, QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const QFont captionFont = styled(KitTextStyle::caption);
    const QFontMetricsF captionMetrics(captionFont);
    // Worked out against the clock at each paint, so a repaint is enough to bring it up to date. A
    // comment without a stamp gives an empty string, which takes no width.
    const QString stamp = comment.stamp(Date::now(), QTimeZone::systemTimeZone()).value_or(QString());
    const double stampWidth = stamp.isEmpty() ? 0 : captionMetrics.horizontalAdvance(stamp);
    // The name gets what the stamp leaves: with x 50, right 300 and a stamp 40 wide that is 300 -
    // 50 - 40 - 6 = 204. A longer name is elided, and a negative rest becomes 0.
    const QRectF nameRect(x, rect.top() + padY, std::max(0.0, right - x - stampWidth - 6), nameMetrics.height());
    painter.setFont(nameFont);
    painter.setPen(colors.text);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(comment.author.displayName(), Qt::ElideRight, nameRect.width()));
    if (!stamp.isEmpty()) {
        painter.setFont(captionFont);
        painter.setPen(colors.textSecondary);
        // On the name's baseline, not its centre line.
        painter.drawText(QPointF(right - stampWidth, nameRect.top() + nameMetrics.ascent()), stamp);
    }
    const QPointF textAt(x, rect.top() + row.textTop);
    // The selection is filled before the text is painted, so the letters stay on top. Its
    // rectangles are relative to the layout and have to be moved to the text's place.
    if (const auto selected = m_selection.range(comment.id)) {
        for (const QRectF& part : PaintedTextSelection::rangeRects(*row.text, selected->first, selected->second))
            painter.fillRect(part.translated(textAt), colors.selection);
    }
    paintFeedText(painter, *row.text, textAt, colors.text, row.links, colors.primary);
    if (row.row.canDelete) {
        const QRectF trash(rect.right() - deleteSide, rect.top() + padY, deleteSide, deleteSide);
        // The panel's symbols keep their 13 points at every text scale.
        const double box = KitIcons::boxFor(13);
        KitIcons::paint(painter, QStringLiteral("trash"),
                        QRectF(trash.center().x() - box / 2, trash.center().y() - box / 2, box, box),
                        colors.textSecondary);
    }
    painter.restore();
}

// In viewport coordinates. Empty for an index out of range or a row that may not be deleted; an
// empty rectangle contains no point, so callers need not check the right to delete themselves.
QRect StatusCommentList::deleteRect(int index) const
{
    if (index < 0 || index >= int(m_rows.size()) || !m_rows[std::size_t(index)].canDelete)
        return {};
    const QRectF item = itemRect(index);
    // toAlignedRect rounds outwards, so the fractional edges of the painted square still take
    // clicks.
    return QRectF(item.right() - deleteSide, item.top() + padY, deleteSide, deleteSide).toAlignedRect();
}

std::optional<QUrl> StatusCommentList::linkAt(QPoint viewportPoint) const
{
    const int index = itemAt(viewportPoint);
    if (index < 0)
        return std::nullopt;
    // Only a lookup: a row that is not laid out yet yields no link instead of being laid out
    // during a mouse event.
    const auto it = m_laid.find(m_rows[std::size_t(index)].comment.id);
    if (it == m_laid.end() || !it->second.text)
        return std::nullopt;
    return feedTextLinkAt(*it->second.text, it->second.links, QPointF(viewportPoint) - textOrigin(index));
}

// Where the text's layout has its zero point, in viewport coordinates; subtracting it turns a
// mouse point into a layout point. Without a cached layout the top offset is 0, but both callers
// have checked for the layout before they ask.
QPointF StatusCommentList::textOrigin(int index) const
{
    const QRectF item = itemRect(index);
    double top = 0;
    if (index >= 0 && index < int(m_rows.size()))
        if (const auto it = m_laid.find(m_rows[std::size_t(index)].comment.id); it != m_laid.end())
            top = it->second.textTop;
    return {item.left() + avatarSide + 10, item.top() + top};
}

// Finds the row and the text position under a point. Without rowId the point must lie inside the
// text's bounds. With rowId, as during a drag, the row is fixed and the point may be anywhere, so
// a selection stays within the comment where it began.
std::optional<std::pair<int, int>> StatusCommentList::textHit(QPoint viewportPoint,
                                                              const std::optional<QString>& rowId) const
{
    int index = itemAt(viewportPoint);
    if (rowId) {
        // The row under the pointer is forgotten first. If the dragged comment has left the list
        // meanwhile, there is no hit, rather than one in another comment.
        index = -1;
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (m_rows[std::size_t(i)].comment.id == *rowId)
                index = i;
    }
    if (index < 0)
        return std::nullopt;
    const auto it = m_laid.find(m_rows[std::size_t(index)].comment.id);
    if (it == m_laid.end() || !it->second.text || m_rows[std::size_t(index)].comment.text.isEmpty())
        return std::nullopt;
    const QPointF local = QPointF(viewportPoint) - textOrigin(index);
    const QRectF bounds = it->second.text->boundingRect();
    // Only the size of the bounds counts, laid from the origin. For a text 200 by 36, a press at
    // (210, 10) misses, while a drag to the same point still gets the nearest position.
    if (!rowId && !QRectF(QPointF(0, 0), bounds.size()).contains(local))
        return std::nullopt;
    return std::pair(index, PaintedTextSelection::cursorNear(*it->second.text, local));
}

// The selection knows a comment id and a range, not the text, so the text comes from the current
// rows. If the comment is no longer listed, the result is empty.
QString StatusCommentList::selectedText() const
{
    const std::optional<QString> id = m_selection.rowId();
    if (!id || m_selection.isEmpty())
        return {};
    for (const Row& row : m_rows)
        if (row.comment.id == *id)
            return m_selection.selectedText(row.comment.text);
    return {};
}

void StatusCommentList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return PaintedColumn::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    const int index = itemAt(point);
    // The trash button is ruled out before the text is tested, so a press on it drops the
    // selection and never starts one.
    const bool onDelete = index >= 0 && deleteRect(index).contains(point);
    const auto hit = onDelete ? std::nullopt : textHit(point);
    if (!hit) {
        if (m_selection.clear())
            viewport()->update();
        return PaintedColumn::mousePressEvent(event);
    }
    // The text is selectable, as a label's would be: a press starts a selection, a drag widens it.
    m_selection.start(m_rows[std::size_t(hit->first)].comment.id, hit->second, event->position());
    // Key events go to the focused widget; without this, the copy shortcut would not reach
    // keyPressEvent after a selection in the list.
    setFocus(Qt::MouseFocusReason);
    viewport()->update();
}

// The release that follows finds the selected word and returns early, so it does not count as
// another click on a link.
void StatusCommentList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto hit = event->button() == Qt::LeftButton ? textHit(event->position().toPoint()) : std::nullopt;
    if (!hit)
        return PaintedColumn::mouseDoubleClickEvent(event);
    const StatusComment& comment = m_rows[std::size_t(hit->first)].comment;
    m_selection.selectWord(comment.id, comment.text, hit->second);
    viewport()->update();
}

void StatusCommentList::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        // With nothing selected the shortcut is not swallowed but goes on to the base class.
        if (const QString text = selectedText(); !text.isEmpty()) {
            QGuiApplication::clipboard()->setText(text);
            return;
        }
    }
    PaintedColumn::keyPressEvent(event);
}

// Call it after setRows, since both the index and the scroll range belong to the new rows. An
// index out of range does nothing.
void StatusCommentList::scrollToBottomOf(int index)
{
    if (index < 0 || index >= count())
        return;
    const QRectF item = itemRect(index);
    // The row's own bottom at the edge; the list's padding below it stays out of view.
    const int target = std::clamp(int(std::ceil(item.bottom() + verticalScrollBar()->value() - viewport()->height())),
                                  0, verticalScrollBar()->maximum());
    // An earlier scroll may still be running; it is stopped so that the new one starts from where
    // the list stands now.
    m_scroll->stop();
    m_scroll->setStartValue(verticalScrollBar()->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void StatusCommentList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_selection.isDragging() && (event->buttons() & Qt::LeftButton)) {
        // Passing the selection's own row keeps the drag in that comment even when the pointer is
        // over another one.
        if (const auto hit = textHit(point, m_selection.rowId()); hit && m_selection.drag(hit->second, event->position()))
            viewport()->update();
        return;
    }
    const int index = itemAt(point);
    const bool hand = linkAt(point) || (index >= 0 && deleteRect(index).contains(point));
    // A link is also text, so the hand is decided before the I-beam.
    viewport()->setCursor(hand ? Qt::PointingHandCursor : textHit(point) ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (index >= 0 && deleteRect(index).contains(point))
        setToolTip(StatusTexts::deleteCommentTooltip);
    else
        setToolTip(QString());
    PaintedColumn::mouseMoveEvent(event);
}

void StatusCommentList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return PaintedColumn::mouseReleaseEvent(event);
    // The drag ends before anything else is decided. A plain click leaves the selection empty and
    // goes on to the trash button or the link.
    m_selection.release();
    // A drag that selected text is no click on a link.
    if (!m_selection.isEmpty())
        return;
    const QPoint point = event->position().toPoint();
    const int index = itemAt(point);
    if (index < 0)
        return;
    if (deleteRect(index).contains(point)) {
        m_panel.askDelete(m_rows[std::size_t(index)].comment);
        return;
    }
    if (const std::optional<QUrl> url = linkAt(point))
        m_panel.openLink(*url);
}

void StatusCommentList::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = itemAt(event->pos());
    if (index < 0)
        return;
    // A copy, not a reference: exec runs its own event loop, in which a store change may replace
    // m_rows before an entry is chosen.
    const StatusComment comment = m_rows[std::size_t(index)].comment;
    QMenu menu(this);
    for (StatusCommentEntry entry : m_panel.entries(comment)) {
        QAction* action = menu.addAction(entryTitle(entry));
        QPointer<StatusCommentsPanel> panel(&m_panel);
        connect(action, &QAction::triggered, this, [panel, comment, entry] {
            if (panel)
                panel->run(comment, entry);
        });
    }
    menu.exec(event->globalPos());
}

StatusCommentsPanel::StatusCommentsPanel(StatusThread& store, std::optional<QString> myId,
                                         StatusSafetyLinks links, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(&store), m_myId(std::move(myId)), m_links(std::move(links)), m_onClose(std::move(close))
{
    const KitColors& colors = ViewTheme::current().colors();
    QVBoxLayout* column = CommentColumnParts::surface(this);
    setAccessibleName(StatusTexts::comments);

    auto* header = new QWidget(this);
    header->setFixedHeight(48);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    auto* title = kitLabel(StatusTexts::comments, KitTextStyle::headline, std::nullopt, colors.text, header);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    // The callbacks below hold a guarded pointer, so one called after the panel is gone does
    // nothing.
    QPointer<StatusCommentsPanel> self(this);
    m_closeButton = new IconButton(QStringLiteral("xmark"), StatusCommentsTexts::close, 13, std::nullopt,
                                   [self] {
                                       if (self && self->m_onClose)
                                           self->m_onClose();
                                   },
                                   header);
    headerRow->addWidget(m_closeButton);
    column->addWidget(header);
    column->addWidget(CommentColumnParts::rule(this));

    m_content = new QStackedWidget(this);
    auto* loading = new QWidget(m_content);
    auto* loadingLayout = new QVBoxLayout(loading);
    m_spinner = new KitSpinner(20, loading);
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_empty = new QLabel(StatusTexts::noComments, m_content);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    followTextStyle(m_empty, KitTextStyle::body);
    setTextColor(m_empty, colors.textSecondary);
    m_list = new StatusCommentList(*this, m_content);
    // refresh picks the pages by number: 0 is the spinner, 1 the empty text, 2 the list. Keep this
    // order.
    m_content->addWidget(loading);
    m_content->addWidget(m_empty);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);
    column->addWidget(CommentColumnParts::rule(this));

    auto* input = new QWidget(this);
    auto* inputRow = new QHBoxLayout(input);
    inputRow->setContentsMargins(10, 10, 10, 10);
    inputRow->setSpacing(8);
    m_field = new GrowingTextEdit(input);
    m_field->setPlaceholderText(StatusTexts::commentHint);
    m_field->setAccessibleName(StatusTexts::commentHint);
    // The field's submit and the button's click both end in send, so there is one way a comment
    // leaves the panel.
    m_field->submit = [self] {
        if (self)
            self->send();
    };
    m_send = new SendCircle(input, SendCircle::Symbol::fixed);
    m_send->setToolTip(StatusCommentsTexts::send);
    m_send->setAccessibleName(StatusCommentsTexts::send);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    inputRow->addWidget(m_field, 1, Qt::AlignBottom);
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(input);

    m_toast = new Toast(this);
    connect(&store, &StatusThread::changed, this, &StatusCommentsPanel::refresh);
    connect(&store, &StatusThread::notice, this, [this](const QString& text) { setToast(text); });
    connect(&store, &StatusThread::sent, this, [this](const QString& text) {
        // A draft typed meanwhile stays.
        if (draft() == text)
            setDraft(QString());
    });
    connect(&store, &StatusThread::loadFailed, this, [this](quint64 ticket, const QString& text) {
        // A load of a showing since ended says nothing.
        if (ticket == m_showing && isVisible())
            setToast(text);
    });
    // Hiding a comment or a person changes what is visible without any signal from the store, so
    // it needs a refresh of its own.
    CommentColumnParts::refreshOnHidden(m_links.onHiddenChanged, this, [this] { refresh(); });
    // The store may already hold comments, so the widgets are filled once without waiting for a
    // signal.
    refresh();
}

StatusCommentsPanel::~StatusCommentsPanel()
{
    // The dialog was opened on the window, not on the panel, so it would not go away with the
    // panel by itself.
    if (m_confirm)
        m_confirm->deleteLater();
}

// Filters afresh on each call and keeps the store's order. Without a store the list is empty.
std::vector<StatusComment> StatusCommentsPanel::visibleComments() const
{
    std::vector<StatusComment> shown;
    if (!m_store)
        return shown;
    for (const StatusComment& comment : m_store->items())
        if (!m_links.isHidden(ReportTargetType::comment, comment.id, comment.author.id))
            shown.push_back(comment);
    return shown;
}

std::vector<StatusCommentEntry> StatusCommentsPanel::entries(const StatusComment& comment) const
{
    // When the user's own id is unknown, no comment counts as theirs and reporting is offered on
    // each.
    const bool mine = m_myId && *m_myId == comment.author.id;
    return statusCommentEntries(mine, m_store && m_store->canDelete(comment));
}

void StatusCommentsPanel::refresh()
{
    if (!m_store)
        return;
    const std::vector<StatusComment> shown = visibleComments();
    std::vector<StatusCommentList::Row> rows;
    rows.reserve(shown.size());
    for (const StatusComment& comment : shown)
        rows.push_back({comment, m_store->canDelete(comment)});
    // The rows go in before any scrolling below, which relies on their new positions.
    m_list->setRows(std::move(rows));
    // Loading comes first: the spinner shows even when there are already comments. The empty text
    // appears only when no load is running and no comment is visible.
    if (m_store->isLoading())
        m_content->setCurrentIndex(0);
    else
        m_content->setCurrentIndex(shown.empty() ? 1 : 2);
    m_send->setSending(m_store->isSending());
    m_send->setEnabled(!m_store->isSending());
    // A new last comment (sent here or arrived) is scrolled into view; the first list opens at the top.
    const std::optional<QString> last = shown.empty() ? std::nullopt : std::optional<QString>(shown.back().id);
    // With no id remembered yet, the first list does not scroll. When "a" was last and "b" now
    // follows it, the list scrolls to the bottom of "b".
    if (last && m_lastId && *last != *m_lastId)
        m_list->scrollToBottomOf(int(shown.size()) - 1);
    // An empty list keeps the old id, so one that empties during a reload and returns with the
    // same last comment does not scroll.
    if (last || !shown.empty())
        m_lastId = last;
}

QString StatusCommentsPanel::draft() const
{
    return m_field->toPlainText();
}

void StatusCommentsPanel::setDraft(const QString& text)
{
    m_field->setPlainText(text);
}

// The field is not cleared here but on the store's sent signal, so a comment that fails to go out
// stays in the field.
void StatusCommentsPanel::send()
{
    if (m_store)
        m_store->send(draft());
}

void StatusCommentsPanel::askDelete(const StatusComment& comment)
{
    // One question at a time: asking about another comment replaces the dialog that is still open.
    if (m_confirm)
        m_confirm->deleteLater();
    // The answer may come much later, so the dialog holds a guarded pointer to the store and its
    // own copy of the comment; the row it came from may be gone by then.
    QPointer<StatusThread> store = m_store;
    m_confirm = socialDeleteConfirmDialog({QUuid::createUuid(), StatusTexts::deleteCommentTitle,
                                           StatusTexts::deleteCommentText, StatusCommentsTexts::confirmDelete,
                                           [store, comment] {
                                               if (store)
                                                   store->remove(comment);
                                           }},
                                          window());
}

void StatusCommentsPanel::copy(const StatusComment& comment)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(comment.text);
}

void StatusCommentsPanel::report(const StatusComment& comment)
{
    if (!m_links.report)
        return;
    const ReportTarget target =
        CommentColumnParts::commentTarget(comment.id, comment.author.id, comment.author.displayName());
    QPointer<StatusCommentsPanel> self(this);
    // Without a store the host gets an empty submit function.
    StatusSafetyLinks::Submit submit = m_store ? m_store->reportSubmit(comment) : StatusReportSubmit();
    // The answer may arrive after the panel is gone, hence the guard. Only a report that was sent
    // shows the toast and refreshes, which also drops the comment if it is hidden by then.
    m_links.report(target, this, std::move(submit), [self](bool sent) {
        if (!self || !sent)
            return;
        self->setToast(SafetyTexts::sent);
        self->refresh();
    });
}

void StatusCommentsPanel::run(const StatusComment& comment, StatusCommentEntry entry)
{
    switch (entry) {
    case StatusCommentEntry::copy: copy(comment); break;
    case StatusCommentEntry::report: report(comment); break;
    // Choosing delete only asks; the comment is removed once the dialog is confirmed.
    case StatusCommentEntry::delete_: askDelete(comment); break;
    }
}

void StatusCommentsPanel::openLink(const QUrl& url)
{
    // A link of another scheme, or a host without a link handler, makes the click do nothing.
    if (isOpenableStatusLink(url) && m_links.openLink)
        m_links.openLink(url);
}

void StatusCommentsPanel::setToast(std::optional<QString> text)
{
    m_toast->setMessage(text);
}

void StatusCommentsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    // Each showing loads anew and keeps the ticket, by which loadFailed tells this load's failure
    // from that of an earlier one.
    if (m_store)
        m_showing = m_store->load();
}

void StatusCommentsPanel::hideEvent(QHideEvent* event)
{
    // Zero stands for no showing, so a failure that still carries the ended showing's ticket no
    // longer matches and raises no toast.
    m_showing = 0;
    QWidget::hideEvent(event);
}

} // namespace qelt
