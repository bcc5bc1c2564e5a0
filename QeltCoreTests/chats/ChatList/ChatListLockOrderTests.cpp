// One lock order everywhere: database access first, the token store's commit lease
// inside it. A sign-out that holds the database and waits for the leases to end must
// therefore never meet a lease that waits for the database. The sign-out here runs on
// the database's worker with a bounded wait, so a broken order fails instead of hanging.

#include "ChatListFixture.h"
#include "ChatStore/ChatRows.h"

#include <QtCore/QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <mutex>

namespace qelt::test {
namespace {

class ChatListLockOrderTest : public HeldListTest {
protected:
    ChatListLockOrderTest() { startWith({chatJSON(QStringLiteral("c1"), 3), chatJSON(QStringLiteral("c2"), 1)}); }

    // On the database worker: waits for the gate, then signs out with the token store's
    // blocking clear (which waits for every live lease) and says whether that ended in time.
    QCoro::Task<bool> signOutHoldingTheDatabase()
    {
        TokenStore* tokens = &alice->tokens;
        auto gate = m_gate;
        return alice->db->queue().run([tokens, gate] {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
            // Not std::async: its future would wait for the clear on destruction, and
            // the worker must come free when the clear does not end in time.
            std::thread([tokens, gate] {
                tokens->clear();
                std::lock_guard done(gate->mutex);
                gate->cleared = true;
                gate->changed.notify_all();
            }).detach();
            return gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->cleared; });
        });
    }
    // The clear ends once no lease is left, also when it was late.
    void TearDown() override
    {
        std::unique_lock lock(m_gate->mutex);
        if (m_gate->open) {
            EXPECT_TRUE(m_gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_gate->cleared; }));
        }
    }
    void openGate()
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->open = true;
        m_gate->changed.notify_all();
    }
    qint64 storedUnread(const QString& id)
    {
        for (const ChatSummary& c : runTask(alice->db->chatRows().loadChats()))
            if (c.id == id)
                return c.unread;
        return -1;
    }

    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool cleared = false;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

TEST_F(ChatListLockOrderTest, ALocalReadTakesNoLeaseBeforeTheDatabaseAndLosesToTheSignOut)
{
    const auto tail = runTask(alice->store->beginReadIntent121(QStringLiteral("c1")));
    const qint64 generation = alice->generation();
    auto signingOut = signOutHoldingTheDatabase();
    // Its first wait is the guarded write, queued behind the sign-out.
    auto reading = alice->store->markLocalRead(QStringLiteral("c1"), tail, alice->session(), generation,
                                               QStringLiteral("u1"));
    openGate();
    EXPECT_TRUE(runTask(std::move(signingOut), std::chrono::seconds(30))) << "the sign-out waited for a lease";
    EXPECT_FALSE(runTask(std::move(reading)));
    EXPECT_EQ(storedUnread(QStringLiteral("c1")), 3);
}

TEST_F(ChatListLockOrderTest, ALocalClearTakesNoLeaseBeforeTheDatabaseAndLosesToTheSignOut)
{
    const qint64 generation = alice->generation();
    const APIRequestSession session = alice->session();
    auto signingOut = signOutHoldingTheDatabase();
    auto clearing = alice->store->clearLocally084(QStringLiteral("c2"), std::nullopt, session, generation,
                                                  QStringLiteral("u1"));
    openGate();
    EXPECT_TRUE(runTask(std::move(signingOut), std::chrono::seconds(30))) << "the sign-out waited for a lease";
    EXPECT_TRUE(isCancellation(failureOf(std::move(clearing))));
    EXPECT_EQ(storedUnread(QStringLiteral("c2")), 1);
}

} // namespace
} // namespace qelt::test
