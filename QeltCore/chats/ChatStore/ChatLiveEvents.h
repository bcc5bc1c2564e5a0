#pragma once
// The live message events of the chat database, written as they come: one event of a
// chat in its own guarded write, or a burst of them in one access and one transaction.
// A new or edited message is stored, a delete leaves a reply-source tombstone, and each
// moves the chat's history gap, visible window and inbox window as a page's save would.
// Its rows are the chat store's, whose account checks and worker it uses.

#include "ChatStore/ChatStore.h"
#include "ChatStore/SocketProjection1851.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class ChatLiveEvents {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatLiveEvents(ChatStore& store) : m_store(store) {}
    ChatLiveEvents(const ChatLiveEvents&) = delete;
    ChatLiveEvents& operator=(const ChatLiveEvents&) = delete;

    // Applies one live event of the chat in one guarded write: a new or edited sent
    // message is stored, a change of reactions or a listen rewrites the stored row (a new one newer than every stored server row opens or lowers
    // the history gap under a new ticket and creates the visible window), a deleted one
    // leaves a reply-source tombstone, and the chat's inbox window needs a load again.
    // Only a stored owner equal to the expected one passes. False, with nothing
    // written, when refused or when there is nothing to change; a new message already
    // stored as it is answers, without writing, whether the shown inbox window still
    // needs a load. Errors are thrown and roll everything back.
    QCoro::Task<bool> project1851(SocketProjection1851 projection, QString chatId, qint64 expectedGeneration,
                                  QString expectedOwner, std::optional<CapturedAuthCommit084> commit = std::nullopt,
                                  std::function<void(Database&)> prelude = {},
                                  std::function<void(Database&)> preCommit = {});

    // --- in bursts ---

    struct LiveEvent1851 {
        SocketProjection1851 projection;
        QString chatId;
        // An answer of the server's to the owner (a send's: a new message naming the pending
        // one it answers by its clientId; or an edit, reactions or a deletion the owner made):
        // written only under this generation; a send's is applied too where that pending
        // one was answered by the same message before.
        std::optional<qint64> answersUnder = std::nullopt;
    };
    struct LiveOutcome1851 {
        // What project1851 would answer for the event.
        bool applied = false;
        // Whether it changed the stored rows: a new message stored already as it is (a
        // replay) may still be applied, for the inbox's window, and wrote nothing.
        bool wrote = false;
        // The pending local message a new one answered, read before it was stored; held
        // apart, so that a burst's outcomes stay small where the main thread reads them.
        std::unique_ptr<ChatMessage> accepted;
        // The stored row after an edit, a change of reactions or a listen.
        std::shared_ptr<const ChatMessage> changed;
    };
    struct LiveBurst1851 {
        // The generation every event was checked against; -1 when none passed.
        qint64 generation = -1;
        std::vector<LiveOutcome1851> outcomes; // one per event, in order
    };
    // Applies the events in their order in one access and one guarded transaction
    // (lease taken inside it): each passes the checks of project1851 on its own
    // against the generation stored when the access began, and an event that fails
    // is rolled back alone. Nothing is written when the lease is refused; that and
    // other errors of the transaction are thrown. A caller that tells the open chats
    // what the burst committed says so (`tellsOpenChats`): their windows' observations
    // then only follow the write, and hand it on with their next change.
    QCoro::Task<LiveBurst1851> projectBurst1851(std::vector<LiveEvent1851> events, QString expectedOwner,
                                                std::optional<CapturedAuthCommit084> commit = std::nullopt,
                                                bool tellsOpenChats = false);

private:
    // The event inside the caller's transaction, after its account checks: the value,
    // and whether to commit; `changed` takes the row an edit, reactions or a listen left.
    // `ownAnswer`: the server's answer to the owner's own change, not its echo.
    static std::pair<bool, bool> projectEvent(Database& db, const SocketProjection1851& projection,
                                              const QString& chatId,
                                              std::shared_ptr<const ChatMessage>* changed = nullptr,
                                              bool ownAnswer = false);
    // Inside the burst's access: the new messages [begin, end), of different chats and
    // ids, that name no pending message, projected with statements of many rows each;
    // answers the end of those projected (a stored id stops them), their outcomes set,
    // and adds to `stored` the events of [begin, end) whose ids the read found stored.
    // Unless `lookUpIds`, the ids are not looked up first: the insert finds a stored one,
    // the run is then undone and written again with the look-ups, which the rest of the
    // burst keeps (`lookUpIds` is set). `burstUntouched`: nothing was written under the
    // burst's savepoint before this run, which then undoes it.
    size_t projectNewMessages1851(Database& db, const std::vector<LiveEvent1851>& events, size_t begin, size_t end,
                                  std::vector<LiveOutcome1851>& outcomes, std::vector<size_t>& stored,
                                  bool& lookUpIds, bool burstUntouched);
    size_t writeNewMessages1851(Database& db, const std::vector<LiveEvent1851>& events, size_t begin, size_t end,
                                std::vector<LiveOutcome1851>& outcomes, std::vector<size_t>& stored, bool lookUpIds);

    ChatStore& m_store;
};

} // namespace qelt
