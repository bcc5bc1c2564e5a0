#include "Services/MediaViewerLink.h"

#include "Services/AppServices.h"
#include "ChatRoom/ChatPaneRoom.h"

#include "AccountScope/AccountScope.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatInfo/ChatGallery.h"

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

namespace {

QCoro::Task<void> runCommand(QPointer<MediaDownloads> downloads, AttachmentCommand command, ViewerItem item,
                             std::function<void(QString)> toast)
{
    if (!downloads)
        co_return;
    bool done = false;
    if (command == AttachmentCommand::copy) {
        auto copying = downloads->copy(std::move(item));
        done = co_await std::move(copying);
    } else if (command == AttachmentCommand::saveAs) {
        auto saving = downloads->saveAs(std::move(item), QPointer<QWidget>());
        done = co_await std::move(saving);
    } else {
        auto revealing = downloads->showInFolder(std::move(item));
        done = co_await std::move(revealing);
    }
    // A cancelled dialog and a sign-out answer true and show nothing.
    if (!done && toast)
        toast(command == AttachmentCommand::saveAs ? ChatGallery::Texts::saveFailed : ChatGallery::Texts::shareFailed);
}

} // namespace

void fileCommandsOf(ChatFeedView& feed, MediaDownloads& downloads, QString myId, std::function<void(QString)> toast)
{
    QPointer<MediaDownloads> target(&downloads);
    QObject::connect(&feed, &ChatFeedView::attachmentCommandChosen, &feed,
                     [target, myId, toast](AttachmentCommand command, const ChatMessage& message, int attachment) {
                         if (command == AttachmentCommand::open)
                             return;
                         if (std::optional<ViewerItem> item = viewerItem(message, attachment, myId))
                             // Runs to its end whatever happens to the menu or the bubble.
                             runCommand(target, command, std::move(*item), toast);
                     });
}

} // namespace qelt
