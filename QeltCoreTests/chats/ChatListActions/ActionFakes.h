/*
 * Answers an action's calls from plain members, so a test sets the outcome beforehand and
 * afterwards reads what was asked. The list store hands out a source, begins a ticket from it and
 * accepts a commit only while that ticket holds. The network notes a call, waits at its gate if
 * one is held, and then throws the refusal scripted for it. A test makes a gate with makeGate,
 * puts it in held, lets the action run up to it, changes the state and calls release; until then
 * the waiting call does not go on.
 */
#pragma once
// Fakes of the chat list actions' ports: a chat list with the store's ticket rules, a
// REST side whose answers are scripted (refused with a body, held until released) and
// a block list.

#include "ChatListActions/ChatListActionPorts084.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <map>
#include <memory>
#include <vector>

namespace qelt::test {

// Out of line (ActionFakes.cpp): GCC 12 warns wrongly about the error's body when it
// is built inline in a coroutine. Status 0: the request timed out.
[[noreturn]] void throwRefusal(qint64 status, const QString& message);

// A source holds while signedIn, epoch and session all still match; a ticket must besides be the
// newest one for each of its ids. Commits and clears with a stale one throw CancellationError,
// while markLocalRead answers false.
struct FakeListStore final : ChatListActionStore084 {
    std::vector<ChatSummary> rows;
    QSet<QString> favs;
    APIRequestSession session{JSONDiskCache::Scope{QStringLiteral("me"), 1}, 1};
    quint64 epoch = 1;
    bool signedIn = true;
    // Revision of the newest ticket begun for each chat; beginning another ticket on the same chat
    // overtakes the earlier one.
    QHash<QString, QUuid> latest;
    std::vector<QStringList> commits;
    // Thrown by the next commit whose ticket holds, and by that one alone.
    std::exception_ptr nextCommitError;
    int refreshes = 0;
    int reloads = 0;
    QStringList locallyRead;
    std::vector<std::pair<QString, std::optional<Date>>> cleared;
    QHash<QString, qint64> unreadIntents;
    QHash<QString, qint64> readIntents;
    bool storedMessages = true;
    std::vector<QString> settledUnread;

    // Null for an unknown id. The pointer goes into rows, so adding a row may leave it dangling.
    ChatSummary* row(const QString& id)
    {
        for (ChatSummary& r : rows)
            if (r.id == id)
                return &r;
        return nullptr;
    }
    // Raising the epoch keeps old sources stale even when a test sets signedIn to true again: a
    // source taken at epoch 1 does not match epoch 2.
    void signOut()
    {
        signedIn = false;
        ++epoch;
    }
    bool sourceHolds(const ActionSource084& s) const { return signedIn && s.epoch == epoch && s.session == session; }
    bool ticketHolds(const ActionTicket084& t) const
    {
        if (!sourceHolds(t.source()))
            return false;
        // One overtaken id spoils the whole ticket. A ticket without ids rests on its source
        // alone.
        for (const QString& id : t.ids)
            if (latest.value(id) != t.revision)
                return false;
        return true;
    }

