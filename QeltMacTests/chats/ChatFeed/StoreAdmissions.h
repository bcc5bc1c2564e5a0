#pragma once
// Admissions of shown messages under a message database's sign-in of the moment, as the
// application's are, and a small signed-in database for the views whose quotes read it.

#include "ChatFeed/MessageAdmissionSource.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace qelt::test {

class StoreAdmissions final : public MessageAdmissionSource {
public:
    StoreAdmissions(ChatStore& store, QString owner) : m_store(store), m_owner(std::move(owner)) {}

    QCoro::Task<std::optional<ChatMessageAdmission121>> admission(ChatMessage message) override
    {
        if (signedOut)
            co_return std::nullopt;
        auto reading = m_store.sessionGeneration();
        const qint64 generation = co_await std::move(reading);
        co_return ChatMessageAdmission121{&m_store, m_owner, generation, std::move(message)};
    }

    bool signedOut = false;

private:
    ChatStore& m_store;
    QString m_owner;
};

// An in-memory database signed in as "me"; what a view quotes is put in first.
struct QuoteDatabase {
    QuoteDatabase()
        : store(runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("outbox")))))
        , admissions(*store, QStringLiteral("me"))
    {
        runTask(store->prepareAccount(QStringLiteral("me")));
    }
    void put(const ChatMessage& m)
    {
        runTask(store->queue().write([m](Database& db) { StoredMessageRow::writeMessageRow(db, m, m.chatId); }));
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatStore> store;
    StoreAdmissions admissions;
};

} // namespace qelt::test
