#pragma once
// Carries out what the user picks for a chat from the chat list or a chat's info
// screen: pin, mute, favourite, archive, read and unread, clear, delete (hide), block,
// and the creation of a family's subgroup. One short-lived object per use; the caller
// asks for the confirmations (ChatSwipeRules::confirm) and shows the returned text.
//
// The action source is taken when the object is made: once the user signed out, in as
// someone else, or the session was renewed, every later action refuses. Each step
// after an await looks at its source or ticket again; a newer action on the same chat
// makes an older one stop without writing or rolling back. An action the server has
// carried out is reported as done (or with nothing), never as a network failure, even
// when its local change was overtaken.
//
// Main thread; keep the object alive until the awaited action has returned.

#include "ChatListActions/ChatListActionPorts084.h"
#include "ChatListSync/ChatSwipeRules.h"
#include "ChatListSync/ChatsErrorText.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatListActions {
public:
    static inline const QString pinLimitText = QStringLiteral("Можно закрепить не более 5 чатов");
    static inline const QString blockFailedPrefix = QStringLiteral("Не удалось заблокировать: ");
    static inline const QString unblockFailedPrefix = QStringLiteral("Не удалось разблокировать: ");

    using Clock = std::function<Date()>;

    // The ports must outlive the object; blocks is absent for the family hub.
    static QCoro::Task<std::unique_ptr<ChatListActions>> make(ChatListActionNetwork084& api,
                                                              ChatListActionStore084& chatList,
                                                              ChatBlockList084* blocks, Clock now = {});

    QCoro::Task<std::optional<QString>> toggleMute(ChatSummary chat);
    QCoro::Task<std::optional<QString>> togglePin(ChatSummary chat);
    QCoro::Task<std::optional<QString>> pin(std::vector<ChatSummary> chats);
    QCoro::Task<std::optional<QString>> mute(std::vector<ChatSummary> chats);
    // Favourites live on this device only. Asynchronous because the list's database is.
    QCoro::Task<std::optional<QString>> favorite(std::vector<ChatSummary> chats);
    QCoro::Task<std::optional<QString>> markRead(std::vector<ChatSummary> chats);
    QCoro::Task<std::optional<QString>> swipe(SwipeKind kind, ChatSummary chat);
    QCoro::Task<std::optional<QString>> setMarkedUnread(ChatSummary chat, bool unread);
    QCoro::Task<std::optional<QString>> setArchived(ChatSummary chat, bool archived);
    QCoro::Task<std::optional<QString>> more(MoreItem item, ChatSummary chat);
    QCoro::Task<std::optional<QString>> clear(ChatSummary chat);
    QCoro::Task<std::optional<QString>> delete_(ChatSummary chat);
    QCoro::Task<std::optional<QString>> setBlocked(ChatSummary chat, bool blocked);
    QCoro::Task<std::optional<ChatActionResult>> createSubgroup(QString familyId, QString title,
                                                                std::optional<APIRequestSession> expectedSession);

    // The list's current version of the chat while the source holds, with the block
    // list's word on its peer.
    QCoro::Task<std::optional<ChatSummary>> currentChat110(ChatSummary chat);
    QCoro::Task<bool> isFavorite110(QString chatId);
    QCoro::Task<bool> isSourceCurrent084();
    const APIRequestSession& creationSession084() const { return m_source.session; }
    QCoro::Task<bool> isCreationCurrent084(APIRequestSession session);

    const ActionSource084& source084() const { return m_source; }

private:
    ChatListActions(ChatListActionNetwork084& api, ChatListActionStore084& chatList, ChatBlockList084* blocks,
                    ActionSource084 source, Clock now);

    QCoro::Task<bool> ticketHolds(const ActionTicket084& ticket);
    QCoro::Task<ActionTicket084> open(QStringList ids);
    // The source check, then a ticket for the chats; no ticket (and the text to return,
    // if any) when the sign-in has gone or there are no chats.
    struct Opened {
        std::optional<ActionTicket084> ticket;
        std::optional<QString> refusal;
    };
    QCoro::Task<Opened> checkAndOpen(QStringList ids);
    // Sends one chat's change and, once the server took it, commits it to that row; the
    // change is made then, so that a time in it is the time of the answer.
    struct SentChange {
        bool accepted = false;
        std::exception_ptr error;
    };
    QCoro::Task<SentChange> sendThenCommit(ActionTicket084 ticket, QString chatId,
                                           std::function<QCoro::Task<void>()> send,
                                           std::function<std::function<void(ChatSummary&)>()> makeChange);
    // The other way round, for changes shown before the server has them: the change under
    // the ticket, then the request; the row before the change when one was changed.
    struct ShownChange {
        bool accepted = false;
        std::exception_ptr error;
        std::optional<ChatSummary> before;
    };
    QCoro::Task<ShownChange> commitThenSend(ActionTicket084 ticket, QString chatId,
                                            std::function<void(ChatSummary&)> change,
                                            std::function<QCoro::Task<void>()> send);
    // Puts a refused change back under the ticket; a failure of that is not told (the
    // user hears of the refusal).
    QCoro::Task<void> restore(ActionTicket084 ticket, QString chatId, std::function<void(ChatSummary&)> change);
    QCoro::Task<std::optional<QString>> applyPin(ChatSummary chat, ActionTicket084 ticket);
    QCoro::Task<std::optional<QString>> applyMute(ChatSummary chat, ActionTicket084 ticket, bool muted);
    QCoro::Task<std::optional<QString>> setFavorite(QStringList ids, bool favorite);
    QCoro::Task<std::optional<QString>> markOneRead(ChatSummary chat, bool swipeWording);
    QCoro::Task<std::optional<QString>> clearOrDelete(ChatSummary chat, bool remove);

    ChatListActionNetwork084& m_api;
    ChatListActionStore084& m_chatList;
    ChatBlockList084* m_blocks;
    const ActionSource084 m_source;
    Clock m_now;
};

} // namespace qelt
