/*
 * Shows one post's comment thread and turns the user's actions on it into calls to the shared
 * FeedThread and the FeedViewLinks callbacks. The thread's signals lead to one of two paths:
 * refresh rebuilds all rows from the store, while applyChange touches a single row when nothing
 * else depends on the change. Both end in refreshStatus, which updates the input, the selection
 * bar and the scroll position. The sets of hidden and selected ids and the highlighted id are kept
 * here and copied into the rows, so a change to one of them shows only after the rows are built
 * again.
 */
#include "FeedParts/FeedCommentsColumn.h"

#include "Feed/FeedTexts.h"
#include "FeedParts/CommentColumnParts.h"
#include "FeedParts/CommentInput.h"
#include "FeedParts/CommentList.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// Builds the widgets from top to bottom, then connects the thread, then fills the rows. The order
// counts: refresh and refreshStatus use the list, the input and the selection bar without testing
// for null.
FeedCommentsColumn::FeedCommentsColumn(std::shared_ptr<FeedThread> thread, Post post, FeedViewLinks links,
                                       std::function<void()> close, std::optional<QString> targetCommentID,
                                       QWidget* parent)
    : QWidget(parent), m_store(std::move(thread)), m_post(std::move(post)), m_links(std::move(links)),
      m_close(std::move(close)), m_target(std::move(targetCommentID))
{
    const KitColors& colors = ViewTheme::current().colors();
    QVBoxLayout* column = CommentColumnParts::surface(this);
    auto* header = new QWidget(this);
    header->setFixedHeight(52);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(kitLabel(FeedTexts::comments, KitTextStyle::headline, std::nullopt, colors.text, header));
    // One line: a long name ends in «…» before the ×.
    m_author = new ElidedLabel(m_post.author.name(), header);
    followTextStyle(m_author, KitTextStyle::caption);
    setTextColor(m_author, colors.textSecondary);
    titles->addWidget(m_author);
    headerRow->addLayout(titles, 1);
    // The callbacks below are plain functions that Qt does not disconnect with the column, so they
    // test this pointer first.
    QPointer<FeedCommentsColumn> self(this);
    headerRow->addWidget(new IconButton(QStringLiteral("xmark"), CommentTexts::close, 13, std::nullopt, [self] {
        if (self && self->m_close)
            self->m_close();
    }));
    column->addWidget(header);
    column->addWidget(CommentColumnParts::rule(this));

    m_selectionBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(10, 10, 10, 10);
    m_selectionLabel = kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.text, m_selectionBar);
    bar->addWidget(m_selectionLabel);
    bar->addStretch(1);
    auto* forward = new QPushButton(CommentTexts::forward, m_selectionBar);
    forward->setObjectName(QStringLiteral("forwardSelection"));
    connect(forward, &QPushButton::clicked, this, &FeedCommentsColumn::forwardSelection);
    bar->addWidget(forward);
    auto* cancel = new QPushButton(CommentTexts::cancel, m_selectionBar);
    cancel->setObjectName(QStringLiteral("cancelSelection"));
    connect(cancel, &QPushButton::clicked, this, &FeedCommentsColumn::clearSelection);
    bar->addWidget(cancel);
    m_selectionBar->hide();
    column->addWidget(m_selectionBar);

    m_list = new CommentList(*this, this);
    column->addWidget(m_list, 1);
    column->addWidget(CommentColumnParts::rule(this));
    m_input = new CommentInput(this);
    m_input->send = [self] {
        if (self)
            self->sendComment();
    };
    m_input->cancelReply = [self] {
        if (self)
            self->m_store->cancelReply();
    };
    column->addWidget(m_input);
    m_toast = new Toast(this);

    // Escape, from the field or the list, undoes the latest step first: the selection, the
    // reply, then the column itself, as its × does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works only while the focus is in the column or one of its children, so Escape elsewhere in
    // the window is left alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (!m_selected.isEmpty())
            clearSelection();
        else if (m_store->replyQuote())
            m_store->cancelReply();
        else if (m_close)
            m_close();
    });

    FeedThread* raw = m_store.get();
    connect(raw, &FeedThread::stateChanged, this, &FeedCommentsColumn::threadChanged);
    // The post's card changes without its comments, so the rows are kept.
    connect(raw, &FeedThread::originalPostChanged, this, [this] {
        m_list->setPost(postCard());
        refreshStatus();
    });
    connect(raw, &FeedThread::statusChanged, this, &FeedCommentsColumn::refreshStatus);
    connect(raw, &FeedThread::toast, this, &FeedCommentsColumn::setToast);
    connect(raw, &FeedThread::sent, this, [this](const QString& text) {
        // Only an input the user left as it was is cleared.
        if (m_input->text() == text)
            m_input->setText(QString());
    });
    CommentColumnParts::refreshOnHidden(m_links.onHiddenChanged, this, [this] { refresh(); });
    // Taken before the first refresh: a comment sent before this column existed would otherwise
    // count as new in refreshStatus and pull the list to it.
    m_lastSent = m_store->lastSentCommentID();
    refresh();
}

