/*
 * Keeps one row per chat with the times up to which its messages were delivered and read, either
 * of which may be missing. A state is either saved as given or advanced, which reads the stored
 * row, merges the change and writes it back under the store's account guard. The static readState
 * and the write helper do the table work for these paths, while observeReadStates reads the whole
 * table for its listener.
 */
#include "ChatStore/ChatReadStateRows.h"

#include "ChatStore/StoredTime.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

// A missing date is stored as NULL and not as 0, which would read back as a real moment.
std::optional<double> column2001(const std::optional<Date>& date)
{
    return date ? std::optional(StoredTime::seconds2001(*date)) : std::nullopt;
}

std::optional<Date> date2001(Statement& s, int column)
{
    const auto seconds = s.optionalReal(column);
    return seconds ? StoredTime::from2001(*seconds) : std::nullopt;
}

// The whole row is replaced, so a date missing from the state also clears the stored one.
void writeReadState(Database& db, const QString& chatId, const ChatReadState& state)
{
    db.execute(QStringLiteral("INSERT OR REPLACE INTO readState (chatId, deliveredAt, readAt) VALUES (?, ?, ?)"), chatId,
               column2001(state.deliveredAt), column2001(state.readAt));
}

} // namespace

std::optional<ChatReadState> ChatReadStateRows::readState(Database& db, const QString& chatId)
{
    Statement s = db.statement(QStringLiteral("SELECT deliveredAt, readAt FROM readState WHERE chatId = ?"));
    s.bind(1, chatId);
    // No row gives none, while a row with two NULL columns gives a state without dates. Result
    // columns count from 0, bound values from 1.
    if (!s.step())
        return std::nullopt;
    return ChatReadState{date2001(s, 0), date2001(s, 1)};
}

QCoro::Task<std::optional<ChatReadState>> ChatReadStateRows::loadReadState(QString chatId)
{
    return m_store.queue().read([chatId = std::move(chatId)](Database& db) -> std::optional<ChatReadState> {
        try {
            return readState(db, chatId);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "reading a read state failed:" << e.description();
            return std::nullopt;
        }
    });
}

QCoro::Task<void> ChatReadStateRows::saveReadState(QString chatId, ChatReadState state)
{
    // Writes the state as given, without merging it with the stored one and without an account
    // check. A database error is only logged, so the caller does not learn that nothing was saved.
    return m_store.queue().access([chatId = std::move(chatId), state](Database& db) {
        try {
            Transaction transaction(db);
            writeReadState(db, chatId, state);
            transaction.commit();
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "saving a read state failed:" << e.description();
        }
    });
}

std::pair<std::optional<ChatReadState>, bool> ChatReadStateRows::advanceReadState(Database& db, const QString& chatId,
                                                                                  const ChatReadState& by,
                                                                                  const ChatStore::Expected& expected) const
{
    // Checked before the read, so a refused call neither reads nor writes the row.
    if (!m_store.accountChecks(db, expected, ChatStore::OwnerCheck::relaxed))
        return {std::nullopt, false};
    // A chat without a row starts from an empty state. Reading, merging and writing happen in one
    // job on the database, so two advances cannot overwrite each other's result.
    const ChatReadState next = readState(db, chatId).value_or(ChatReadState{}).advanced(by);
    writeReadState(db, chatId, next);
    return {next, true};
}

QCoro::Task<std::optional<ChatReadState>>
ChatReadStateRows::advanceReadStateTransaction(QString chatId, ChatReadState by, ChatStore::Expected expected)
{
    auto body = [this, chatId = std::move(chatId), by](Database& db, const ChatStore::Expected& e) {
        return advanceReadState(db, chatId, by, e);
    };
    auto writing = m_store.guardedWrite<std::optional<ChatReadState>>(std::move(expected), std::move(body));
    const ChatStore::Guarded<std::optional<ChatReadState>> result = co_await std::move(writing);
    // None stands for a refused or failed write; an applied one returns the merged state, which
    // may differ from the change passed in.
    co_return result.applied ? result.value : std::nullopt;
}

QCoro::Task<bool> ChatReadStateRows::advanceReadStates(std::vector<std::pair<QString, ChatReadState>> by,
                                                       ChatStore::Expected expected)
{
    // The first refused chat ends the loop and the whole batch counts as not applied. An empty
    // list counts as applied, without any account check in this body. A chat listed twice is
    // advanced twice, the second time from the row the first one wrote.
    auto body = [this, by = std::move(by)](Database& db, const ChatStore::Expected& e) -> std::pair<bool, bool> {
        for (const auto& [chatId, change] : by)
            if (!advanceReadState(db, chatId, change, e).second)
                return {false, false};
        return {true, true};
    };
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.applied;
}

Observation ChatReadStateRows::observeReadStates(std::function<void(const QHash<QString, ChatReadState>&)> onValue)
{
    // The tables whose changes concern this observation; it is static because the set is the same
    // for each caller.
    static const QSet<QString> tables = {QStringLiteral("readState")};
    // Reads every chat anew, so the listener gets the full map and not just the chat that changed.
    // The dates are columns 1 and 2 here, as chatId takes column 0.
    std::function<QHash<QString, ChatReadState>(Database&)> reader = [](Database& db) {
        QHash<QString, ChatReadState> states;
        Statement s = db.statement(QStringLiteral("SELECT chatId, deliveredAt, readAt FROM readState"));
        while (s.step())
            states.insert(s.text(0), ChatReadState{date2001(s, 1), date2001(s, 2)});
        return states;
    };
    return m_store.queue().observe<QHash<QString, ChatReadState>>(tables, std::move(reader), std::move(onValue));
}

} // namespace qelt
