/*
 * Supplies a test base that drives a ChatInboxPrefetch120 over a fake network and database on a
 * virtual clock. A test scripts answers per chat, queues a push, lets the work settle and then
 * reads the committed ids or what is still pending. Answers for one chat are appended to a list,
 * so script them in the order the pages will be asked for.
 */
#pragma once

#include "ChatInbox/ChatInboxPrefetch120.h"
#include "Harness/TestTask.h"
#include "InboxFakes.h"

#include <gtest/gtest.h>

namespace qelt::test {

struct InboxTest : ::testing::Test {
    VirtualClock clock;
    FakeNetwork network;
    FakeDatabase database;
    std::optional<QString> owner = QStringLiteral("me");
    std::unique_ptr<ChatInboxPrefetch120> prefetch;
    QStringList committed;

    void SetUp() override
    {
        network.clock = &clock;
        // The lambda reads the owner at call time, so a test can switch or clear the account in
        // mid-run by assigning the member.
        prefetch = std::make_unique<ChatInboxPrefetch120>(network, database, clock, [this] { return owner; });
        QObject::connect(prefetch.get(), &ChatInboxPrefetch120::committed,
                         [this](const QString& chatId) { committed << chatId; });
    }

    // Cancelled jobs and their fake calls wind down before the fakes go.
    void TearDown() override
    {
        prefetch.reset();
        spin();
    }

    bool target(const QString& chatId, std::optional<QString> messageId = std::nullopt, bool priority = true,
                std::optional<QString> stamp = std::nullopt)
    {
        // The push is stamped with "me" whatever the owner member holds, so changing that member
        // first yields a push for a different account.
        return prefetch->enqueue(PushTarget076{chatId, messageId}, QStringLiteral("me"), network.session, stamp,
                                 priority);
    }
    // The chat's next page is answered only when the returned gate is opened.
    std::shared_ptr<QPromise<void>> hold(const QString& chatId, std::vector<ChatMessage> answer = {})
    {
        auto gate = makeGate();
        // The gate is shared: the scripted answer and the test each hold it, so the test can open
        // it later.
        network.answers[chatId].push_back({std::move(answer), std::nullopt, 0, gate});
        return gate;
    }
    void answer(const QString& chatId, std::vector<ChatMessage> answer, double delay = 0)
    {
        network.answers[chatId].push_back({std::move(answer), std::nullopt, delay, nullptr});
    }
    void refuse(const QString& chatId, qint64 status)
    {
        network.answers[chatId].push_back({{}, status, 0, nullptr});
    }
    QStringList pendingChats() const
    {
        QStringList ids;
        for (const auto& r : prefetch->pending())
            ids << r.chatId;
        return ids;
    }
    void settle(std::optional<QString> chatId = std::nullopt) { runTask(prefetch->settle(chatId)); }
};

} // namespace qelt::test
