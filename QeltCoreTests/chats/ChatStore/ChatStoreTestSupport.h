#pragma once
// Small helpers of the message database tests: raw SQL through the store's worker,
// one row in every wiped table, file modes, and the fixtures of an in-memory store.

#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatStoreSchema.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace qelt::test {

inline std::unique_ptr<ChatStore> openStore(const QString& directory)
{
    return runTask(ChatStore::open(directory));
}

inline Date at(double seconds1970) { return *StoredTime::from1970(seconds1970); }

// A message of the chat at the time (seconds since 1970), with a text naming it.
inline ChatMessage textMessage(const QString& id, const QString& chatId, double time, const QString& sender,
                               ChatMessage::Status status = ChatMessage::Status::sent)
{
    ChatMessage m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = sender;
    m.createdAt = *StoredTime::from1970(time);
    m.status = status;
    m.text = QStringLiteral("text of ") + id;
    return m;
}

// Messages prefix0..prefix(n-1) of the chat at the times from, from + 1, ...
inline std::vector<ChatMessage> textPage(int n, double from, const QString& prefix, const QString& chatId,
                                         const QString& sender)
{
    std::vector<ChatMessage> out;
    for (int i = 0; i < n; ++i)
        out.push_back(textMessage(prefix + QString::number(i), chatId, from + i, sender));
    return out;
}

// The newest non-empty name of the sender among the chat's newest scan rows, found in
// the rows as a chat loads them: what the list's lookup of many names must agree with.
inline std::optional<QString> senderNameInRows(ChatStore& store, const QString& senderId, const QString& chatId,
                                               int scan)
{
    const std::vector<ChatMessage> rows = runTask(store.messageRows().loadMessages(chatId, scan));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (it->senderId == senderId && !it->senderName.isEmpty())
            return it->senderName;
    return std::nullopt;
}

inline void exec(ChatStore& store, const QString& sql)
{
    runTask(store.queue().access([sql](Database& db) { db.execute(sql); }));
}

inline qint64 scalar(ChatStore& store, const QString& sql)
{
    return runTask(store.queue().access([sql](Database& db) { return db.scalarInt64(sql).value_or(-1); }));
}

inline std::pair<qint64, std::optional<QString>> accountRow(ChatStore& store)
{
    return runTask(store.queue().access([](Database& db) {
        Statement s = db.statement(QStringLiteral("SELECT generation, owner FROM chatSession"));
        if (!s.step())
            return std::make_pair(qint64(-100), std::optional<QString>());
        return std::make_pair(s.int64(0), s.optionalText(1));
    }));
}

// One row in every table but chatSession.
inline void fillEveryTable(ChatStore& store)
{
    exec(store, QStringLiteral(
                    "INSERT INTO chat VALUES ('c1', 0, x'7b7d');"
                    "INSERT INTO message VALUES ('m1', 'c1', 1.0, 0, x'7b7d');"
                    "INSERT INTO favorite VALUES ('c1');"
                    "INSERT INTO readState VALUES ('c1', 1.0, 2.0);"
                    "INSERT INTO mediaFavorite VALUES ('m1');"
                    "INSERT INTO accepted VALUES ('local_1', 'c1', 'u', x'7b7d');"
                    "INSERT INTO uploads VALUES ('local_1', 'c1', 'u', x'5b5d');"
                    "INSERT INTO historyGap VALUES ('c1', 1.0, 't');"
                    "INSERT INTO historyVisible076 VALUES ('c1', 'a', 1.0, 2.0);"
                    "INSERT INTO historyInbox120 (chatId, revision) VALUES ('c1', 'r');"
                    "INSERT INTO replyScope122 VALUES ('c1', 'r');"
                    "INSERT INTO replySource122 (chatId, id, revision, scope, owner, generation) "
                    "VALUES ('c1', 'm1', 'r', 's', 'u', 0);"));
}

inline qint64 rowsInWipedTables(ChatStore& store)
{
    qint64 total = 0;
    for (const QString& table : ChatStoreSchema::wipedTables())
        total += scalar(store, QStringLiteral("SELECT count(*) FROM ") + table);
    return total;
}

inline int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// An empty in-memory store whose outbox files live in a temporary folder.
class StoreFixture : public ::testing::Test {
public: // the case tables' steps reach the helpers
    void SetUp() override { store = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("outbox")))); }

    void put(const ChatMessage& m) { put(std::vector<ChatMessage>{m}); }
    void put(const std::vector<ChatMessage>& messages)
    {
        runTask(store->queue().write([messages](Database& db) {
            for (const ChatMessage& m : messages)
                StoredMessageRow::writeMessageRow(db, m, m.chatId);
        }));
    }

    // The ids of the chat's stored rows, in id order.
    QStringList ids(const QString& chatId = QStringLiteral("c"))
    {
        return runTask(store->queue().read([chatId](Database& db) {
            Statement s = db.statement(QStringLiteral("SELECT id FROM message WHERE chatId = ? ORDER BY id"));
            s.bind(1, chatId);
            QStringList out;
            while (s.step())
                out << s.text(0);
            return out;
        }));
    }

    // The stored copy, decoded strictly: a row that does not decode fails the case.
    std::optional<ChatMessage> stored(const QString& id)
    {
        return runTask(store->queue().read([id](Database& db) -> std::optional<ChatMessage> {
            Statement s = db.statement(QStringLiteral("SELECT data FROM message WHERE id = ?"));
            s.bind(1, id);
            if (!s.step())
                return std::nullopt;
            return StoredMessageRow::decodedMessage(s.blob(0));
        }));
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatStore> store;
};

// The store claimed by one account, with the session generation that claim holds.
class AccountStoreFixture : public StoreFixture {
public:
    explicit AccountStoreFixture(QString owner = QStringLiteral("me")) : owner(std::move(owner)) {}

    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(runTask(store->prepareAccount(owner)));
        generation = runTask(store->sessionGeneration());
        ASSERT_GE(generation, 0);
    }

    const QString owner;
    qint64 generation = -1;
};

} // namespace qelt::test
