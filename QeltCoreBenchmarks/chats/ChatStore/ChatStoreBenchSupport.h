#pragma once
// What the message database benchmarks share: the timing helpers, the message they
// fill rows with, and the database file those rows are written into before the store
// opens it.

#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatStoreSchema.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace qelt::bench {

// One application object for the whole program, whichever benchmark makes it first.
struct BenchApp {
    BenchApp()
    {
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
    }
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::optional<QCoreApplication> app;
};

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A message of ordinary size; the variant varies its sender and text.
inline ChatMessage makeMessage(const QString& id, const QString& chatId, double seconds1970, int variant)
{
    ChatMessage m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = QStringLiteral("user%1").arg(variant % 7);
    m.senderName = QStringLiteral("Имя");
    m.text = QStringLiteral("Сообщение номер %1: немного текста, как в обычной переписке.").arg(variant);
    m.createdAt = *StoredTime::from1970(seconds1970);
    return m;
}

// Writes the server rows m0..m(rows-1), dealt in turn to chat0..chat(chats-1) at the
// times 1.7e9, 1.7e9 + 1, ..., into a new database file in the folder, in one
// transaction and without syncing: the set-up is not what is measured.
inline void writeMessageFile(const QString& folder, int rows, int chats)
{
    Database db(folder + u'/' + ChatStore::fileName, {});
    ChatStoreSchema::migrator().migrate(db);
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    Transaction transaction(db);
    Statement insert =
        db.statement(QStringLiteral("INSERT INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, 0, ?)"));
    for (int i = 0; i < rows; ++i) {
        const ChatMessage m =
            makeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("chat%1").arg(i % chats), 1.7e9 + i, i);
        insert.bindAll(m.id, m.chatId, StoredTime::seconds1970(m.createdAt), StoredMessageRow::encodedMessage(m));
        insert.run();
        insert.reset();
    }
    transaction.commit();
}

} // namespace qelt::bench
