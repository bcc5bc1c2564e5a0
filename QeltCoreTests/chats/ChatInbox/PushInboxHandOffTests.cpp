// A message push hands its chat to the inbox sync with priority only for the signed-in
// account under the current session; payloads are read as a table of cases.

#include "ChatInbox/PushInboxHandOff.h"

#include <gtest/gtest.h>

namespace qelt::test {
namespace {

// Records what the hand-off passes on and accepts every chat. Because enqueue() returns true
// unconditionally, a false result in these tests can come only from the hand-off's own checks.
class RecordingInbox final : public ChatInboxSync120 {
public:
    struct Call {
        PushTarget076 target;
        QString owner;
        bool priority;
    };
    std::vector<Call> calls;
    void warm(const std::vector<ChatSummary>&, std::optional<APIRequestSession>) override {}
    bool enqueue(const PushTarget076& target, const QString& owner, const APIRequestSession&, std::optional<QString>,
                 bool priority) override
    {
        // The session and the optional string are not recorded, so these tests can assert only the
        // target, the owner and the priority.
        calls.push_back({target, owner, priority});
        return true;
    }
    void reset() override {}
    bool isRunning(const QString&) const override { return false; }
    bool isQueued(const QString&) const override { return false; }
};

JSONValue payload(std::initializer_list<JSONObject::Member> members) { return JSONValue::object(members); }

// An unusable message id has two outcomes. Empty, null and missing ids keep the chat and drop only
// the id, so the push still yields a target for "c1"; a number, such as 7, rejects the whole push.
TEST(PushInboxHandOff, OnlyAMessagePushWithReadableIdsHasATarget)
{
    struct Case {
        const char* name;
        JSONValue payload;
        std::optional<PushTarget076> target;
    };
    const Case cases[] = {
        {"message", payload({{"type", "message"}, {"chatId", "c1"}, {"messageId", "m1"}}),
         PushTarget076{u"c1"_qs, u"m1"_qs}},
        {"empty message id", payload({{"type", "message"}, {"chatId", "c1"}, {"messageId", ""}}),
         PushTarget076{u"c1"_qs, std::nullopt}},
        {"null message id", payload({{"type", "message"}, {"chatId", "c1"}, {"messageId", nullptr}}),
         PushTarget076{u"c1"_qs, std::nullopt}},
        {"missing message id", payload({{"type", "message"}, {"chatId", "c1"}}), PushTarget076{u"c1"_qs, std::nullopt}},
        {"numeric message id", payload({{"type", "message"}, {"chatId", "c1"}, {"messageId", 7}}), std::nullopt},
        {"another type", payload({{"type", "call"}, {"chatId", "c1"}}), std::nullopt},
        {"no chat", payload({{"type", "message"}}), std::nullopt},
        {"not an object", JSONValue::array({"message"}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PushInboxHandOff::inboxPushTarget(c.payload), c.target) << c.name;
}

TEST(PushInboxHandOff, OnlyTheSignedInAccountsCurrentSessionQueuesItsChatWithPriority)
{
    APIRequestSession current;
    current.scope.user = u"u1"_qs;
    current.authenticationRevision = 3;
    // Differs from the current session only in its revision, 2 against 3, so its refusal cannot be
    // put down to the user. The next session differs only in the user.
    APIRequestSession older = current;
    older.authenticationRevision = 2;
    APIRequestSession another = current;
    another.scope.user = u"u2"_qs;
    const auto isCurrent = [current](const APIRequestSession& s) { return s == current; };
    const PushInboxHandOff::PushAccount signedIn{true, u"u1"_qs};
    const JSONValue message = payload({{"type", "message"}, {"chatId", "c1"}, {"messageId", "m1"}});
    struct Case {
        const char* name;
        PushInboxHandOff::PushAccount account;
        APIRequestSession session;
        bool queued;
    };
    // Each refused case departs from the valid one in a single input. The "status not known yet"
    // row keeps the matching user "u1" and clears just the flag, which shows that a known user id
    // is not enough.
    const Case cases[] = {
        {"valid", signedIn, current, true},
        {"signed out", {false, std::nullopt}, current, false},
        {"status not known yet", {false, u"u1"_qs}, current, false},
        {"another user", signedIn, another, false},
        {"an older session", signedIn, older, false},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case keeps an earlier accepted push out of the count.
        RecordingInbox inbox;
        EXPECT_EQ(PushInboxHandOff::enqueueInboxSyncFromPush(message, c.session, c.account, isCurrent, inbox), c.queued) << c.name;
        // Must stop the test on a mismatch, since the next block reads the first recorded call.
        ASSERT_EQ(inbox.calls.size(), c.queued ? 1u : 0u) << c.name;
        if (c.queued) {
            EXPECT_EQ(inbox.calls[0].owner, u"u1"_qs);
            EXPECT_TRUE(inbox.calls[0].priority);
        }
    }
    // Two pushes for one chat are both handed on.
    RecordingInbox inbox;
    // Both pushes are identical, so a count of 2 shows that the hand-off does not merge duplicates
    // itself.
    PushInboxHandOff::enqueueInboxSyncFromPush(message, current, signedIn, isCurrent, inbox);
    PushInboxHandOff::enqueueInboxSyncFromPush(message, current, signedIn, isCurrent, inbox);
    EXPECT_EQ(inbox.calls.size(), 2u);
}

} // namespace
} // namespace qelt::test