    QCoro::Task<ActionSource084> actionSource084() override
    {
        // The generation and the owner are fixed here, and sourceHolds does not compare them.
        co_return ActionSource084{session, 5, QStringLiteral("me"), epoch};
    }
    QCoro::Task<bool> isSourceCurrent084(ActionSource084 source) override { co_return sourceHolds(source); }
    QCoro::Task<ActionTicket084> beginAction084(QStringList ids, ActionSource084 s) override
    {
        // The source is not checked here: a stale one still gets a ticket and overtakes earlier
        // ones, but that ticket fails at its first check.
        ActionTicket084 t{s.session, s.generation, s.owner, s.epoch, ids, QUuid::createUuid()};
        for (const QString& id : ids)
            latest[id] = t.revision;
        co_return t;
    }
    QCoro::Task<bool> isTicketCurrent084(ActionTicket084 ticket) override { co_return ticketHolds(ticket); }
    QCoro::Task<std::vector<ChatSummary>> commitLocally084(ActionTicket084 ticket, std::optional<QStringList> ids,
                                                           std::optional<bool> favorite,
                                                           std::function<void(ChatSummary&)> change) override
    {
        // Comes before the scripted error, so a stale ticket does not use that error up.
        if (!ticketHolds(ticket))
            throw CancellationError();
        // The exchange empties the member before throwing, so a second commit goes through.
        if (nextCommitError)
            std::rethrow_exception(std::exchange(nextCommitError, nullptr));
        // The ids given narrow the commit to part of the ticket; without them it covers every id
        // of the ticket.
        const QStringList targets = ids ? *ids : ticket.ids;
        std::vector<ChatSummary> before;
        for (ChatSummary& r : rows) {
            if (!targets.contains(r.id))
                continue;
            // Copied before the change, so the caller gets the old values and can put them back.
            before.push_back(r);
            if (change)
                change(r);
        }
        // Goes by the target ids and not by the rows, so a chat without a row can become a
        // favourite too.
        if (favorite) {
            for (const QString& id : targets) {
                if (*favorite)
                    favs.insert(id);
                else
                    favs.remove(id);
            }
        }
        // Reached only by a commit that went through, so commits counts no refused ones. A target
        // without a row is noted as well.
        commits.push_back(targets);
        co_return before;
    }
    // Checks the source, not a ticket, so a newer action on the chat does not stop the clearing.
    // An empty upTo is noted as it came; a deleted chat shows up that way.
    QCoro::Task<void> clearLocally084(QString chatId, std::optional<Date> upTo, ActionSource084 source) override
    {
        if (!sourceHolds(source))
            throw CancellationError();
        cleared.emplace_back(chatId, upTo);
        co_return;
    }
    void refreshSoon() override { ++refreshes; }
    QCoro::Task<void> reloadList(APIRequestSession) override
    {
        ++reloads;
        co_return;
    }
    std::vector<ChatSummary> chats() const override { return rows; }
    QSet<QString> favorites() const override { return favs; }
    QCoro::Task<std::optional<ChatReadTail121>> beginReadIntent121(QString chatId) override
    {
        // Raised before the check for stored messages, so the intent counts even when no tail is
        // returned.
        const qint64 intent = ++readIntents[chatId];
        // As the store: a tail only for a chat whose messages are stored here.
        if (!storedMessages)
            co_return std::nullopt;
        ChatReadTail121 tail;
        tail.value.id = chatId;
        tail.intent = intent;
        co_return tail;
    }
    qint64 readIntent121(const QString& chatId) const override { return readIntents.value(chatId); }
    // The tail is ignored, as is a newer read intent: whether the read is still wanted has to be
    // settled before this call.
    QCoro::Task<bool> markLocalRead(QString chatId, std::optional<ChatReadTail121>, ActionSource084 source) override
    {
        if (!sourceHolds(source))
            co_return false;
        locallyRead << chatId;
        co_return true;
    }
    // Raises the read intent as well, so a read already on its way no longer holds the current
    // one. The number returned is what isUnreadMarkCurrent122 compares.
    qint64 noteManualUnread122(const QString& chatId) override
    {
        ++readIntents[chatId];
        return ++unreadIntents[chatId];
    }
    bool isUnreadMarkCurrent122(const QString& chatId, qint64 intent) const override
    {
        return unreadIntents.value(chatId) == intent;
    }
    // Notes the chat only; neither the intent nor the ticket is looked at.
    QCoro::Task<void> settleManualUnread122(QString chatId, qint64, ActionTicket084) override
    {
        settledUnread.push_back(chatId);
        co_return;
    }
};

// The promise is started but not finished, so a co_await on its future waits. It is shared because
// the test and the fake's held member both keep it.
inline std::shared_ptr<QPromise<void>> makeGate()
{
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    return gate;
}

// Releasing a gate twice does no harm: a finished one is left as it is.
inline void release(const std::shared_ptr<QPromise<void>>& gate)
{
    if (!gate->future().isFinished())
        gate->finish();
}

// All requests go through answer, which tells them apart by a short op name; the session passed in
// is not looked at.
struct FakeListNetwork final : ChatListActionNetwork084 {
    struct Call {
        QString op;
        QString chatId;
        std::optional<bool> value;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    struct Refusal {
        qint64 status;
        QString message;
    };
    // op or "op:chatId" -> refusal
    std::map<QString, Refusal> refusals;
    // Gates by the same keys as refusals. A released gate may stay here, as waiting on a finished
    // future goes on at once.
    std::map<QString, std::shared_ptr<QPromise<void>>> held;
    std::optional<Date> clearedAt;
    JSONValue subgroupAnswer = JSONValue::object({{"id", "sub1"}});

