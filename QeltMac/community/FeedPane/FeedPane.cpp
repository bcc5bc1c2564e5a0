/*
 * Shows one feed at a time: FeedPane builds a FeedColumns for the chosen family's store and
 * replaces it whole when the model's family changes. Within the columns, store signals lead to
 * storeChanged, which picks the page, refills the cards and ends in place, the one spot that
 * decides which columns are visible and where. User actions go the other way, from a card's post
 * id through postOf to the store or to a link. Callbacks hold QPointers, since columns and store
 * can go away while a dialog, a report or a refresh is still running.
 */
#include "FeedPane/FeedPane.h"

#include "Feed/FeedTexts.h"
#include "FeedParts/CreatePostSheet.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "FeedParts/FeedPhotoViewer.h"
#include "FeedParts/FeedPostList.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SocialDeleteConfirm.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/SocialPaneParts.h"
#include "ViewKit/SocialPill.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// A line one pixel thick. The horizontal one sits in the posts column's layout, while the vertical
// one has no layout and gets its geometry from place().
QWidget* divider(QWidget* parent, bool vertical)
{
    auto* line = new QWidget(parent);
    // The theme's line in force, a theme switched while the section is open too.
    fillWith(*line, &KitColors::divider);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

} // namespace

// Builds the fixed parts once; pills, cards and the visible page are filled by rebuildPills and
// storeChanged. Both run at the end because they use the title, the pages, the list and the
// divider, which must exist by then.
FeedColumns::FeedColumns(FeedPaneModel& model, FeedSection& store, FeedPaneLinks links, QWidget* parent)
    : QWidget(parent), m_model(model), m_store(&store), m_links(std::move(links))
{
    fillWithBackground(*this);

    m_postsColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_postsColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(2);
    // The callbacks below are held by other objects and may be called after these columns have
    // been replaced; self is then null and they do nothing.
    QPointer<FeedColumns> self(this);
    buttonRow->addWidget(new IconButton(QStringLiteral("megaphone"), FeedPaneTexts::channels, 15, std::nullopt, [self] {
        if (self && self->m_links.openChannelCatalog)
            self->m_links.openChannelCatalog();
    }));
    buttonRow->addWidget(new IconButton(QStringLiteral("arrow.clockwise"), FeedPaneTexts::refresh, 14, std::nullopt,
                                        [self] {
                                            if (self)
                                                self->refresh();
                                        }));
    buttonRow->addWidget(new IconButton(QStringLiteral("square.and.pencil"), FeedTexts::newPost, 15, std::nullopt,
                                        [self] {
                                            if (self)
                                                self->openComposer();
                                        }));
    const std::optional<FeedFamily> family = m_model.selectedFamily();
    auto* header = new SocialPaneHeader(family ? family->name : FeedTexts::title, buttons, m_postsColumn);
    m_title = header->titleLabel();
    column->addWidget(header);

    m_pillsArea = new QScrollArea(m_postsColumn);
    m_pillsArea->setFrameShape(QFrame::NoFrame);
    m_pillsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pillsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row of pills is stretched to the strip's width, where its trailing stretch keeps the
    // pills at the left; a longer row keeps its own width and scrolls.
    m_pillsArea->setWidgetResizable(true);
    // The pills take the focus, not the strip that holds them.
    m_pillsArea->setFocusPolicy(Qt::NoFocus);
    // The extra 8 is the bottom margin that rebuildPills gives the row. Change the two together,
    // or the pills are cut or no longer fit the strip.
    m_pillsArea->setFixedHeight(SocialPill::kHeight + 8);
    m_pillsArea->viewport()->setAutoFillBackground(false);
    column->addWidget(m_pillsArea);
    column->addWidget(divider(m_postsColumn, false));

    m_content = new QStackedWidget(m_postsColumn);
    m_state = new SocialStateView(m_content);
    m_content->addWidget(m_state);

    m_empty = new QWidget(m_content);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(10);
    empty->addStretch(1);
    const KitColors& colors = ViewTheme::current().colors();
    auto* mark = new SymbolMark(QStringLiteral("newspaper"), withOpacity(colors.primary, 0.4), 64, KitIcons::boxFor(54), m_empty);
    // Decoration: the title under it says what the state is.
    setAccessibleHidden(mark);
    // Set in the 54-point system font, so it grows with the text around it.
    const auto scaleMark = [mark] {
        const double scale = ViewTheme::current().textScale();
        // Rounded up to whole pixels: a text scale of 1.1 gives 70.4, so 71.
        mark->setSize(int(std::ceil(64 * scale)), KitIcons::boxFor(54 * scale));
    };
    scaleMark();
    // With mark as the context object the connection ends when mark is destroyed, so the plain
    // pointer in the lambda is not used after that.
    connect(&ViewTheme::current(), &ViewTheme::changed, mark, scaleMark);
    empty->addWidget(mark, 0, Qt::AlignHCenter);
    auto* emptyTitle = kitLabel(FeedTexts::emptyTitle, KitTextStyle::title3, QFont::DemiBold, colors.text, m_empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    auto* emptyText = kitLabel(FeedTexts::emptyText, KitTextStyle::body, std::nullopt, colors.textSecondary, m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    empty->addWidget(emptyText);
    m_emptyButton = new TextButton(FeedTexts::newPost, TextButtonLook::primary, m_empty);
    connect(m_emptyButton, &QPushButton::clicked, this, &FeedColumns::openComposer);
    empty->addSpacing(6);
    empty->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_content->addWidget(m_empty);

    // The list names a post by its id, and the post is looked up when the action runs. An action
    // on a post that has left the store meanwhile therefore does nothing.
    FeedPostList::Actions actions;
    actions.like = [self](const QString& id) {
        if (self)
            self->like(id);
    };
    actions.react = [self](const QString& id, FeedReaction reaction) {
        if (self)
            self->react(id, reaction);
    };
    actions.comments = [self](const QString& id) {
        if (self)
            self->toggleComments(id);
    };
    actions.author = [self](const QString& id) {
        if (!self)
            return;
        const std::optional<Post> post = self->postOf(id);
        if (post && self->m_links.views.openAuthor)
            self->m_links.views.openAuthor(post->author.id, self);
    };
    actions.entry = [self](const QString& id, FeedCardEntry entry) {
        if (self)
            self->act(id, entry);
    };
    actions.openLink = [self](const QUrl& url) {
        if (self && self->m_links.views.openLink)
            self->m_links.views.openLink(url);
    };
    actions.openPhoto = [self](const QString& id, int index) {
        if (self)
            self->openPhoto(id, index);
    };
    actions.reachedLast = [self] {
        if (self && self->m_store)
            self->m_store->loadMore();
    };
    m_list = new FeedPostList(std::move(actions), m_content);
    m_list->setPictures(m_links.views.pictures);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    m_divider = divider(this, true);
    m_toast = new Toast(this);

    connect(&store, &FeedSection::stateChanged, this, &FeedColumns::storeChanged);
    connect(&store, &FeedSection::statusChanged, this, &FeedColumns::storeChanged);
    connect(&store, &FeedSection::notice, this, &FeedColumns::setToast);
    // A post the store reports as removed ends its thread for good. A post that is merely absent
    // from the list keeps its thread, hidden by place() until it returns.
    connect(&store, &FeedSection::removed, this, [this](const QString& postId) {
        if (m_openPost == postId)
            closeComments();
    });
    connect(&m_model, &FeedPaneModel::familiesChanged, this, &FeedColumns::rebuildPills);
    if (m_links.views.onHiddenChanged)
        m_links.views.onHiddenChanged(this, [self] {
            if (self)
                self->storeChanged();
        });
    rebuildPills();
    storeChanged();
}

// A confirmation still open must not outlast the columns that asked for it. m_confirm is a
// QPointer, so it is already null if the dialog has gone by itself.
FeedColumns::~FeedColumns()
{
    if (m_confirm)
        m_confirm->deleteLater();
}

void FeedColumns::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every time the columns come on screen: a store that was reset meanwhile loads again,
    // one that has left idle ignores it. A window merely restored is no new showing.
    if (m_store && !event->spontaneous())
        m_store->start();
}

void FeedColumns::openPhoto(const QString& postId, int photoIndex)
{
    const std::optional<Post> post = postOf(postId);
    // One photo sheet at a time: a second request is ignored while the first sheet exists.
    if (!post || m_photoViewer)
        return;
    // The same pictures the cards show.
    auto* viewer = new FeedPhotoViewer(post->photos(), photoIndex, MacPublicImage::loaderOf(m_links.views.pictures),
                                       window());
    // Deletion on close also clears the m_photoViewer QPointer, and that is what lets the next
    // photo open. Without it the check above would refuse every later request.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowModality(Qt::WindowModal);
    viewer->setWindowTitle(QStringLiteral("Фото"));
    m_photoViewer = viewer;
    viewer->open();
}

// Returns a copy, so a caller can go on using the post even if the call it makes next changes the
// store's list. Gives nothing when the store is gone or does not hold the id.
std::optional<Post> FeedColumns::postOf(const QString& id) const
{
    if (!m_store)
        return std::nullopt;
    for (const Post& post : m_store->posts())
        if (post.id == id)
            return post;
    return std::nullopt;
}

// While the user's id is unknown no post counts as their own, so storeChanged then offers the
// report entry on every card. The myId link must be set: it is called without a check, and an
// empty std::function throws.
bool FeedColumns::isMine(const Post& post) const
{
    const std::optional<QString> me = m_links.views.myId();
    return me && *me == post.author.id;
}

// Makes the whole row anew, at the start and whenever the families change, and sets the header's
// title too, since the chosen family's name may have arrived or changed with them.
void FeedColumns::rebuildPills()
{
    for (SocialPill* pill : m_pills)
        pill->deleteLater();
    m_pills.clear();
    const std::vector<FeedFamily>& families = m_model.families();
    // Without families the only pill would be the general feed, which leaves nothing to choose, so
    // the strip is hidden.
    m_pillsArea->setVisible(!families.empty());
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(14, 0, 14, 8);
    row->setSpacing(6);
    QPointer<FeedPaneModel> model(&m_model);
    auto add = [&](const QString& title, std::optional<QString> id) {
        auto* pill = new SocialPill(title, holder);
        // Two empty optionals compare equal, so the first pill, added with no id, is the selected
        // one when no family is chosen.
        pill->setSelected(m_model.familyId() == id);
        // The click only tells the model. Its familyIdChanged makes FeedPane build new columns
        // with their own pills, so the selection is not updated here.
        connect(pill, &QAbstractButton::clicked, this, [model, id] {
            if (model)
                model->setFamilyId(id);
        });
        row->addWidget(pill);
        m_pills.push_back(pill);
    };
    add(FeedTexts::title, std::nullopt);
    for (const FeedFamily& family : families)
        add(family.name, family.id);
    row->addStretch(1);
    // QScrollArea owns its widget and deletes the previous holder here, along with any old pills
    // still in it. m_pills was cleared above and holds only the new ones, so no pointer to a
    // deleted pill is left.
    m_pillsArea->setWidget(holder);
    const std::optional<FeedFamily> family = m_model.selectedFamily();
    m_title->setText(family ? family->name : FeedTexts::title);
}

// Brings the whole view in line with the store, and is called after every change of the store or
// of the open thread. It reads everything afresh and keeps no record of what changed, so extra
// calls do no harm beyond the work.
void FeedColumns::storeChanged()
{
    if (!m_store)
        return;
    const auto& state = m_store->state().state;
    using State = FetchState<std::vector<Post>>;
    if (const auto* failed = std::get_if<State::Failed>(&state)) {
        QPointer<FeedSection> store = m_store;
        // A failure shows its text with an action that loads again. The other states short of
        // loaded, below, pass neither text nor action.
        m_state->show(FeedTexts::error(failed->message), [store] {
            if (store)
                store->load();
        });
        m_content->setCurrentWidget(m_state);
    } else if (!std::holds_alternative<State::Loaded>(state)) {
        m_state->show(std::nullopt, {});
        m_content->setCurrentWidget(m_state);
    } else if (m_store->posts().empty()) {
        m_content->setCurrentWidget(m_empty);
    } else {
        m_content->setCurrentWidget(m_list);
    }
    // The cards are refilled whichever page is in front, so the list does not keep old posts
    // behind an error or the empty page.
    std::vector<FeedPostCardInput> cards;
    cards.reserve(m_store->posts().size());
    for (const Post& post : m_store->posts()) {
        FeedPostCardInput card;
        card.post = post;
        card.selected = m_openPost == post.id;
        card.likeInFlight = m_store->likesInFlight().contains(post.id);
        card.canDelete = m_store->canDelete(post);
        // Decides two entries: one's own post can be neither reported nor opened by its author.
        // Someone else's post without an author id can be reported but has no author action.
        const bool mine = isMine(post);
        card.canReport = !mine;
        card.hasAuthorAction = !mine && !post.author.id.isEmpty();
        card.hasReactions = true;
        cards.push_back(std::move(card));
    }
    m_list->setCards(std::move(cards));
    m_list->setLoadingMore(m_store->isLoadingMore());
    updateColumn();
}

void FeedColumns::updateColumn()
{
    // The thread's post left the list (deleted live, or hidden): the column hides, kept
    // open, until the post is back.
    place();
}

// Opens the post's thread, or closes it if it is the one already open. Another post's thread is
// replaced directly, so there is at most one column. An id the store does not hold leaves the open
// thread as it is.
void FeedColumns::toggleComments(const QString& postId)
{
    if (m_openPost == postId) {
        closeComments();
        return;
    }
    const std::optional<Post> post = postOf(postId);
    if (!post || !m_store)
        return;
    if (m_column)
        m_column->deleteLater();
    m_column = nullptr;
    m_openPost = postId;
    m_comments = m_store->thread(*post);
    QPointer<FeedColumns> self(this);
    m_column = new FeedCommentsColumn(m_comments, *post, m_links.views, [self] {
        if (self)
            self->closeComments();
    }, std::nullopt, this);
    m_column->show();
    // Needed after m_openPost and m_column are set: it marks the card as selected and, through
    // updateColumn and place(), gives the new column its geometry.
    storeChanged();
}

void FeedColumns::closeComments()
{
    // The keys that were in the thread go back to the posts, onto the post it was of.
    const QWidget* focus = QApplication::focusWidget();
    // Asked before the column is hidden, because hiding a widget that has the focus takes the
    // focus away from it.
    const bool focusInColumn = focus && m_column && m_column->isAncestorOf(focus);
    m_comments.reset();
    m_openPost.reset();
    if (m_column) {
        m_column->hide();
        // Not deleted at once: the column's own close callback leads here, and its code is still
        // running.
        m_column->deleteLater();
    }
    m_column = nullptr;
    storeChanged();
    // Checked after storeChanged: in a narrow window the posts were hidden behind the thread, and
    // only place() has made the list visible again. If an error or the empty page is in front, the
    // focus is not moved.
    if (focusInColumn && m_list->isVisible())
        m_list->setFocus(RowKeys::lastPressByKeyboard() ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
}

// Sets visibility and geometry together, after each resize and each storeChanged. A thread counts
// as open only if its post is still in the store, so m_openPost may be set while the column is
// hidden.
void FeedColumns::place()
{
    const int w = width(), h = height();
    const bool narrow = w < narrowBelow;
    const bool open = m_column && m_openPost && postOf(*m_openPost);
    if (m_column)
        m_column->setVisible(open);
    m_postsColumn->setVisible(!(narrow && open));
    m_divider->setVisible(open);
    if (!open) {
        m_postsColumn->setGeometry(0, 0, w, h);
        return;
    }
    if (narrow) {
        m_divider->setGeometry(0, 0, 1, h);
        m_column->setGeometry(0, 0, w, h);
    } else {
        // At a width of 760 the posts get 760 - 1 - 360 = 399, the line stands at 399 and the
        // comments start at 400. At 759 the comments take the whole width and the posts are
        // hidden.
        const int posts = w - 1 - commentsWidth;
        m_postsColumn->setGeometry(0, 0, posts, h);
        m_divider->setGeometry(posts, 0, 1, h);
        m_column->setGeometry(posts + 1, 0, commentsWidth, h);
    }
    // A comments column is created later than the toast and would otherwise lie over it.
    m_toast->raise();
}

void FeedColumns::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void FeedColumns::like(const QString& postId)
{
    const std::optional<Post> post = postOf(postId);
    if (post && m_store)
        m_store->like(*post);
}

void FeedColumns::react(const QString& postId, FeedReaction reaction)
{
    const std::optional<Post> post = postOf(postId);
    if (post && m_store)
        m_store->react(*post, reaction);
}

// Runs an entry of a card's menu. Every case returns and there is no default, so a compiler that
// checks switches over enums can point out an entry added later and not handled here.
void FeedColumns::act(const QString& postId, FeedCardEntry entry)
{
    const std::optional<Post> post = postOf(postId);
    if (!post)
        return;
    switch (entry) {
    case FeedCardEntry::saveMedia: {
        if (!m_links.views.saveMedia)
            return;
        QPointer<FeedColumns> self(this);
        // Saving may end without a notice, and then no toast is shown and one already on screen is
        // left alone.
        m_links.views.saveMedia(*post, this, [self](std::optional<QString> notice) {
            if (self && notice)
                self->setToast(notice);
        });
        return;
    }
    case FeedCardEntry::copyText:
        QGuiApplication::clipboard()->setText(post->text, QClipboard::Clipboard);
        return;
    case FeedCardEntry::comments:
        toggleComments(postId);
        return;
    case FeedCardEntry::report:
        report(*post);
        return;
    case FeedCardEntry::delete_:
        askToDelete(*post);
        return;
    }
}

void FeedColumns::askToDelete(const Post& post)
{
    // Asking again replaces the earlier question, so a confirmation cannot remain for a post asked
    // about before.
    if (m_confirm)
        m_confirm->deleteLater();
    // The dialog keeps the store and its own copy of the post, not a reference to the caller's.
    // Confirming thus works even if the post has left the list while the question was open.
    QPointer<FeedSection> store = m_store;
    m_confirm = socialDeleteConfirmDialog({QUuid::createUuid(), FeedTexts::deleteConfirmTitle, FeedTexts::deleteConfirmText,
                                           FeedTexts::deleteMenuTitle,
                                           [store, post] {
                                               if (store)
                                                   store->remove(post);
                                           }},
                                          this);
}

void FeedColumns::report(const Post& post)
{
    if (!m_links.views.report)
        return;
    ReportTarget target;
    target.type = ReportTargetType::post;
    target.id = post.id;
    target.authorId = post.author.id;
    target.authorName = post.author.name();
    QPointer<FeedColumns> self(this);
    QPointer<FeedSection> store = m_store;
    // Copied because the report may finish long after this call, when the post passed by reference
    // no longer exists.
    const QString id = post.id;
    // The two pointers are checked apart. If another family was chosen while the report was open,
    // the columns are gone and show no toast, yet the post is still taken out of the store if that
    // lives.
    m_links.views.report(target, this, [self, store, id] {
        if (self) {
            self->setToast(SafetyTexts::sent);
            if (self->m_openPost == id)
                self->closeComments();
        }
        // What the user reported leaves the feed they see.
        if (store)
            store->removeLocal({id});
    });
}

void FeedColumns::openComposer()
{
    if (!m_store)
        return;
    // An earlier sheet is dropped first, so m_composer follows only the newest one.
    if (m_composer)
        m_composer->deleteLater();
    QPointer<FeedColumns> self(this);
    m_composer = new CreatePostSheet(m_store->composer(), m_model.selectedFamily(), this);
    m_composer->open();
}

void FeedColumns::refresh()
{
    // The families reload once the feed's refresh has ended, whatever it said.
    QPointer<FeedPaneModel> model(&m_model);
    const auto families = [model] {
        if (model)
            model->loadFamilies();
    };
    // Without a store there is no refresh to wait for, so the families load at once.
    if (m_store)
        m_store->refresh(families);
    else
        families();
}

void FeedColumns::setToast(std::optional<QString> text)
{
    m_toast->setMessage(text);
    m_toast->raise();
}

// The layout must exist before rebuild, which adds the columns to it. The direct call builds the
// first columns, as the signal only comes with a later change of family.
FeedPane::FeedPane(FeedPaneModel::Sources sources, FeedPaneLinks links, QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<FeedPaneModel>(std::move(sources))), m_links(std::move(links))
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_model.get(), &FeedPaneModel::familyIdChanged, this, &FeedPane::rebuild);
    rebuild();
}

// Left to QWidget's destructor, the child columns would be deleted after m_model, a member of this
// class, while still holding a reference to it.
FeedPane::~FeedPane()
{
    // The columns observe the model: they go first.
    delete m_columns.data();
}

void FeedPane::rebuild()
{
    if (m_columns) {
        m_layout->removeWidget(m_columns);
        m_columns->hide();
        // Deferred because a click on a pill inside these columns leads here through the model,
        // and that pill is still handling its click. Hiding them first keeps the old columns from
        // showing beside the new ones until they are deleted.
        m_columns->deleteLater();
    }
    m_columns = nullptr;
    // With no store for the choice the pane stays empty until the family changes again.
    FeedSection* store = m_model->store();
    if (!store)
        return;
    // The links are passed as a copy, so the pane keeps its own set for the next columns.
    m_columns = new FeedColumns(*m_model, *store, m_links, this);
    m_layout->addWidget(m_columns);
}

void FeedPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the section comes on screen (a family joined or left meanwhile shows),
    // not when its window is merely restored.
    if (!event->spontaneous())
        m_model->loadFamilies();
}

} // namespace qelt