FeedCommentsColumn::~FeedCommentsColumn()
{
    // Null if the box has already closed, as it deletes itself then and the QPointer follows.
    if (m_alert)
        m_alert->deleteLater();
}

void FeedCommentsColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_input->field()->setFocus();
    // Each time the column comes on screen, not when its window is merely restored.
    if (!event->spontaneous())
        m_store->load();
    // The thread may have finished loading while the column was hidden, when positionInitially
    // turns back; this gives it another chance.
    positionInitially();
}

void FeedCommentsColumn::recomputeHidden()
{
    // Built anew from the current comments, so ids that have left the thread or are no longer
    // hidden drop out.
    m_hidden.clear();
    for (const FeedComment& comment : m_store->comments())
        if (m_links.isHidden(ReportTargetType::comment, comment.id, comment.author.id))
            m_hidden.insert(comment.id);
}

void FeedCommentsColumn::refresh()
{
    // Once per publication of the store or the safety centre, never per row.
    recomputeHidden();
    std::vector<CommentList::Row> rows;
    using State = FetchState<std::vector<FeedComment>>;
    const auto& state = m_store->state().state;
    if (const auto* loaded = std::get_if<State::Loaded>(&state)) {
        const bool selecting = !m_selected.isEmpty();
        // Given the hidden ids, so the set must be recomputed before this call.
        const QHash<QString, FeedCommentQuote> quotes = m_store->quotes(m_hidden);
        rows.reserve(loaded->value.size() + 1);
        for (const FeedComment& comment : loaded->value) {
            // A hidden comment gets no row at all, which is why rowOf can miss a comment the store
            // still has.
            if (m_hidden.contains(comment.id))
                continue;
            CommentList::Row row;
            row.comment.comment = comment;
            if (const auto quote = quotes.find(comment.id); quote != quotes.end())
                row.comment.quote = *quote;
            row.comment.selectionMode = selecting;
            row.comment.selected = m_selected.contains(comment.id);
            row.comment.highlighted = m_highlighted == comment.id;
            rows.push_back(std::move(row));
        }
        // Reached also when the thread has comments but all of them are hidden.
        if (rows.empty())
            rows.push_back({CommentList::Kind::empty, {}, {}});
    } else if (const auto* failed = std::get_if<State::Failed>(&state)) {
        rows.push_back({CommentList::Kind::failed, {}, failed->message});
    } else {
        // Any state other than loaded or failed is shown as loading.
        rows.push_back({CommentList::Kind::loading, {}, {}});
    }
    m_list->setRows(postCard(), std::move(rows));
    // After setRows, since a pending scroll can need a row that was only just added.
    refreshStatus();
}

void FeedCommentsColumn::threadChanged()
{
    // Without a described change, or with one that applyChange declines, everything is rebuilt;
    // that path is slower but needs no knowledge of what changed.
    if (const std::optional<FeedThreadChange> change = m_store->lastChange(); change && applyChange(*change)) {
        refreshStatus();
        return;
    }
    refresh();
}

// Fills a row the same way refresh does. A field added to one must be added to the other, or a row
// would look different after a single change than after a rebuild.
CommentList::Row FeedCommentsColumn::rowFor(const FeedComment& comment, std::optional<FeedCommentQuote> quote) const
{
    CommentList::Row row;
    row.comment.comment = comment;
    row.comment.quote = std::move(quote);
    row.comment.selectionMode = !m_selected.isEmpty();
    row.comment.selected = m_selected.contains(comment.id);
    row.comment.highlighted = m_highlighted == comment.id;
    return row;
}

