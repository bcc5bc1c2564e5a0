/*
 * Keeps its state in public members that a test fills beforehand and inspects afterwards. The
 * store answers reads from maps and gives each reservation a new revision, which a later write
 * must still match. The socket, block list and path monitor only hold the callbacks they are
 * given; a test fires them through deliver, set or report, and they run synchronously on the
 * caller's thread.
 */
#pragma once
// Fakes of the companions' ports: the message database's reply-source rows, and the
// realtime socket and block list the presence store listens to.

#include "ChatCompanions/BlockListSource.h"
#include "ChatCompanions/ChatReplySourcePorts122.h"
#include "Realtime/NetWatch.h"
#include "Realtime/RealtimePorts.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qelt::test {

// Refers to the store's own observer pointer and clears it when destroyed, so a null observer
// means the watch is gone. The store must outlive the watch. Its onChange keeps the function even
// then, so test observer instead.
struct FakeWatch final : ReplySourceWatch122 {
    explicit FakeWatch(std::function<void()>*& slot) : m_slot(slot) {}
    ~FakeWatch() override { m_slot = nullptr; }
    std::function<void()>*& m_slot;
};

struct FakeReplySourceStore final : ChatReplySourceStore122 {
    qint64 generation = 7;
    std::map<QString, AnimationMessage121> messages;
    std::map<QString, QString> revisions; // reply-source rows: id -> revision
    QStringList written;
    std::function<void()> onChange;
    std::function<void()>* observer = nullptr;

    // How often the database was read.
    int reads = 0;
    QCoro::Task<qint64> sessionGeneration() override
    {
        ++reads;
        co_return generation;
    }
    QCoro::Task<std::optional<AnimationMessage121>> animationMessage121(QString, QString messageId, QString,
                                                                        qint64) override
    {
        // Counted before the lookup, so a miss is a read too.
        ++reads;
        const auto it = messages.find(messageId);
        if (it == messages.end())
            co_return std::nullopt;
        co_return it->second;
    }
    QCoro::Task<std::optional<ReplySourceTicket122>> reserveReplySource122(QString chatId, QString messageId,
                                                                           APIRequestSession s, qint64 g,
                                                                           CapturedAuthCommit084 commit) override
    {
        // Taken before any state changes and held until the coroutine ends.
        auto lease = commit.acquire();
        // Revisions run r1, r2 and so on across all messages. Reserving a message again replaces
        // its revision, which makes the earlier ticket stale.
        const QString revision = QStringLiteral("r") + QString::number(++counter);
        revisions[messageId] = revision;
        // The session must have a user here, since the optional is dereferenced directly.
        co_return ReplySourceTicket122{chatId, messageId, *s.scope.user, g, QStringLiteral("scope"), revision};
    }
    QCoro::Task<bool> storeReplySource122(ChatMessage message, ReplySourceTicket122 ticket,
                                          CapturedAuthCommit084 commit) override
    {
        auto lease = commit.acquire(); // refused once the job is retired
        // A stale ticket gives false and leaves written as it was.
        if (revisions[ticket.messageId] != ticket.revision)
            co_return false;
        written << message.id;
        co_return true;
    }
    QCoro::Task<bool> isReplySourceCurrent122(ReplySourceTicket122 ticket) override
    {
        co_return revisions[ticket.messageId] == ticket.revision;
    }
    std::unique_ptr<ReplySourceWatch122> observeReplySources122(QString, std::function<void()> change) override
    {
        onChange = std::move(change);
        observer = &onChange;
        return std::make_unique<FakeWatch>(observer);
    }
    int counter = 0;
};

struct FakePresenceSocket final : PresenceSocket {
    // The receiver is ignored and the returned connection is empty, so a handler stays registered
    // for the life of the fake. Do not deliver events once a subscriber is gone.
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)> handler) override
    {
        handlers.push_back(std::move(handler));
        return {};
    }
    bool isConnected() const override { return connected; }
    void emitEvent(const QString&, const JSONValue&) override {}
    // Runs the handlers in order of subscription. A handler must not subscribe another meanwhile,
    // because growing the vector would invalidate the loop.
    void deliver(const QString& name, JSONValue data = JSONValue())
    {
        for (auto& handler : handlers)
            handler(SocketEvent{name, data, std::nullopt});
    }
    std::vector<std::function<void(const SocketEvent&)>> handlers;
    bool connected = true;
};

struct FakeBlockList final : BlockListSource {
    QMetaObject::Connection subscribeIDs(QObject*, std::function<void(const QSet<QString>&)> h) override
    {
        // The subscriber gets the current ids at once, and this must come before the move empties
        // h. Only the latest subscriber is kept.
        h(ids);
        handler = std::move(h);
        return {};
    }
    void set(QSet<QString> now)
    {
        ids = std::move(now);
        if (handler)
            handler(ids);
    }
    QSet<QString> ids;
    std::function<void(const QSet<QString>&)> handler;
};

struct FakePathMonitor final : NetPathMonitor {
    // No path is reported on start. Calling report before start throws, as the function is still
    // empty.
    void start(std::function<void(NetKind)> onPath) override { report = std::move(onPath); }
    std::function<void(NetKind)> report;
};

} // namespace qelt::test
