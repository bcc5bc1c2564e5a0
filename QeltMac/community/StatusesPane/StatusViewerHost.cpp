/*
 * Puts a StatusViewerPanel behind the StatusPaneViewer interface that the pane drives. make()
 * builds the panel with actions that call back into the pane, and modelChanged() turns the model's
 * signal into the pane's changed callback. The panel can go before the host, because
 * contextEnded() deletes it, so the methods that reach into it test m_panel first and otherwise
 * answer closed, nothing or do nothing.
 */
#include "StatusesPane/StatusViewerHost.h"

#include "StatusViewer/StatusViewerModel.h"
#include "StatusViewer/StatusViewerPanel.h"
#include "StoryMedia/StoryMediaContext114.h"

namespace qelt {

std::unique_ptr<StatusPaneViewer> StatusViewerHost::make(StatusesPane& pane, StoryMediaContext114& context,
                                                         StatusViewerPanel::LoaderMaker loader)
{
    StatusesSection* section = pane.section();
    if (!section)
        return nullptr;
    // The actions live in the panel and hold the pane weakly, so once the pane is destroyed they
    // do nothing.
    QPointer<StatusesPane> owner(&pane);
    StatusViewerActions actions;
    actions.like = [owner](const StatusItem& item) {
        if (owner)
            owner->likeStatus(item);
    };
    actions.comments = [owner](const StatusItem& item) {
        if (owner)
            owner->toggleComments(item);
    };
    actions.openAuthor = [owner](const StatusAuthor& author) {
        if (owner)
            owner->openAuthor(author);
    };
    actions.menu = [owner](QMenu& menu, const StatusItem& item) {
        if (owner)
            owner->fillStatusMenu(menu, item);
    };
    actions.openLink = pane.links().safety.openLink;
    actions.loadPhoto = pane.links().loadPhoto;
    // Made without a parent: the pane's hostViewer() gives it one by inserting view() into its
    // layout.
    auto* panel = new StatusViewerPanel(*section, context, std::move(actions), nullptr, std::move(loader));
    std::unique_ptr<StatusViewerHost> host(new StatusViewerHost(panel));
    StatusViewerHost* self = host.get();
    // The panel is the receiver, so this connection dies with it. The plain self pointer holds
    // because the host deletes the panel in its destructor.
    QObject::connect(&panel->model(), &StatusViewerModel::changed, panel, [self] { self->modelChanged(); });
    self->m_ended = QObject::connect(&context, &QObject::destroyed, &context, [self] { self->contextEnded(); });
    return host;
}

StatusViewerHost::StatusViewerHost(StatusViewerPanel* panel) : m_panel(panel) {}

StatusViewerHost::~StatusViewerHost()
{
    // Here the receiver is the context, which may outlive the host; left connected, its end would
    // call contextEnded() on a destroyed object.
    QObject::disconnect(m_ended);
    // The panel lives in the pane's layout; the pane lets its viewer go before its children.
    delete m_panel.data();
}

QWidget* StatusViewerHost::view()
{
    return m_panel.data();
}

bool StatusViewerHost::isOpen() const
{
    return m_panel && m_panel->isOpen();
}

std::optional<QString> StatusViewerHost::currentAuthorId() const
{
    if (!m_panel)
        return std::nullopt;
    const std::optional<StatusGroup> group = m_panel->model().currentGroup();
    return group ? std::optional<QString>(group->author.id) : std::nullopt;
}

std::optional<StatusItem> StatusViewerHost::currentItem() const
{
    return m_panel ? m_panel->model().currentItem() : std::nullopt;
}

void StatusViewerHost::open(const std::vector<StatusGroup>& groups, const QString& authorId)
{
    if (m_panel)
        m_panel->open(groups, authorId);
}

void StatusViewerHost::close()
{
    if (m_panel)
        m_panel->model().close();
}

void StatusViewerHost::removeStatus(const QString& id)
{
    if (m_panel)
        m_panel->model().removeStatus(id);
}

void StatusViewerHost::setTabVisible(bool visible)
{
    if (m_panel)
        m_panel->model().setTabVisible(visible);
}

void StatusViewerHost::setCovered(bool covered)
{
    if (m_panel)
        m_panel->model().setCovered(covered);
}

void StatusViewerHost::modelChanged()
{
    const bool open = isOpen();
    std::optional<QString> author = currentAuthorId();
    const std::optional<StatusItem> item = currentItem();
    std::optional<QString> itemId = item ? std::optional<QString>(item->id) : std::nullopt;
    if (open == m_open && author == m_author && itemId == m_item)
        return;
    // Stored before the callback runs, so a further change made from inside it is compared with
    // the new state. Moving from one status to the next of the same author changes only m_item,
    // and that is enough to report.
    m_open = open;
    m_author = std::move(author);
    m_item = std::move(itemId);
    if (changed)
        changed();
}

void StatusViewerHost::contextEnded()
{
    // The sign-in ended: the model lets its loaders and player go with the panel, while the
    // account's store and seen book are still there.
    if (!m_panel)
        return;
    delete m_panel.data();
    // Cleared by hand, since the deleted panel's model sends no more signals.
    m_open = false;
    m_author.reset();
    m_item.reset();
    if (changed)
        changed();
}

} // namespace qelt