// Returns true when the list already matches the store again, even if no row had to be touched,
// and false when the caller must rebuild. The rows and m_hidden have to stay in agreement on each
// path that returns true.
bool FeedCommentsColumn::applyChange(const FeedThreadChange& change)
{
    // Only a list of comment rows takes a change row by row; the states rebuild.
    const std::vector<CommentList::Row>& rows = m_list->rows();
    if (rows.empty() || rows.front().kind != CommentList::Kind::comment)
        return false;
    const std::vector<FeedComment>& comments = m_store->comments();
    switch (change.kind) {
    case FeedThreadChange::Kind::added: {
        // A live comment comes last; one that lands elsewhere rebuilds.
        if (comments.empty() || comments.back().id != change.commentId)
            return false;
        const FeedComment& comment = comments.back();
        // A hidden newcomer is only noted: with its id in the set, a later change or removal of it
        // is known to have no row.
        if (m_links.isHidden(ReportTargetType::comment, comment.id, comment.author.id)) {
            m_hidden.insert(comment.id);
            return true;
        }
        // The index is the current row count, so with 3 rows the new one goes in at 3, after the
        // last.
        m_list->insertRow(int(rows.size()), rowFor(comment, m_store->quote(comment, m_hidden)));
        return true;
    }
    case FeedThreadChange::Kind::changed: {
        const int at = m_list->rowOf(change.commentId);
        // No row is right for a hidden comment, and nothing needs drawing. For any other id the
        // list and the store disagree, so it rebuilds.
        if (at < 0)
            return m_hidden.contains(change.commentId);
        const auto it = std::find_if(comments.begin(), comments.end(),
                                     [&](const FeedComment& c) { return c.id == change.commentId; });
        if (it == comments.end())
            return false;
        const CommentList::Row& before = rows[std::size_t(at)];
        // What the replies quote of it stays: else they change too.
        if (before.comment.comment.text != it->text || before.comment.comment.author.name() != it->author.name()
            || before.comment.comment.parentId != it->parentId || before.comment.comment.isDeleted != it->isDeleted)
            return false;
        // The parent is unchanged, as tested above, so the quote already in the row still holds
        // and need not be looked up.
        m_list->replaceRow(at, rowFor(*it, before.comment.quote));
        return true;
    }
    case FeedThreadChange::Kind::removed: {
        const int at = m_list->rowOf(change.commentId);
        if (at < 0) {
            m_hidden.remove(change.commentId);
            return true;
        }
        // Removing the only row would leave a blank list; a rebuild puts the empty line there.
        if (rows.size() == 1)
            return false;
        // A row that quotes the removed comment has to change too, so one such row is enough to
        // rebuild all.
        for (const CommentList::Row& row : rows)
            if (row.comment.quote && row.comment.quote->id == change.commentId)
                return false;
        m_list->removeRow(at);
        return true;
    }
    }
    return false;
}

// Gives nothing while the post is not there or access is missing, and the list is then set without
// a card.
std::optional<FeedPostCardInput> FeedCommentsColumn::postCard() const
{
    if (!m_store->originalPost() || !m_store->hasAccess())
        return std::nullopt;
    FeedPostCardInput input;
    input.post = *m_store->originalPost();
    const std::optional<QString> me = m_links.myId();
    // With no known user id reporting is offered; a known user is refused it only for their own
    // post.
    input.canReport = !me || *me != input.post.author.id;
    return input;
}

void FeedCommentsColumn::refreshStatus()
{
    m_input->setEnabled(m_store->canSend());
    m_input->setQuote(m_store->replyQuote());
    m_input->setSending(m_store->isSending());
    publishSelection();

    const std::optional<QString> sent = m_store->lastSentCommentID();
    // Compared with the last id seen, so one sent comment asks for one scroll. If the id becomes
    // empty, a scroll still waiting is dropped as well.
    if (sent != m_lastSent) {
        m_lastSent = sent;
        m_pendingScroll = sent;
    }
    // The sent comment's row may come with the next publication of the thread.
    if (m_pendingScroll && m_list->scrollTo(*m_pendingScroll, PaintedColumn::Anchor::bottom, true))
        m_pendingScroll.reset();
    positionInitially();
}

