#pragma once
// A small message database for the view benchmarks: a store of its own (its outbox in a
// folder of this run), claimed for one owner, holding the messages a benchmark shows, so
// that what the views ask of the database is answered as in the application.

#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "Database/Database.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qelt::bench {

// Runs a task to its end on this thread's event loop; its exception comes out.
template<typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto drive = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto driving = drive();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

struct ChatDatabaseFixture {
    explicit ChatDatabaseFixture(QString owner = QStringLiteral("me")) : owner(std::move(owner))
    {
        if (!folder.isValid())
            throw std::runtime_error("no folder for the database fixture");
        store = finish(ChatStore::openInMemory(folder.filePath(QStringLiteral("outbox"))));
        if (!finish(store->prepareAccount(this->owner)))
            throw std::runtime_error("the fixture's database was not claimed");
        generation = finish(store->sessionGeneration());
    }

    void put(const std::vector<ChatMessage>& messages)
    {
        finish(store->queue().write([messages](Database& db) {
            for (const ChatMessage& m : messages)
                StoredMessageRow::writeMessageRow(db, m, m.chatId);
            return true;
        }));
    }

    QTemporaryDir folder;
    QString owner;
    std::unique_ptr<ChatStore> store;
    qint64 generation = -1;
};

} // namespace qelt::bench
