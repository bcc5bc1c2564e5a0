/*
 * Runs CallSocketModeration116 against a fake socket and clock: an action goes out as one
 * call:moderate request and is then settled by a matching answer, a time-out, the target leaving,
 * a reset, a cancel or destruction. Wire starts perform as a detached task and hands back a shared
 * slot that stays empty until the task ends, so tests can tell a pending action from a finished
 * one. A grant must be adopted first, or the action is refused with false and nothing is sent.
 */
#include "CallEngine/CallModeration116.h"

#include "CallEngine/FakeCallClock.h"
#include "CallEngine/FakeCallSocket.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The scope is fixed and only the revision varies, so session(2) differs from session(1) as
// another sign-in of the same user.
APIRequestSession session(quint64 revision)
{
    return APIRequestSession{JSONDiskCache::Scope{QStringLiteral("me"), 1}, revision};
}

struct Wire {
    FakeCallClock clock;
    FakeCallSocket socket;
    APIRequestSession current = session(1);
    // Declared after the socket, clock and session it uses, so it is destroyed before them. The
    // session is read through the lambda, which lets a test change current later.
    CallSocketModeration116 wire{socket, clock, [this] { return current; }};
    CallModerationContext116 context{QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("me"),
                                     QUuid::createUuid(), session(1)};

    CallModerationCapabilities116 grant(bool can = true)
    {
        const JSONValue moderation = JSONValue::object({{"version", 1}, {"canModerate", can}});
        wire.adoptCapabilities(&moderation, context);
        return CallModerationCapabilities116{context, can};
    }

    // Starts an action; the result lands in the returned slot when the task ends.
    std::shared_ptr<std::optional<bool>> start(const QString& target,
                                               CallModerationAction116 action = CallModerationAction116::muteMicrophone,
                                               std::optional<CancelToken> cancel = std::nullopt)
    {
        // Shared between the task and the test, so the slot stays valid even if the Wire is
        // destroyed first.
        auto out = std::make_shared<std::optional<bool>>();
        // Says yes even when grant(false) or no grant was adopted, so a refusal has to come from
        // what wire itself holds.
        auto caps = CallModerationCapabilities116{context, true};
        // Tests count on the task running inside this call up to its first wait: on return, a
        // refused action has its result and a sent one is in socket.sent.
        startDetached([this, out, target, action, caps, cancel]() -> QCoro::Task<void> {
            *out = co_await wire.perform(action, target, caps, cancel);
        });
        return out;
    }

    // Room and call match the context; ok is a JSONValue rather than a bool so that a test can
    // pass a wrong type. Without a reason the key is left out altogether.
    JSONValue answer(const char* userId, const char* action, JSONValue ok, std::optional<QString> reason = {})
    {
        JSONObject o{{"room", "r1"}, {"callId", "c1"}, {"userId", userId}, {"action", action}, {"ok", ok}};
        if (reason)
            o = o.setting(QStringLiteral("reason"), JSONValue(*reason));
        return JSONValue(o);
    }
};

} // namespace

TEST(CallSocketModerationTests, SendsOneRequestAndSettlesOnItsAnswer)
{
    Wire w;
    w.grant();
    const auto first = w.start(QStringLiteral("u2"));
    // An ASSERT, since the lines below index sent[0].
    ASSERT_EQ(w.socket.sent.size(), 1u);
    EXPECT_EQ(w.socket.sent[0].name, QStringLiteral("call:moderate"));
    EXPECT_EQ(w.socket.sent[0].data, JSONValue::object({{"room", "r1"}, {"callId", "c1"}, {"userId", "u2"},
                                                        {"action", "mute"}}));
    const auto second = w.start(QStringLiteral("u3"));
    EXPECT_EQ(*second, false) << "one request at a time";
    EXPECT_EQ(w.socket.sent.size(), 1u);

    // Answers that do not fit are ignored; the request stays pending.
    w.wire.handleResult(w.answer("u2", "kick", true), w.context);
    // Wrong user here; in the next answer ok is the string "true", which does not count as a
    // boolean.
    w.wire.handleResult(w.answer("u3", "mute", true), w.context);
    w.wire.handleResult(w.answer("u2", "mute", "true"), w.context);
    auto older = w.context;
    // Room, call and user still match, so only the epoch can rule this answer out.
    older.epoch = QUuid::createUuid();
    w.wire.handleResult(w.answer("u2", "mute", true), older);
    EXPECT_FALSE(first->has_value());

    w.wire.handleResult(w.answer("u2", "mute", true), w.context);
    EXPECT_EQ(*first, true);
    EXPECT_FALSE(w.wire.lastFailure);
    EXPECT_EQ(w.clock.pending(), 0) << "the answer timer ends with the answer";
}