// Places the list once in the column's life: at the target comment if one was given, otherwise at
// the last. It is called from several places and returns early until the first load is finished
// and the column is visible.
void FeedCommentsColumn::positionInitially()
{
    if (m_initialScrollDone || !m_store->initialLoadFinished() || !isVisible())
        return;
    const std::vector<FeedComment>& comments = m_store->comments();
    // The flag is still unset here, so an empty thread is positioned when its first comment
    // arrives.
    if (comments.empty())
        return;
    const QString last = comments.back().id;
    // Set before the refresh below, which comes back into this method through refreshStatus and
    // must find the work done.
    m_initialScrollDone = true;
    bool found = false;
    if (m_target) {
        // A deleted comment does not count as found: the user gets the toast, no row is
        // highlighted, and the list goes to the last comment.
        for (const FeedComment& comment : comments)
            if (comment.id == *m_target && !comment.isDeleted) {
                found = true;
                break;
            }
        m_highlighted = found ? m_target : std::nullopt;
        if (!found)
            setToast(FeedThread::commentUnavailableText);
        // Rows carry their own highlighted flag, so they are built again to show it.
        refresh();
    } else {
        m_highlighted.reset();
    }
    const QString to = found ? *m_target : last;
    QPointer<FeedCommentsColumn> self(this);
    // Waits for the event loop, so the scroll runs after the current call has finished with the
    // rows. The id is copied, as the comments may have changed by then. Of 5 comments with the
    // third as target, the third is centred; with no target, the fifth goes to the bottom.
    QTimer::singleShot(0, this, [self, to, found] {
        if (self)
            self->m_list->scrollTo(to, found ? PaintedColumn::Anchor::center : PaintedColumn::Anchor::bottom, false);
    });
}

void FeedCommentsColumn::retryLoad()
{
    m_store->load();
}

void FeedCommentsColumn::setToast(std::optional<QString> text)
{
    m_toast->setMessage(text);
    m_toast->raise();
}

void FeedCommentsColumn::startReply(const FeedComment& comment)
{
    // The reply strip is not set here: refreshStatus reads the quote from the store.
    m_store->beginReply(comment);
    m_input->field()->setFocus();
}

void FeedCommentsColumn::react(const FeedComment& comment, FeedReaction reaction)
{
    m_store->react(comment, reaction);
}

void FeedCommentsColumn::likePost()
{
    m_store->likePost();
}

void FeedCommentsColumn::askToDelete(const FeedComment& comment)
{
    // One question at a time: asking about another comment discards the box still open.
    if (m_alert)
        m_alert->deleteLater();
    auto* box = new QMessageBox(QMessageBox::NoIcon, CommentTexts::deleteTitle, CommentTexts::deleteTitle,
                                QMessageBox::NoButton, this);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box->addButton(CommentTexts::cancel, QMessageBox::RejectRole);
    QPushButton* destroy = box->addButton(CommentTexts::deleteButton, QMessageBox::DestructiveRole);
    // Both Return and Escape land on cancel, so deleting takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The handler keeps the thread and its own copy of the comment, because the row it came from
    // can be replaced while the box is open.
    std::shared_ptr<FeedThread> thread = m_store;
    connect(destroy, &QPushButton::clicked, this, [thread, comment] { thread->remove(comment); });
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    m_alert = box;
    // Returns at once; the answer comes through the connections above.
    box->open();
}

void FeedCommentsColumn::report(const FeedComment& comment)
{
    if (!m_links.report)
        return;
    const ReportTarget target = CommentColumnParts::commentTarget(comment.id, comment.author.id, comment.author.name());
    QPointer<FeedCommentsColumn> self(this);
    // Held weakly, so a report in progress does not keep the thread alive. The two steps are
    // independent: with the column gone the toast is skipped, but a thread still in use hides the
    // comment.
    std::weak_ptr<FeedThread> thread = m_store;
    const QString id = comment.id;
    m_links.report(target, this, [self, thread, id] {
        if (self)
            self->setToast(SafetyTexts::sent);
        // What the user reported leaves the thread they see.
        if (std::shared_ptr<FeedThread> held = thread.lock())
            held->hide({id});
    });
}

void FeedCommentsColumn::reportPost()
{
    if (!m_links.report || !m_store->originalPost())
        return;
    const Post& post = *m_store->originalPost();
    ReportTarget target;
    target.type = ReportTargetType::post;
    target.id = post.id;
    target.authorId = post.author.id;
    target.authorName = post.author.name();
    QPointer<FeedCommentsColumn> self(this);
    // Unlike a reported comment, the post stays in view; only the toast follows.
    m_links.report(target, this, [self] {
        if (self)
            self->setToast(SafetyTexts::sent);
    });
}

void FeedCommentsColumn::copy(const FeedComment& comment)
{
    copyText(comment.text);
}

