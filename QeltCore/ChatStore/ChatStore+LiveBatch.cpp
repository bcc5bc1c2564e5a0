#include "ChatStore/ChatStore.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

// The pending row a new message answers: same local id, same sender.
std::optional<ChatMessage> pendingMatch(const ChatStore& store, Database& db, const QString& chatId,
                                        const ChatMessage& incoming, const std::optional<QString>& owner)
{
    Statement s = db.statement(QStringLiteral("SELECT data FROM message WHERE chatId = ? AND pending = 1 ORDER BY createdAt"));
    s.bind(1, chatId);
    while (s.step()) {
        const std::optional<ChatMessage> m = ChatStore::decodedMessageIfValid(s.blob(0));
        if (!m)
            continue;
        ChatMessage local = store.rebasedIfOwnPending(*m, owner);
        if (local.isLocal() && local.id == *incoming.clientId && local.senderId == incoming.senderId)
            return local;
    }
    return std::nullopt;
}

// The savepoints, through the statement cache: executing the text would prepare it
// again for every event.
void savepoint(Database& db, const QString& sql) { db.statement(sql).run(); }

const QString begin = QStringLiteral("SAVEPOINT liveEvent");
const QString release = QStringLiteral("RELEASE liveEvent");
const QString rollback = QStringLiteral("ROLLBACK TO liveEvent");
const QString beginBurst = QStringLiteral("SAVEPOINT liveBurst");
const QString releaseBurst = QStringLiteral("RELEASE liveBurst");
const QString rollbackBurst = QStringLiteral("ROLLBACK TO liveBurst");

} // namespace

QCoro::Task<ChatStore::LiveBurst1851> ChatStore::projectBurst1851(std::vector<LiveEvent1851> events,
                                                                  QString expectedOwner,
                                                                  std::optional<CapturedAuthCommit084> commit)
{
    auto body = [this, events = std::move(events)](Database& db, const Expected& e) -> std::pair<LiveBurst1851, bool> {
        LiveBurst1851 burst;
        burst.outcomes.resize(events.size());
        if (m_accountUncertain.load())
            return {std::move(burst), false};
        // No other access runs inside this one, and no event writes the account row: the
        // generation and owner read here are those every event of the burst is checked
        // against, as a single projection would check them.
        const qint64 generation = db.scalarInt64(QStringLiteral("SELECT generation FROM chatSession")).value_or(-1);
        burst.generation = generation;
        const std::optional<QString> owner = storedOwner(db);
        const bool accountPasses = generation >= 0 && owner && e.owner && *owner == *e.owner;
        // One event: its outcome, and whether it wrote. An event that writes nothing
        // has written nothing before it says so.
        const auto project = [&](size_t i) {
            const LiveEvent1851& event = events[i];
            std::optional<ChatMessage> match;
            const SocketProjection1851& p = event.projection;
            if (p.kind == SocketProjection1851::Kind::incoming && p.message.clientId)
                match = pendingMatch(*this, db, event.chatId, p.message, owner);
            const std::pair<bool, bool> result = projectEvent(db, p, event.chatId);
            burst.outcomes[i].applied = result.first;
            burst.outcomes[i].accepted = std::move(match);
            return result.second;
        };
        bool wrote = false;
        // The whole burst under one savepoint first: a savepoint per event costs more
        // than the statements of most events. Should an event fail, the burst goes back
        // to where it began and runs again with one savepoint per event, so that the
        // failing event rolls back alone and the others keep their writes.
        savepoint(db, beginBurst);
        try {
            for (size_t i = 0; i < events.size(); ++i) {
                if (m_accountUncertain.load() || !accountPasses)
                    continue;
                wrote = project(i) || wrote;
            }
            savepoint(db, releaseBurst);
            return {std::move(burst), wrote};
        } catch (const std::exception&) {
            savepoint(db, rollbackBurst);
            savepoint(db, releaseBurst);
            wrote = false;
            burst.outcomes.assign(events.size(), {});
        }
        for (size_t i = 0; i < events.size(); ++i) {
            if (m_accountUncertain.load() || !accountPasses)
                continue;
            savepoint(db, begin);
            try {
                if (project(i)) {
                    savepoint(db, release);
                    wrote = true;
                } else {
                    savepoint(db, rollback);
                    savepoint(db, release);
                }
            } catch (const std::exception& error) {
                qCDebug(lcChatStore) << "a live event was not stored:" << error.what();
                savepoint(db, rollback);
                savepoint(db, release);
                burst.outcomes[i] = {};
            }
        }
        return {std::move(burst), wrote};
    };
    Expected expected(-1, std::move(expectedOwner), std::move(commit));
    auto writing = guardedWrite<LiveBurst1851>(std::move(expected), std::move(body));
    Guarded<LiveBurst1851> result = co_await std::move(writing);
    co_return std::move(result.value);
}

} // namespace qelt
