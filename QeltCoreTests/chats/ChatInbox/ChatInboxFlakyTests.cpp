// The prefetch under a flaky server and sign-ins that come and go: never more than two
// fetches at once or eight chats held, nothing stored while signed out, and the queue
// drains and settles.

#include "InboxFixture.h"

#include <random>

using namespace qelt;
using namespace qelt::test;

using ChatInboxFlaky = InboxTest;

TEST_F(ChatInboxFlaky, BoundsHoldNothingIsStoredWhileSignedOutAndTheQueueDrains)
{
    std::mt19937 random(20261219);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto chatName = [](int i) { return QStringLiteral("c%1").arg(i); };
    bool signedIn = true;
    std::size_t savesAtSignOut = 0;
    int answered = 0;

    for (int step = 0; step < 400; ++step) {
        // Script the next answers of a few chats: slow, refused, dropped or a page.
        for (int k = 0; k < 2; ++k) {
            FakeNetwork::Answer a;
            switch (pick(5)) {
            case 0: a.delay = 1 + pick(12); a.page = page(QStringLiteral("s%1-").arg(step), 40, 10'000 - step * 50); break;
            case 1: a.status = 500; break;
            case 2: a.status = 0; break;
            case 3: a.status = 401; break;
            default: a.page = page(QStringLiteral("p%1-").arg(step), pick(41), 20'000 - step * 50); break;
            }
            network.answers[chatName(pick(30))].push_back(a);
        }
        switch (pick(6)) {
        case 0:
        case 1:
            target(chatName(pick(30)), std::nullopt, pick(2) == 0);
            break;
        case 2: {
            std::vector<ChatSummary> chats;
            for (int i = 0; i < 12; ++i) {
                ChatSummary c;
                c.id = chatName(pick(30));
                c.lastAt = at(pick(1000));
                chats.push_back(c);
            }
            prefetch->warm(chats, std::nullopt);
            break;
        }
        case 3:
            if (signedIn && pick(8) == 0) {
                // Sign-out: the session ends, then the list store resets the queue.
                network.current = false;
                owner.reset();
                prefetch->reset();
                signedIn = false;
                savesAtSignOut = database.saves.size();
            } else if (!signedIn) {
                network.session.authenticationRevision += 1;
                network.current = true;
                database.generation += 1;
                owner = QStringLiteral("me");
                signedIn = true;
            }
            break;
        default:
            break;
        }
        clock.advance(pick(4) * 0.5);
        ++answered;

        EXPECT_LE(network.maxInFlight, ChatInboxPrefetch120::maxConcurrent);
        EXPECT_LE(prefetch->runningChats().size(), ChatInboxPrefetch120::maxConcurrent);
        const QStringList running = prefetch->runningChats();
        QSet<QString> held(running.begin(), running.end());
        for (const auto& r : prefetch->pending())
            held.insert(r.chatId);
        EXPECT_LE(held.size(), ChatInboxPrefetch120::maxChats);
        if (!signedIn) {
            EXPECT_EQ(database.saves.size(), savesAtSignOut) << "stored while signed out, step " << step;
        }
        if (HasFailure())
            break;
    }

    // Let every budget run out: the queue drains and settles.
    for (int i = 0; i < 20 && (!prefetch->runningChats().isEmpty() || !prefetch->pending().empty()); ++i)
        clock.advance(10);
    settle();
    EXPECT_TRUE(prefetch->runningChats().isEmpty());
    EXPECT_TRUE(prefetch->pending().empty());
    EXPECT_GT(database.saves.size(), 0u);
    EXPECT_GT(answered, 0);
}
