/*
 * Drives IncomingCallAlert through fakes for the notification service and the attention request,
 * and reads what reached them. Starting an alert in the background asks for attention and posts
 * one notice; stopping it cancels the request and withdraws the notice. The tests play the service
 * by emitting its activated signal with a notice id and an action, and the alert must react to the
 * id of the call it is ringing for. Posting is a coroutine that a gate can hold open, so a test
 * can stop the alert while the service is still taking the notice.
 */
#include "CallWindows/IncomingCallAlert.h"

#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Keeps three records: posted is filled as soon as post() is called, shown once the post
// completes, and withdrawn with each id taken back. The gap between posted and shown is what the
// late notice test works with.
struct FakeNotices final : NotificationCenterPort {
    std::vector<DesktopNotice> posted;
    QStringList shown;
    QStringList withdrawn;
    // Holds post() open until finished.
    std::optional<SharedTask> gate;
    bool available() const override { return true; }
    // The notice is taken by value so that it is still there after a wait. With no gate the body
    // runs to its end within the call.
    QCoro::Task<bool> post(DesktopNotice notice) override
    {
        posted.push_back(notice);
        // Waits on a copy of the handle. Copies share one state, so finish() on the test's own
        // handle lets this one continue.
        if (gate)
            co_await SharedTask(*gate);
        shown << notice.messageId;
        co_return true;
    }
    // Withdrawing an id that is not shown yet removes nothing, and it does not stop that id from
    // appearing later.
    void withdraw(const QStringList& ids) override
    {
        withdrawn << ids;
        for (const QString& id : ids)
            shown.removeAll(id);
    }
    void withdrawAll() override {}
    std::vector<DeliveredNotice> delivered() const override { return {}; }
};

struct FakeAttention final : CallAttentionPort {
    int requests = 0, cancels = 0;
    void request() override { ++requests; }
    void cancel() override { ++cancels; }
};

// The alert comes last because it is built from the members above it and is destroyed before them.
// Its callbacks hold this, so a rig has to stay where it was made.
struct AlertRig {
    bool active = false;
    int forward = 0;
    QStringList answers;
    FakeNotices notices;
    std::shared_ptr<FakeAttention> attention = std::make_shared<FakeAttention>();
    // The empty fifth argument is the name lookup, so notices of this rig carry the name that came
    // with the call.
    IncomingCallAlert alert{{[this] { return active; }, attention, &notices, [this] { ++forward; }, {},
                             [this](const IncomingCallInfo& c) { answers << QStringLiteral("accept ") + c.callId; },
                             [this](const IncomingCallInfo& c) { answers << QStringLiteral("decline ") + c.callId; }}};
};

// Room, caller name and caller id are the same for each call made here; the room id matters when
// callId is empty, as the notice is then named after it.
IncomingCallInfo call(const QString& callId, bool video)
{
    return {QStringLiteral("dm-7"), callId, QStringLiteral("Бабушка"), QStringLiteral("u7"), std::nullopt, video};
}

} // namespace

TEST(IncomingCallAlert, InTheForegroundNothingIsAsked)
{
    AlertRig rig;
    rig.active = true;
    rig.alert.startIncomingCallAlert(call(QStringLiteral("c1"), false));
    EXPECT_EQ(rig.attention->requests, 0);
    EXPECT_TRUE(rig.notices.posted.empty());
    // Nothing was asked for, so the stop must have nothing to cancel.
    rig.alert.stopIncomingCallAlert();
    EXPECT_EQ(rig.attention->cancels, 0);
}