TEST(CallSocketModerationTests, FailureTextsAndWithdrawnCapabilities)
{
    struct Row {
        const char* name;
        std::optional<QString> reason;
        QString text;
        // When false, capabilities returns nothing for the context after the failure, so a new
        // grant is needed.
        bool keepsCapabilities;
    };
    const std::vector<Row> rows{
        {"no reason reads as unknown", std::nullopt, QStringLiteral("Не удалось выполнить действие в конференции."), true},
        {"forbidden withdraws the grant", QStringLiteral("forbidden"),
         QStringLiteral("Нет права управлять участниками этого звонка."), false},
        {"stale session withdraws the grant", QStringLiteral("stale_session"),
         QStringLiteral("Этот звонок уже изменился. Действие отменено."), false},
        {"not present", QStringLiteral("not_present"), QStringLiteral("Участник уже вышел из звонка."), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Wire w;
        w.grant();
        const auto result = w.start(QStringLiteral("u2"), CallModerationAction116::removeParticipant);
        // The answer must name the action as it is sent: removeParticipant is "kick",
        // muteMicrophone is "mute".
        w.wire.handleResult(w.answer("u2", "kick", false, row.reason), w.context);
        EXPECT_EQ(*result, false);
        EXPECT_EQ(w.wire.lastFailure, row.text);
        EXPECT_EQ(w.wire.capabilities(w.context).has_value(), row.keepsCapabilities);
    }
}

TEST(CallSocketModerationTests, UnansweredRequestsBecomeAmbiguousAndAreWithdrawn)
{
    struct Row {
        const char* name;
        // Ends the pending request without an answer; the token is the one handed to start.
        std::function<void(Wire&, CancelToken&)> settle;
        // No value means the request ends with false but leaves no failure text.
        std::optional<QString> text;
    };
    const QString timeout = QStringLiteral("Нет подтверждения действия. Оно могло быть выполнено.");
    const std::vector<Row> rows{
        {"ten seconds without an answer", [](Wire& w, CancelToken&) { w.clock.advance(10); }, timeout},
        {"the target leaves", [](Wire& w, CancelToken&) { w.wire.targetLeft(QStringLiteral("u2")); }, std::nullopt},
        {"the engine resets", [](Wire& w, CancelToken&) { w.wire.resolve(false, std::nullopt, true); }, std::nullopt},
        {"the caller cancels",
         [](Wire&, CancelToken& cancel) {
             cancel.cancel();
             // Runs queued events so that whatever the cancel has posted is done before the
             // checks.
             QCoreApplication::processEvents();
         },
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Wire w;
        w.grant();
        CancelToken cancel;
        // The token is passed by value, so a later cancel reaches the task only through state that
        // its copies share.
        const auto result = w.start(QStringLiteral("u2"), CallModerationAction116::muteMicrophone, cancel);
        w.wire.targetLeft(QStringLiteral("u3")); // someone else leaving changes nothing
        EXPECT_FALSE(result->has_value());
        row.settle(w, cancel);
        EXPECT_EQ(*result, false);
        EXPECT_EQ(w.wire.lastFailure, row.text);
        // The request is also withdrawn from the socket, exactly once, by event name and room; u3
        // leaving dropped nothing.
        EXPECT_EQ(w.socket.dropped, (std::vector<std::pair<QString, QString>>{{"call:moderate", "r1"}}));
        // The action may or may not have been carried out, so it is remembered by room, call, user
        // and action.
        EXPECT_TRUE(w.wire.isAmbiguous({"r1", "c1", "u2", CallModerationAction116::muteMicrophone}));
        // The same action again is refused at once with the time-out text.
        const auto again = w.start(QStringLiteral("u2"));
        EXPECT_EQ(*again, false);
        // This holds even for rows whose first attempt left no text.
        EXPECT_EQ(w.wire.lastFailure, timeout);
        EXPECT_EQ(w.socket.sent.size(), 1u);
        // A late answer finds nothing pending.
        w.wire.handleResult(w.answer("u2", "mute", true), w.context);
    }
}

TEST(CallSocketModerationTests, RefusesBeforeSending)
{
    struct Row {
        const char* name;
        std::function<void(Wire&)> prepare;
        QString target;
    };
    const std::vector<Row> rows{
        {"acting on oneself", [](Wire& w) { w.grant(); }, QStringLiteral("me")},
        {"socket down", [](Wire& w) { w.grant(); w.socket.connected = false; }, QStringLiteral("u2")},
        {"no grant", [](Wire&) {}, QStringLiteral("u2")},
        {"grant says no", [](Wire& w) { w.grant(false); }, QStringLiteral("u2")},
        {"another sign-in", [](Wire& w) { w.grant(); w.current = session(2); }, QStringLiteral("u2")},
        {"capabilities of version 2",
         [](Wire& w) {
             // canModerate is true here, so the version alone keeps the grant from being adopted.
             const JSONValue m = JSONValue::object({{"version", 2}, {"canModerate", true}});
             w.wire.adoptCapabilities(&m, w.context);
         },
         QStringLiteral("u2")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Wire w;
        row.prepare(w);
        const auto result = w.start(row.target);
        // The result is there without advancing the clock or running events.
        EXPECT_EQ(*result, false);
        EXPECT_TRUE(w.socket.sent.empty());
        // A refusal leaves nothing pending that could block the next action.
        EXPECT_FALSE(w.wire.isPending());
    }
}

TEST(CallSocketModerationTests, AWaitingCallerLearnsFalseWhenTheTransportGoes)
{
    auto w = std::make_unique<Wire>();
    w->grant();
    const auto result = w->start(QStringLiteral("u2"));
    // Destroys the whole Wire with the request still unanswered; perform must finish with false
    // rather than leave its caller waiting.
    w.reset();
    EXPECT_EQ(*result, false);
}
