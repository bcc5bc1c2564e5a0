// A message's menu, from the room's plan of it and what the pane can carry out, and the
// opening of an attachment as its kind says.

#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/ContactCardSheet.h"
#include "ChatFeed/FeedContactCards.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace qelt {

// Turns a request for a message's menu into a popup, and opens the attachment that a tile or menu
// entry names. A pointer's request finds the row under it and goes through openMenu to makeMenu,
// while the keyboard's is handed to keyMessageKey. makeMenu takes the room's plan, drops what the
// pane does not offer, and wires the entries to signals, or to openAttachment for the open
// command. The entries hold copies or ids, not pointers into the message list, so they stay valid
// if the list changes while the menu is up.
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

void ChatFeedView::openMenu(const QString& messageId, const QPoint& globalPos)
{
    // Emitted before the menu is built, so listeners hear of the request even when no menu
    // follows.
    Q_EMIT menuRequested(messageId, globalPos);
    std::unique_ptr<QMenu> menu = makeMenu(messageId);
    // Null means no message, room or plan; a menu without actions is what a reported message gets.
    // Either way the unique_ptr frees what was made.
    if (!menu || menu->actions().isEmpty())
        return;
    // popup() returns at once, so the menu must outlive this call: ownership passes from the
    // unique_ptr to the delete-on-close attribute.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPos);
}

void ChatFeedView::openAttachment(const QString& messageId, int index)
{
    const ChatMessage* msg = message(messageId);
    // With two attachments, 0 and 1 pass while -1 and 2 are refused. The report is checked here
    // too, as a menu built earlier can still call this after the message was reported.
    if (!msg || index < 0 || std::size_t(index) >= msg->attachments.size()
        || (m_options.isReported && m_options.isReported(messageId)))
        return;
    // The receivers of the signals below may change the message list, so the attachment is
    // referred to inside a copy, not through msg.
    const ChatMessage copy = *msg;
    const Attachment& attachment = copy.attachments[std::size_t(index)];
    // A contact card shows its details first; its import hands the file on.
    if (FeedContactCards::shows(attachment, m_options.contactCards)) {
        // The sheet belongs to the window, not to this view, and may outlive it; the guarded
        // pointer makes a late import do nothing.
        QPointer<ChatFeedView> self(this);
        auto* sheet = new ContactCardSheet(FeedContactCards::of(attachment, m_options.contactCards), [self, copy, index] {
            if (self)
                Q_EMIT self->fileOpenRequested(copy, index);
        }, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // open() does not wait for the sheet, so the lambda keeps its own copy of the message.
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
    // Filtered before menuEntries runs, so the entries are worked out from the remaining actions
    // alone. Without an offers function the whole plan stays.
    if (m_options.offers)
        std::erase_if(plan->actions, [this](const ChatMessageAction& a) { return !m_options.offers(a.kind); });
    const ChatMessage copy = *msg;
    for (const MessageMenuEntry& entry : MessageRowRules::menuEntries(*plan, copy, false, true)) {
        switch (entry.kind) {
        case MessageMenuEntry::Kind::attachments:
            for (const AttachmentMenuGroup& group : AttachmentRules::menuGroups(copy.attachments)) {
                QMenu* target = menu.get();
                // A group without a title puts its commands straight into the main menu; a titled
                // one gets a submenu.
                if (!group.title.isEmpty()) {
                    target = menu->addMenu(plainMenuText(group.title));
                }
                const int index = group.attachment;
                for (const AttachmentCommand command : group.commands) {
                    QAction* item = target->addAction(AttachmentRules::commandTitle(command));
                    // Opening goes by id, so openAttachment looks the message up again and
                    // rechecks the index. Other commands carry the message as it was when the menu
                    // was made.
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
            // Copied because the plan and its entries are gone by the time the user picks the
            // action.
            const ChatMessageAction action = *entry.action;
            // A name in the title must not turn into a mnemonic.
            QAction* item = menu->addAction(plainMenuText(action.title()));
            // The model's subtitle explains what the action will do.
            if (const auto subtitle = action.subtitle()) {
                item->setToolTip(plainToolTip(*subtitle));
                item->setStatusTip(*subtitle);
            }
            item->setProperty("destructive", action.isDestructive());
            connect(item, &QAction::triggered, this, [this, action, copy] { Q_EMIT actionChosen(action, copy); });
            break;
        }
        }
    }
    // QMenu leaves its actions' tooltips hidden unless told otherwise, so the subtitles set above
    // would not show.
    menu->setToolTipsVisible(true);
    return menu;
}

} // namespace qelt