void FeedCommentsColumn::copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void FeedCommentsColumn::savePostMedia()
{
    if (!m_links.saveMedia || !m_store->originalPost())
        return;
    QPointer<FeedCommentsColumn> self(this);
    // The callback may bring no notice, and then no toast is shown or replaced.
    m_links.saveMedia(*m_store->originalPost(), this, [self](std::optional<QString> notice) {
        if (self && notice)
            self->setToast(notice);
    });
}

void FeedCommentsColumn::openLink(const QUrl& url)
{
    if (m_links.openLink && url.isValid())
        m_links.openLink(url);
}

std::optional<QUrl> FeedCommentsColumn::linkOf(const FeedComment& comment) const
{
    return m_links.commentLink ? m_links.commentLink(m_post, comment.id) : std::nullopt;
}

void FeedCommentsColumn::copyLink(const FeedComment& comment)
{
    // Fully encoded, so the text is plain ASCII that survives pasting: a space in the path is
    // copied as %20.
    if (const std::optional<QUrl> url = linkOf(comment))
        copyText(url->toString(QUrl::FullyEncoded));
}

bool FeedCommentsColumn::canDelete(const FeedComment& comment) const
{
    // Without a user callback the store is asked with no user, and the decision stays with it.
    return m_store->canDelete(comment, m_links.user ? m_links.user() : std::nullopt);
}

bool FeedCommentsColumn::mayReport(const FeedComment& comment) const
{
    const std::optional<QString> me = m_links.myId();
    return !me || *me != comment.author.id;
}

void FeedCommentsColumn::toggleSelection(const QString& commentId)
{
    if (m_selected.contains(commentId))
        m_selected.remove(commentId);
    else
        m_selected.insert(commentId);
    // All rows are rebuilt, not just this one: the first selected comment switches selection mode
    // on in every row, and unselecting the last switches it off.
    refresh();
}

void FeedCommentsColumn::clearSelection()
{
    m_selected.clear();
    refresh();
}

void FeedCommentsColumn::publishSelection()
{
    m_selectionBar->setVisible(!m_selected.isEmpty());
    m_selectionLabel->setText(CommentTexts::selected(int(m_selected.size())));
}

// Checks the ids again at a later moment: a single one that has since been deleted, hidden or
// dropped from the thread refuses the whole set. An empty set passes if there is access, so
// forwardSelection turns that case away itself.
bool FeedCommentsColumn::canForward(const QSet<QString>& ids) const
{
    if (!m_store->hasAccess())
        return false;
    const std::vector<FeedComment>& comments = m_store->comments();
    for (const QString& id : ids) {
        const auto it = std::find_if(comments.begin(), comments.end(),
                                     [&](const FeedComment& comment) { return comment.id == id; });
        if (it == comments.end() || it->isDeleted
            || m_links.isHidden(ReportTargetType::comment, it->id, it->author.id))
            return false;
    }
    return true;
}

void FeedCommentsColumn::forwardOne(const FeedComment& comment)
{
    // Replaces any earlier selection. The id is taken before refresh, after which the comment,
    // possibly part of a replaced row, is not read again.
    m_selected = {comment.id};
    refresh();
    forwardSelection();
}

void FeedCommentsColumn::forwardSelection()
{
    std::vector<FeedForwardItem> items;
    QSet<QString> ids;
    // Walks the thread, not the set, so items go out in the thread's order whatever order they
    // were picked in. With A and B selected and B since deleted, only A is sent and only A is
    // checked later.
    for (const FeedComment& comment : m_store->comments()) {
        if (!m_selected.contains(comment.id) || comment.isDeleted
            || m_links.isHidden(ReportTargetType::comment, comment.id, comment.author.id))
            continue;
        ids.insert(comment.id);
        items.push_back(FeedForwardItem::fromComment(comment, m_post.id));
    }
    if (!m_store->hasAccess() || ids.isEmpty() || !m_links.forward)
        return;
    QPointer<FeedCommentsColumn> self(this);
    // Set before the call, so that a callback arriving at once still leaves it false.
    m_forwarding = true;
    m_links.forward(
        std::move(items), [self, ids] { return self && self->canForward(ids); }, this,
        [self](bool byItsAction) {
            if (!self)
                return;
            self->m_forwarding = false;
            // The selection is cleared only when the callback reports true; otherwise it stays for
            // another try.
            if (byItsAction)
                self->clearSelection();
        });
}

void FeedCommentsColumn::sendComment()
{
    // The field keeps its text for now; the sent signal clears it, so a failed send loses nothing.
    m_store->send(m_input->text());
}

} // namespace qelt
