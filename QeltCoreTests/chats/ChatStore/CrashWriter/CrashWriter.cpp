// Writes numbered transactions into a message database until it is killed.
// Usage: crash-writer <folder>. Transaction n inserts four message rows "t<n>-<k>",
// deletes those of transaction n - 50 and sets the counter row (chat "counter",
// position n), all in one transaction; only after the commit has returned does it
// print "n" on its own line. The parent kills it at random moments and checks that
// every printed transaction is in the file and that none is there in part.

#include "ChatStore/ChatStore.h"

#include <QtCore/QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>

using namespace qelt;

namespace {

constexpr int rowsPerTransaction = 4;
constexpr qint64 kept = 50;
constexpr qint64 maxTransactions = 200000; // a bound, should the parent never kill us

QCoro::Task<int> writeUntilKilled(QString folder)
{
    std::unique_ptr<ChatStore> store;
    try {
        auto opening = ChatStore::open(folder);
        store = co_await std::move(opening);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "open failed: %s\n", e.what());
        co_return 2;
    }
    auto reading = store->queue().read([](Database& db) {
        return db.scalarInt64(QStringLiteral("SELECT position FROM chat WHERE id = 'counter'")).value_or(0);
    });
    const qint64 last = co_await std::move(reading);
    std::printf("open %lld\n", static_cast<long long>(last));
    std::fflush(stdout);
    for (qint64 n = last + 1; n <= last + maxTransactions; ++n) {
        auto job = [n](Database& db) {
            for (int k = 0; k < rowsPerTransaction; ++k) {
                const QByteArray data(200 + int((n * 997 + k * 131) % 5000), char('a' + k));
                db.execute(QStringLiteral("INSERT INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, 0, ?)"),
                           QStringLiteral("t%1-%2").arg(n).arg(k), QStringLiteral("c%1").arg(n % 10), double(n), data);
            }
            db.execute(QStringLiteral("DELETE FROM message WHERE createdAt = ?"), double(n - kept));
            db.execute(QStringLiteral("INSERT OR REPLACE INTO chat (id, position, data) VALUES ('counter', ?, ?)"), n,
                       QByteArray("{}"));
        };
        auto writing = store->queue().write(std::move(job));
        co_await std::move(writing);
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    int status = 0;
    auto run = [&]() -> QCoro::Task<void> {
        auto writing = writeUntilKilled(QString::fromLocal8Bit(argv[1]));
        status = co_await std::move(writing);
        QCoreApplication::exit(status);
    };
    auto task = run();
    app.exec();
    return status;
}
