/*
 * Answers sender-name lookups from remembered scans, one memo per thread, so no lock is needed. A
 * scan handed to learn replaces what was held of its chat, and lookup then answers as far as that
 * scan reached. The table's write serial ties the memo to the table's state: lookup does not
 * compare it, so renew has to come first.
 */
#include "ChatStore/SenderNameMemo.h"

#include "Database/Database.h"

namespace qelt {

namespace {

const QString messageTable = QStringLiteral("message");

// The rows of a chat remembered at most, and the chats: a bound on what a long-lived
// worker keeps, far beyond the scans the list asks for.
constexpr qsizetype rowsKept = 1000;
constexpr qsizetype chatsKept = 50000;

} // namespace

SenderNameMemo& SenderNameMemo::of(Database& db)
{
    thread_local SenderNameMemo memo;
    if (memo.m_connection != db.id()) {
        memo.forget();
        memo.m_connection = db.id();
    }
    return memo;
}

void SenderNameMemo::forget()
{
    m_serial.reset();
    m_chats.clear();
    m_noting = false;
    m_written.clear();
}

bool SenderNameMemo::current(Database& db) { return m_serial && *m_serial == db.writeSerial(messageTable); }

void SenderNameMemo::renew(Database& db)
{
    if (current(db))
        return;
    forget();
    m_serial = db.writeSerial(messageTable);
}

std::optional<std::optional<QString>> SenderNameMemo::lookup(const QString& chatId, const QString& senderId,
                                                             int scan) const
{
    const auto chat = m_chats.constFind(chatId);
    if (chat == m_chats.cend())
        return std::nullopt;
    for (const auto& [position, named] : chat->named) {
        // Positions count from 0 and rise along the list, so with a scan of 5 the entry at
        // position 5 is the sixth row and ends the search.
        if (position >= scan)
            break;
        if (named.first == senderId)
            return std::optional<QString>(named.second);
    }
    // With 20 rows read of a longer chat, a scan of 10 is surely without the name, but a scan of
    // 50 is unknown.
    if (chat->whole || chat->depth >= scan)
        return std::optional<QString>();
    return std::nullopt;
}

void SenderNameMemo::Scan::row(double createdAt, const std::optional<std::pair<QString, QString>>& senderAndName)
{
    if (!m_newest)
        m_newest = createdAt;
    if (senderAndName)
        m_named.emplace_back(m_rows, *senderAndName);
    ++m_rows;
}

void SenderNameMemo::learn(const QString& chatId, Scan scan)
{
    // A full memo is emptied whole; relearning a chat it already holds adds none and clears
    // nothing.
    if (m_chats.size() >= chatsKept && !m_chats.contains(chatId))
        m_chats.clear();
    Chat chat;
    chat.newest = scan.m_newest;
    chat.depth = scan.m_rows;
    chat.whole = scan.m_whole;
    chat.named = std::move(scan.m_named);
    m_chats.insert(chatId, std::move(chat));
}

void SenderNameMemo::beginBurst(Database& db)
{
    m_written.clear();
    // Rows noted on top of an outdated memo would give wrong positions, so noting starts only from
    // a current one.
    m_noting = current(db);
}

void SenderNameMemo::noteWritten(const QString& chatId, double createdAt,
                                 std::optional<std::pair<QString, QString>> named)
{
    if (m_noting)
        m_written.push_back({chatId, createdAt, std::move(named)});
}

void SenderNameMemo::endBurst(Database& db, bool allNoted)
{
    if (!m_noting || !allNoted) {
        forget();
        return;
    }
    for (const Written& row : m_written)
        add(row);
    m_written.clear();
    m_noting = false;
    // The burst's own writes moved the serial, so it is taken again once their rows are in.
    m_serial = db.writeSerial(messageTable);
}

void SenderNameMemo::add(const Written& row)
{
    const auto chat = m_chats.find(row.chatId);
    if (chat == m_chats.end())
        return;
    // Only a row newer than all the chat's rows takes the first place for certain.
    if (chat->newest && row.createdAt <= *chat->newest) {
        m_chats.erase(chat);
        return;
    }
    chat->newest = row.createdAt;
    // Entries at 0 and 3 move to 1 and 4, which frees position 0 for the new row.
    for (auto& named : chat->named)
        ++named.first;
    if (row.named)
        chat->named.insert(chat->named.begin(), {0, *row.named});
    ++chat->depth;
    // At 1001 rows the oldest is dropped from the memo but stays in the table, so the chat no
    // longer counts as whole.
    if (chat->depth > rowsKept) {
        chat->depth = rowsKept;
        chat->whole = false;
        while (!chat->named.empty() && chat->named.back().first >= rowsKept)
            chat->named.pop_back();
    }
}

} // namespace qelt
