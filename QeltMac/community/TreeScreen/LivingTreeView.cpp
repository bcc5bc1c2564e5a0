/*
 * Shows the kin tree of a source on a canvas and carries out what its cards ask for. A tree change
 * runs relayout and then refresh, which picks the stacked page and feeds the canvas from the
 * cached pair of tree and layout in m_laidOut. The first layout can wait until the view is
 * visible. Card actions all enter through handle, either from the canvas or from the summary
 * dialog, whose button calls back into it with edit or propose.
 */
#include "TreeScreen/LivingTreeView.h"

#include "Account/User.h"
#include "CommunityKit/CommunityText.h"
#include "PaneNavigation/PaneNavigator.h"
#include "TreeCanvas/KinAvatar.h"
#include "TreeCanvas/KinTreeSource.h"
#include "Trees/FamilyPrefs.h"
#include "Trees/TreeText.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

// Composes the full name from its parts and falls back to a dash, so the window title and heading
// are never blank.
QString KinPersonSummary::nameOf(const KinPerson& person)
{
    const QString name = User::composeFullName(person.lastName, person.firstName, person.middleName, person.maidenName);
    return name.isEmpty() ? TreeText::dash : name;
}

KinPersonSummary::KinPersonSummary(const KinPerson& person, bool own, std::function<void(KinCardAction)> onAction,
                                   QWidget* parent)
    : QDialog(parent), m_onAction(std::move(onAction))
{
    const ViewTheme& theme = ViewTheme::current();
    setWindowTitle(nameOf(person));
    setFixedWidth(420);
    setMinimumHeight(220);
    fillWithBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* avatar = new KinAvatarView(KinAvatar{person.gender, person.avatarUrl, 52, true}, header);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    QLabel* name = kitLabel(nameOf(person), theme.sizeFont(18, QFont::Bold), theme.colors().text, header);
    followTextSize(name, 18, QFont::Bold);
    name->setWordWrap(true);
    setAccessibleLeaf(name, QAccessible::Heading);
    name->setAccessibleName(nameOf(person));
    row->addWidget(name, 1);
    column->addWidget(header);
    const std::optional<qint64> year = person.birthYear();
    if (year) {
        column->addSpacing(12);
        QLabel* line = kitLabel(TreeText::birthYearLine(*year), KitTextStyle::body, std::nullopt, theme.colors().text, this);
        setAccessibleLeaf(line, QAccessible::StaticText);
        line->setAccessibleName(line->text());
        column->addWidget(line);
    }
    if (person.matchedUserId) {
        // The first line under the header stands 12 away and a following one 6, so this gap
        // depends on whether the year line was added.
        column->addSpacing(year ? 6 : 12);
        QLabel* line = kitLabel(TreeText::linkedToAccount, KitTextStyle::body, std::nullopt, theme.colors().text, this);
        setAccessibleLeaf(line, QAccessible::StaticText);
        line->setAccessibleName(line->text());
        column->addWidget(line);
    }
    column->addSpacing(20);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* action = new TextButton(own ? TreeText::edit : TreeText::propose, TextButtonLook::secondary, this);
    action->setAutoDefault(false);
    if (!own)
        action->setToolTip(TreeText::proposeSubtitle);
    // Fixed when the dialog is built, so the action matches the caption the button was given.
    const KinCardAction chosen = own ? KinCardAction::edit : KinCardAction::propose;
    // The callback is copied to a local before accept closes the dialog, so the call does not
    // depend on the dialog's member afterwards.
    connect(action, &QPushButton::clicked, this, [this, chosen] {
        // The summary closes first, then the action runs.
        auto run = m_onAction;
        accept();
        if (run)
            run(chosen);
    });
    buttons->addWidget(action);
    buttons->addStretch();
    auto* done = new TextButton(QStringLiteral("Готово"), TextButtonLook::primary, this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

LivingTreeView::LivingTreeView(QString familyId, KinTreeSource& source, PaneNavigator* nav, LivingTreeLinks links,
                               QWidget* parent, TreeZoomClock* clock)
    : QWidget(parent), m_familyId(std::move(familyId)), m_source(source), m_nav(nav), m_links(std::move(links))
{
    m_stack = new QStackedLayout(this);
    m_noUser = new CenteredNote(CommunityText::noUser, std::nullopt, this);
    m_empty = new CenteredNote(TreeText::livingEmpty, std::nullopt, this);
    m_placeholder = new QWidget(this);
    m_host = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(m_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new LivingTreeCanvasView(m_host, clock);
    m_canvas->setPhotos(source.photos());
    hostLayout->addWidget(m_canvas);
    m_control.view = m_canvas;
    m_controls = new TreeZoomControls(m_control, m_host);
    m_stack->addWidget(m_noUser);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_host);
    m_toast = new Toast(this);
    m_chats = new DirectChatPort(m_links.directChat, this);
    connect(m_chats, &DirectChatPort::failed, m_toast, [this](const QString& text) { m_toast->setMessage(text); });
    // The pane goes first, so that the chat is what the user sees.
    connect(m_chats, &DirectChatPort::found, this, [this] {
        // The navigator may be gone, and its close() yields a callable that can be empty; both are
        // checked before the second pair of parentheses runs it.
        if (m_nav && m_nav->close())
            m_nav->close()();
    });
    // The canvas keeps this callback, so it holds a guarded pointer and does nothing once the view
    // is gone.
    QPointer<LivingTreeView> self(this);
    m_canvas->onAction = [self](KinCardAction action, const KinPerson& person) {
        if (self)
            self->handle(action, person);
    };
    // Relayout comes first because refresh draws from m_laidOut, not from the source; the other
    // way round the canvas would get the previous tree. With no tree the cached layout stays, and
    // is reused if an equal tree returns.
    connect(&m_source, &KinTreeSource::treeChanged, this, [this] {
        if (m_source.tree())
            relayout(*m_source.tree());
        refresh();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] { refresh(); });
    refresh();
}

LivingTreeView::~LivingTreeView()
{
    // The canvas is a child and is deleted only later, by the base class destructor, so its
    // callback is cleared while the view's members still exist.
    m_canvas->onAction = nullptr;
}

void LivingTreeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first layout is made when the tab first comes on screen.
    if (!m_laidOut && m_source.tree() && m_source.tree()->count() >= 2) {
        // Needed for a tree that arrived before the view was visible: refresh leaves the
        // placeholder up for a hidden view.
        relayout(*m_source.tree());
        refresh();
    }
}

void LivingTreeView::relayout(const KinTree& tree)
{
    // An equal tree keeps its layout, so repeated change signals cost one comparison and m_layouts
    // counts only real computations.
    if (m_laidOut && m_laidOut->first == tree)
        return;
    ++m_layouts;
    m_laidOut = std::make_pair(tree, KinLayout::compute(tree, false));
}

void LivingTreeView::refresh()
{
    const std::optional<KinTree>& tree = m_source.tree();
    if (!tree) {
        m_content = Content::noUser;
        m_stack->setCurrentWidget(m_noUser);
        return;
    }
    // A tree of one person gets the empty note; the canvas starts at two.
    if (tree->count() < 2) {
        m_content = Content::empty;
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (!m_laidOut) {
        m_content = Content::placeholder;
        m_stack->setCurrentWidget(m_placeholder);
        // The nested refresh cannot loop: relayout has filled m_laidOut, so the second pass skips
        // this branch and reaches the canvas. A hidden view keeps the placeholder until showEvent.
        if (isVisible()) {
            relayout(*tree);
            refresh();
        }
        return;
    }
    m_content = Content::canvas;
    // The canvas is fed before its page is raised, so it does not appear with old content.
    feedCanvas();
    m_stack->setCurrentWidget(m_host);
}

// Requires m_laidOut to be set, since it is dereferenced below; refresh calls this only after
// checking it.
void LivingTreeView::feedCanvas()
{
    m_control.view = m_canvas;
    KinTreePort* port = m_source.port();
    QPointer<KinTreePort> guarded(port);
    // The port is guarded because the canvas keeps this function; once the port is gone, nobody
    // counts as own.
    m_canvas->isOwn = [guarded](const KinPerson& person) { return guarded && guarded->isOwn(person); };
    const FamilyPrefs prefs = port ? port->familyPrefs(m_familyId) : FamilyPrefs{};
    // The stored lightening is forced into 0 to 1, so 1.4 becomes 1.0 and -0.2 becomes 0.0.
    m_canvas->setBackground(prefs.bgUrl, std::clamp(prefs.bgLighten, 0.0, 1.0));
    m_canvas->updateTree(m_laidOut->first, m_laidOut->second);
}

void LivingTreeView::handle(KinCardAction action, const KinPerson& person)
{
    KinTreePort* port = m_source.port();
    // Ownership is asked anew on each call, so an action chosen in a summary is judged by the
    // port's answer now, not the one from when the summary opened.
    const bool own = port && port->isOwn(person);
    switch (action) {
    case KinCardAction::show: {
        // At most one summary is kept open. m_summary is a guarded pointer, so it reads null after
        // the dialog has deleted itself.
        if (m_summary)
            m_summary->close();
        QPointer<LivingTreeView> self(this);
        // The person is captured by value, as the summary may outlast the tree that the reference
        // came from.
        auto* summary = new KinPersonSummary(person, own, [self, person](KinCardAction chosen) {
            if (self)
                self->handle(chosen, person);
        }, this);
        summary->setAttribute(Qt::WA_DeleteOnClose);
        summary->setWindowModality(Qt::WindowModal);
        m_summary = summary;
        // open() returns at once, so the choice arrives later through the callback.
        summary->open();
        return;
    }
    case KinCardAction::edit: {
        if (!own || !m_nav || !m_links.relativesPage)
            return;
        const QString id = person.id;
        auto page = m_links.relativesPage;
        // The page function and id are captured by value, so the builder does not need this view.
        // The path starts with just the focused person.
        m_nav->push([page, id](PaneNavigator& nav) { return page(id, QStringList{id}, nav); }, TreeText::myFamily);
        return;
    }
    case KinCardAction::propose:
        // One's own card is edited, not proposed on, and without a creator there is nobody to
        // write to. This check also makes the dereference below valid.
        if (own || !person.createdByUserId)
            return;
        openCreatorChat(person, *person.createdByUserId);
        return;
    }
}

void LivingTreeView::openCreatorChat(const KinPerson& person, const QString& creatorId)
{
    QString title = User::composeFullName(person.lastName, person.firstName, person.middleName, person.maidenName);
    if (title.isEmpty())
        title = TreeText::proposeChatFallbackTitle;
    // The outcome comes through the port's signals connected in the constructor: found closes the
    // pane, failed shows a toast.
    m_chats->open(creatorId, title);
}

} // namespace qelt
