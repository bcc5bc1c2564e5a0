#include "Services/MediaViewerLink.h"

#include "Services/AppServices.h"
#include "ChatRoom/ChatPaneRoom.h"

#include "AccountScope/AccountScope.h"

#include "ChatFeed/ChatFeedView.h"
#include "MainState/MainState.h"

#include <algorithm>

namespace qelt {

void endMediaWithEachAccount(AppServices& services, MediaFileService* files, MediaDownloads* downloads,
                             AttachmentFileOpener* opener)
{
    // Each follows the signed-in account's scope, so that what it started for an account
    // ends with it.
    const auto follow = [&services, files = QPointer<MediaFileService>(files),
                         downloads = QPointer<MediaDownloads>(downloads),
                         opener = QPointer<AttachmentFileOpener>(opener)](bool claim) {
        const AccountScope* scope = services.accountScope();
        if (!scope)
            return;
        const AccountLifetime account = scope->lifetime();
        if (files) {
            files->followAccount(account);
            if (claim && scope->accountId())
                files->claim(*scope->accountId());
        }
        if (downloads)
            downloads->followAccount(account);
        if (opener)
            opener->followAccount(account);
    };
    QObject::connect(&services, &AppServices::accountStarted, &services, [follow] { follow(true); });
    follow(false);
    if (files)
        // Nothing one account fetched is answered to the next, whether it signed out or
        // the server ended its sign-in.
        QObject::connect(&services, &AppServices::wipingLocalData, files, [files] { files->wipe(); });
}

void openMediaOf(ChatFeedView& feed, ChatPaneRoom& room, MediaViewerWindow& viewer, QString myId)
{
    QPointer<MediaViewerWindow> target(&viewer);
    QPointer<ChatPaneRoom> chat(&room);
    QPointer<ChatFeedView> shown(&feed);
    QObject::connect(&feed, &ChatFeedView::mediaOpenRequested, &feed,
                     [target, chat, shown, myId](const ChatMessage& message, int attachment) {
                         if (!target || !chat)
                             return;
                         std::optional<ViewerOpening> opening = viewerOpening(message, attachment, myId, chat->messages());
                         if (!opening)
                             return;
                         std::function<void(const QString&)> back;
                         if (opening->showsInChat)
                             back = [chat, shown](const QString& messageId) {
                                 if (chat)
                                     chat->showHighlight(messageId);
                                 if (QWidget* window = shown ? shown->window() : nullptr) {
                                     window->raise();
                                     window->activateWindow();
                                 }
                             };
                         target->show(std::move(opening->items), opening->index,
                                      myId.isEmpty() ? std::nullopt : std::optional<QString>(myId), std::move(back));
                     });
}

void fileCommandsOf(ChatFeedView& feed, MediaDownloads& downloads, QString myId, std::function<void(QString)> toast)
{
    QPointer<MediaDownloads> target(&downloads);
    QObject::connect(&feed, &ChatFeedView::attachmentCommandChosen, &feed,
                     [target, myId, toast](AttachmentCommand command, const ChatMessage& message, int attachment) {
                         if (command == AttachmentCommand::open)
                             return;
                         std::optional<ViewerItem> item = viewerItem(message, attachment, myId);
                         if (!target || !item)
                             return;
                         using Action = MediaDownloads::Action;
                         const Action action = command == AttachmentCommand::copy     ? Action::copy
                                               : command == AttachmentCommand::saveAs ? Action::saveAs
                                                                                      : Action::showInFolder;
                         // Runs to its end whatever happens to the menu or the bubble.
                         target->start(action, std::move(*item), QPointer<QWidget>(), target,
                                       [command, toast](bool done) {
                                           // A cancelled dialog and a sign-out answer true and show nothing.
                                           if (!done && toast)
                                               toast(command == AttachmentCommand::saveAs ? ChatGallery::Texts::saveFailed
                                                                                          : ChatGallery::Texts::shareFailed);
                                       });
                     });
}

std::function<void(const QString&)> galleryWayBack(std::vector<ChatGalleryItem> items,
                                                   std::function<std::optional<ChatSummary>(const QString&)> listedChat,
                                                   MainState& state)
{
    QPointer<MainState> target(&state);
    return [items = std::move(items), listedChat = std::move(listedChat), target](const QString& messageId) {
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const ChatGalleryItem& i) { return i.message.id == messageId; });
        if (item == items.end() || !listedChat || !target)
            return;
        const std::optional<ChatSummary> chat = listedChat(item->message.chatId);
        if (!chat)
            return;
        ChatRoute route = ChatRoute::fromChat(*chat);
        route.highlightMessageId = messageId;
        route.highlightAt = item->message.createdAt;
        // Cleared first, so that the chat open already opens again, with the message.
        target->setOpenChat(std::nullopt);
        target->open(route);
    };
}

} // namespace qelt