    QCoro::Task<void> answer(QString op, QString chatId, std::optional<bool> value)
    {
        // Noted before the wait, so a test can see a request that is still held, and a refused one
        // counts too.
        calls.push_back({op, chatId, value});
        const QString key = op + QLatin1Char(':') + chatId;
        // A gate for the one chat is awaited before the gate for the op; with both set, both must
        // be released.
        for (const QString& k : {key, op}) {
            if (const auto it = held.find(k); it != held.end()) {
                QFuture<void> gate = it->second->future();
                co_await gate;
            }
        }
        // Looked up after the wait, so a refusal may still be scripted while the call is held. The
        // narrower key wins: "pin:b" is taken before "pin".
        for (const QString& k : {key, op}) {
            if (const auto it = refusals.find(k); it != refusals.end())
                throwRefusal(it->second.status, it->second.message);
        }
    }
    QCoro::Task<void> setPinned(QString chatId, bool pinned, APIRequestSession) override
    {
        auto a = answer(QStringLiteral("pin"), chatId, pinned);
        co_await std::move(a);
    }
    QCoro::Task<void> setMuted(QString chatId, bool muted, APIRequestSession) override
    {
        auto a = answer(QStringLiteral("mute"), chatId, muted);
        co_await std::move(a);
    }
    QCoro::Task<void> setArchived(QString chatId, bool archived, APIRequestSession) override
    {
        auto a = answer(QStringLiteral("archive"), chatId, archived);
        co_await std::move(a);
    }
    QCoro::Task<void> setMarkedUnread(QString chatId, bool unread, APIRequestSession) override
    {
        auto a = answer(QStringLiteral("unread"), chatId, unread);
        co_await std::move(a);
    }
    QCoro::Task<void> postRead(QString chatId, APIRequestSession) override
    {
        auto a = answer(QStringLiteral("read"), chatId, std::nullopt);
        co_await std::move(a);
    }
    QCoro::Task<std::optional<Date>> clearChat(QString chatId, APIRequestSession) override
    {
        auto a = answer(QStringLiteral("clear"), chatId, std::nullopt);
        co_await std::move(a);
        // Left unset, it plays a server that names no date.
        co_return clearedAt;
    }
    QCoro::Task<void> hideChat(QString chatId, APIRequestSession) override
    {
        auto a = answer(QStringLiteral("hide"), chatId, std::nullopt);
        co_await std::move(a);
    }
    QCoro::Task<JSONValue> createSubgroup(QString familyId, QString title, APIRequestSession) override
    {
        // Family and title share the chatId field, so "f1" and "x" are noted as "f1/x", and a
        // refusal for that one request needs the key "subgroup:f1/x".
        auto a = answer(QStringLiteral("subgroup"), familyId + QLatin1Char('/') + title, std::nullopt);
        co_await std::move(a);
        co_return subgroupAnswer;
    }
};

// Failure is told by returning reason, not by throwing, and blocked then stays as it was.
struct FakeBlockList final : ChatBlockList084 {
    QSet<QString> blocked;
    std::optional<QString> reason;
    std::vector<BlockedUser> requests;
    std::shared_ptr<QPromise<void>> held;

    QCoro::Task<std::optional<QString>> block(BlockedUser user, APIRequestSession) override
    {
        requests.push_back(user);
        // The request is already noted here, while the peer becomes blocked only after the gate
        // opens.
        if (held) {
            QFuture<void> gate = held->future();
            co_await gate;
        }
        if (reason)
            co_return reason;
        blocked.insert(user.id);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> unblock(QString userId, APIRequestSession) override
    {
        // Does not wait at held, and notes the user by id with an empty name.
        requests.push_back(BlockedUser{userId, QString(), std::nullopt});
        if (reason)
            co_return reason;
        blocked.remove(userId);
        co_return std::nullopt;
    }
    bool isBlocked(const QString& userId) const override { return blocked.contains(userId); }
};

} // namespace qelt::test