TEST(IncomingCallAlert, InTheBackgroundItAsksForAttentionAndPostsANoticeUntilStopped)
{
    struct Row {
        const char* name;
        QString callId;
        bool video;
        QString id;
        QString firstLine;
    };
    // The notice id is "call-" and the call id, or the room id when the call id is empty: c1 gives
    // call-c1, and an empty id in room dm-7 gives call-dm-7. The video flag picks the first line
    // of the body.
    const Row rows[] = {
        {"a call id", QStringLiteral("c1"), false, QStringLiteral("call-c1"), QStringLiteral("Входящий звонок")},
        {"no call id", QString(), true, QStringLiteral("call-dm-7"), QStringLiteral("Входящий видеозвонок")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row, so the counts start from zero.
        AlertRig rig;
        rig.alert.startIncomingCallAlert(call(row.callId, row.video));
        EXPECT_EQ(rig.attention->requests, 1);
        ASSERT_EQ(rig.notices.posted.size(), 1u);
        const DesktopNotice& notice = rig.notices.posted.front();
        EXPECT_EQ(notice.messageId, row.id);
        EXPECT_EQ(notice.title, QStringLiteral("Бабушка"));
        EXPECT_EQ(notice.body, row.firstLine + QStringLiteral("\nНажмите, чтобы ответить"));
        EXPECT_TRUE(notice.incomingCall);

        rig.alert.stopIncomingCallAlert();
        EXPECT_EQ(rig.attention->cancels, 1);
        EXPECT_EQ(rig.notices.withdrawn, QStringList{row.id});
        // The first stop has to clear what the alert remembers; otherwise the second would cancel
        // and withdraw again.
        rig.alert.stopIncomingCallAlert();
        EXPECT_EQ(rig.attention->cancels, 1) << "a second stop does nothing";
        EXPECT_EQ(rig.notices.withdrawn.size(), 1);
    }
}

TEST(IncomingCallAlert, AClickOnTheNoticeBringsThePanelForward)
{
    AlertRig rig;
    rig.alert.startIncomingCallAlert(call(QStringLiteral("c1"), false));
    // The test emits the service's signal itself. The id differs from the ringing call's, so the
    // panel must stay where it is.
    Q_EMIT rig.notices.activated(QStringLiteral("call-c9"), NotificationCenterPort::openAction, {});
    EXPECT_EQ(rig.forward, 0) << "another notice";
    Q_EMIT rig.notices.activated(QStringLiteral("call-c1"), NotificationCenterPort::openAction, {});
    EXPECT_EQ(rig.forward, 1);
    rig.alert.stopIncomingCallAlert();
    // A notice can still be clicked after its call has ended. After the stop even the id that
    // matched before must do nothing.
    Q_EMIT rig.notices.activated(QStringLiteral("call-c1"), NotificationCenterPort::openAction, {});
    EXPECT_EQ(rig.forward, 1) << "a stale notice of an ended call";
}

TEST(IncomingCallAlert, TheNoticesButtonsAnswerOnlyTheCallItRingsFor)
{
    struct Case {
        const char* what;
        QString id;
        QString action;
        bool stopFirst;
        QStringList answers;
        int forward;
    };
    const QString accept = NotificationCenterPort::acceptCallAction;
    const QString decline = NotificationCenterPort::declineCallAction;
    // Each case names one signal and what it may cause. Accept and decline answer without bringing
    // the panel forward, a plain click does the reverse, and a foreign id, an action not meant for
    // calls or a stopped alert causes neither.
    const Case cases[] = {
        {"accept", "call-c1", accept, false, {"accept c1"}, 0},
        {"decline", "call-c1", decline, false, {"decline c1"}, 0},
        {"a click", "call-c1", NotificationCenterPort::openAction, false, {}, 1},
        {"another call's notice", "call-c9", accept, false, {}, 0},
        {"an unknown button", "call-c1", NotificationCenterPort::replyAction, false, {}, 0},
        {"accept after the panel went", "call-c1", accept, true, {}, 0},
        {"decline after the panel went", "call-c1", decline, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertRig rig;
        rig.alert.startIncomingCallAlert(call(QStringLiteral("c1"), true));
        if (c.stopFirst)
            rig.alert.stopIncomingCallAlert();
        Q_EMIT rig.notices.activated(c.id, c.action, {});
        EXPECT_EQ(rig.answers, c.answers);
        EXPECT_EQ(rig.forward, c.forward);
    }
}

TEST(IncomingCallAlert, ANoticeTheServiceTakesAfterTheStopIsWithdrawn)
{
    AlertRig rig;
    const SharedTask gate;
    // Has to be set before the alert starts, since post() looks at the gate when it is called.
    rig.notices.gate = gate;
    rig.alert.startIncomingCallAlert(call(QStringLiteral("c1"), false));
    // The order is the point: the stop comes while post() is waiting, when shown is still empty.
    // finish() then lets the post complete and call-c1 appear, so the alert must withdraw it once
    // more after the post returns.
    rig.alert.stopIncomingCallAlert();
    gate.finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.notices.shown.isEmpty()) << "the notice of a call that stopped ringing stayed";
}

TEST(IncomingCallAlert, TheNoticeIsTitledWithTheUsersOwnNameForTheCaller)
{
    const CallDisplayNames::Names names{{"u7", "Бабуля"}, {"u8", "   "}};
    // Holds names by reference, so the map must outlive the alert built with this function at the
    // end of the test.
    const CallDisplayNames::ResolveName resolve = [&names](const std::optional<QString>& id, const QString& fallback) {
        return CallDisplayNames::name(id, fallback, names);
    };
    IncomingCallInfo unknown = call(QStringLiteral("c3"), false);
    unknown.callerId = QStringLiteral("u9");
    IncomingCallInfo blank = call(QStringLiteral("c4"), false);
    blank.callerId = QStringLiteral("u8");
    IncomingCallInfo anonymous = call(QStringLiteral("c5"), false);
    anonymous.callerId.reset();
    struct Case {
        const char* what;
        IncomingCallInfo info;
        bool withNames;
        QString title;
    };
    // The user's own name wins where there is one: u7 turns "Бабушка" into "Бабуля". With u9
    // missing from the map, u8 mapped to spaces, no caller id or no lookup function, the name sent
    // with the call stays.
    const Case cases[] = {
        {"a known caller", call(QStringLiteral("c1"), true), true, "Бабуля"},
        {"no names given", call(QStringLiteral("c2"), true), false, "Бабушка"},
        {"an unknown caller", unknown, true, "Бабушка"},
        {"a blank name of the user's", blank, true, "Бабушка"},
        {"no caller id", anonymous, true, "Бабушка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IncomingCallAlert::notice(c.info, c.withNames ? resolve : CallDisplayNames::ResolveName()).title,
                  c.title);
    }

    // The alert posts with its own names.
    FakeNotices notices;
    // Attention port and callbacks are left empty here: the alert must still post its notice
    // without them.
    IncomingCallAlert alert{{[] { return false; }, nullptr, &notices, {}, resolve, {}, {}}};
    alert.startIncomingCallAlert(call(QStringLiteral("c6"), false));
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.posted.size(), 1u);
    EXPECT_EQ(notices.posted[0].title, QStringLiteral("Бабуля"));
}
