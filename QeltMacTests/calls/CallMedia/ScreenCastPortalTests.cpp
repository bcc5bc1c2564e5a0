#include "FakeScreenCastPortal.h"

#include "CallMedia/ScreenCastPortal.h"

#include "CallEngine/FakeCallClock.h"
#include "Harness/TestTask.h"

#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <unistd.h>

#include <optional>

using namespace qelt;
using namespace qelt::test;

namespace {

using Answer = FakeScreenCastPortal::Answer;
using Outcome = ScreenCastPick::Outcome;

class ScreenCastPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(fake.start());
        portal = std::make_unique<ScreenCastPortal>(QDBusConnection::sessionBus(), fake.service(), clock);
    }

    // Starts a pick; its answer lands in the slot given.
    void begin(std::optional<ScreenCastPick>& into, ScreenCastPortal* of = nullptr)
    {
        m_running.push_back([](ScreenCastPortal& p, std::optional<ScreenCastPick>& slot) -> QCoro::Task<void> {
            slot = co_await p.pick();
        }(of ? *of : *portal, into));
    }
    ScreenCastPick pick(ScreenCastPortal* of = nullptr)
    {
        std::optional<ScreenCastPick> result;
        begin(result, of);
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(ScreenCastPick{});
    }

    FakeScreenCastPortal fake;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<ScreenCastPortal> portal;

private:
    std::vector<QCoro::Task<void>> m_running;
};

} // namespace

TEST_F(ScreenCastPortalTest, AGrantedCastGivesTheStreamTheRemoteAndTheTarget)
{
    const ScreenCastPick granted = pick();
    ASSERT_EQ(granted.outcome, Outcome::granted) << granted.detail.toStdString();
    ASSERT_TRUE(granted.session);
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("GetAll"), QStringLiteral("CreateSession"),
                                       QStringLiteral("SelectSources"), QStringLiteral("Start"),
                                       QStringLiteral("OpenPipeWireRemote")}));
    // One screen or one window, of the kinds the portal offers.
    EXPECT_EQ(fake.selected().value(QStringLiteral("types")).toUInt(), 3u);
    EXPECT_EQ(fake.selected().value(QStringLiteral("multiple")).toBool(), false);
    EXPECT_EQ(granted.session->handle(), fake.lastSession);
    EXPECT_EQ(granted.session->node(), 42u);
    const int remote = granted.session->duplicateRemote();
    EXPECT_GE(remote, 0);
    EXPECT_NE(::fcntl(remote, F_GETFD), -1);
    ::close(remote);
    const ScreenShareTarget target = granted.target();
    EXPECT_EQ(target.kind, ScreenShareTarget::Kind::display);
    EXPECT_EQ(target.sourceId, 42);
    EXPECT_EQ(target.pixelWidth, 1280);
    EXPECT_EQ(target.pixelHeight, 720);
    EXPECT_EQ(target.title, "экран");
    EXPECT_EQ(target.portal, granted.session);
    EXPECT_TRUE(fake.closedSessions.isEmpty());
}

TEST_F(ScreenCastPortalTest, AChosenWindowIsSharedAsAWindowAndAPortalOfScreensOnlyIsAskedForScreens)
{
    fake.sourceTypes = 1;
    fake.sourceType = 2;
    const ScreenCastPick granted = pick();
    ASSERT_EQ(granted.outcome, Outcome::granted);
    EXPECT_EQ(fake.selected().value(QStringLiteral("types")).toUInt(), 1u);
    EXPECT_EQ(granted.target().kind, ScreenShareTarget::Kind::window);
    EXPECT_EQ(granted.target().title, "окно");
}

TEST_F(ScreenCastPortalTest, EveryWayAPickFailsAnswersItsOutcomeAndClosesTheSession)
{
    struct Case {
        const char* name;
        QString step;
        Answer answer;
        Outcome outcome;
        // Whether a session was made, to be closed again.
        bool session;
    };
    const Case cases[] = {
        {"the user closes the picker", QStringLiteral("Start"), Answer::cancel, Outcome::cancelled, true},
        {"the portal refuses the sources", QStringLiteral("SelectSources"), Answer::refuse, Outcome::refused, true},
        {"the portal refuses a session", QStringLiteral("CreateSession"), Answer::refuse, Outcome::refused, false},
        {"an error answer", QStringLiteral("CreateSession"), Answer::errorReply, Outcome::refused, false},
        {"no PipeWire remote", QStringLiteral("OpenPipeWireRemote"), Answer::errorReply, Outcome::refused, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answers = {{c.step, c.answer}};
        fake.calls.clear();
        fake.closedSessions.clear();
        fake.lastSession.clear();
        const ScreenCastPick failed = pick();
        EXPECT_EQ(failed.outcome, c.outcome);
        EXPECT_FALSE(failed.session);
        // Nothing is asked after the step that failed.
        QStringList steps = fake.calls;
        steps.removeAll(QStringLiteral("Close"));
        EXPECT_EQ(steps.value(steps.size() - 1), c.step);
        if (c.session)
            EXPECT_TRUE(waitUntil([&] { return fake.closedSessions == QStringList{fake.lastSession}; }));
        else
            EXPECT_TRUE(fake.closedSessions.isEmpty());
    }
}

TEST_F(ScreenCastPortalTest, AnAnswerThatGrantsNothingUsableIsARefusal)
{
    struct Case {
        const char* name;
        std::function<void(FakeScreenCastPortal&)> set;
    };
    const Case cases[] = {
        {"no screens nor windows", [](FakeScreenCastPortal& f) { f.sourceTypes = 4; }},
        {"no stream", [](FakeScreenCastPortal& f) { f.emptyStreams = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScreenCastPortal other;
        ASSERT_TRUE(other.start());
        c.set(other);
        ScreenCastPortal asked(QDBusConnection::sessionBus(), other.service(), clock);
        const ScreenCastPick result = pick(&asked);
        EXPECT_EQ(result.outcome, Outcome::refused);
        EXPECT_FALSE(result.session);
    }
}

TEST_F(ScreenCastPortalTest, NoPortalOnTheBusIsARefusal)
{
    ScreenCastPortal absent(QDBusConnection::sessionBus(), QStringLiteral("ru.soluvan.qelt.test.NobodyHere"), clock);
    EXPECT_EQ(pick(&absent).outcome, Outcome::refused);
    // The check blocks, so it runs off the main thread, which serves the fake.
    const auto answers = [](QString service) {
        auto asking = std::async(std::launch::async, [service] {
            return ScreenCastPortal::answers(QDBusConnection::sessionBus(), service, 5000);
        });
        EXPECT_TRUE(waitUntil([&] { return asking.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return asking.get();
    };
    EXPECT_FALSE(answers(QStringLiteral("ru.soluvan.qelt.test.NobodyHere")));
    EXPECT_TRUE(answers(fake.service()));
    fake.sourceTypes = 4;
    EXPECT_FALSE(answers(fake.service()));
}

TEST_F(ScreenCastPortalTest, AStepThatIsNeverAnsweredEndsAtItsDeadline)
{
    struct Case {
        const char* name;
        QString step;
        Answer answer;
        double deadline;
    };
    const Case cases[] = {
        {"no response to a session", QStringLiteral("CreateSession"), Answer::silent, ScreenCastPortal::stepTimeout},
        {"no reply at all", QStringLiteral("CreateSession"), Answer::noReply, ScreenCastPortal::stepTimeout},
        {"the picker never answers", QStringLiteral("Start"), Answer::silent, ScreenCastPortal::pickTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answers = {{c.step, c.answer}};
        fake.calls.clear();
        std::optional<ScreenCastPick> result;
        begin(result);
        ASSERT_TRUE(waitUntil([&] { return fake.calls.contains(c.step); }));
        // Just before the deadline the pick still waits.
        clock->advance(c.deadline - 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(result.has_value());
        clock->advance(2);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->outcome, Outcome::noAnswer);
        EXPECT_FALSE(result->session);
    }
}

TEST_F(ScreenCastPortalTest, AResponseFromAnotherConnectionIsNotThePortals)
{
    // Another connection grants node 666 at the picker's request path; the portal itself stays silent.
    fake.impostorAnswersStart = true;
    fake.answers = {{QStringLiteral("Start"), Answer::silent}};
    QTimer cue;
    cue.setInterval(std::chrono::hours(1));
    ASSERT_TRUE(QDBusConnection::sessionBus().connect(QString(), QString(), FakeScreenCastPortal::impostorInterface,
                                                      QStringLiteral("Sent"), &cue, SLOT(start())));
    std::optional<ScreenCastPick> result;
    begin(result);
    // The cue comes after the forged answer: whatever that answer did is done once the cue is.
    ASSERT_TRUE(waitUntil([&] { return cue.isActive(); }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value()) << "a forged answer was taken";
    clock->advance(ScreenCastPortal::pickTimeout + 1);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, Outcome::noAnswer);
    EXPECT_FALSE(result->session);
}

TEST_F(ScreenCastPortalTest, ANewPickCancelsTheOneStillWaiting)
{
    fake.answers = {{QStringLiteral("Start"), Answer::silent}};
    std::optional<ScreenCastPick> first;
    begin(first);
    ASSERT_TRUE(waitUntil([&] { return fake.calls.contains(QStringLiteral("Start")); }));
    const QString firstSession = fake.lastSession;
    fake.answers.clear();
    const ScreenCastPick second = pick();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->outcome, Outcome::cancelled);
    EXPECT_EQ(second.outcome, Outcome::granted);
    EXPECT_TRUE(waitUntil([&] { return fake.closedSessions.contains(firstSession); }));
    // Its picker was closed, not left on screen.
    EXPECT_EQ(fake.closedRequests.size(), 1);
}

TEST_F(ScreenCastPortalTest, APickGivenUpClosesItsPickerAndAnswersCancelled)
{
    fake.answers = {{QStringLiteral("Start"), Answer::silent}};
    std::optional<ScreenCastPick> waiting;
    begin(waiting);
    ASSERT_TRUE(waitUntil([&] { return fake.calls.contains(QStringLiteral("Start")); }));
    const QString session = fake.lastSession;
    portal->cancelPick();
    ASSERT_TRUE(waitUntil([&] { return waiting.has_value(); }));
    EXPECT_EQ(waiting->outcome, Outcome::cancelled);
    EXPECT_FALSE(waiting->session);
    EXPECT_TRUE(waitUntil([&] { return fake.closedRequests.size() == 1 && fake.closedSessions.contains(session); }));
    EXPECT_TRUE(fake.closedRequests[0].contains(QStringLiteral("/request/")));
    // Nothing waits any more: a second give-up does nothing.
    portal->cancelPick();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.closedRequests.size(), 1);
}

TEST_F(ScreenCastPortalTest, ThePointerIsDrawnIntoTheStreamWhereThePortalCan)
{
    struct Case {
        const char* name;
        uint modes;
        std::optional<uint> asked;
    };
    const Case cases[] = {
        {"embedded offered", 7, 2u},
        {"only hidden", 1, 1u},
        {"only as metadata, which is not drawn", 4, std::nullopt},
        {"no modes", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.cursorModes = c.modes;
        ASSERT_EQ(pick().outcome, Outcome::granted);
        const QVariant mode = fake.selected().value(QStringLiteral("cursor_mode"));
        EXPECT_EQ(mode.isValid() ? std::optional<uint>(mode.toUInt()) : std::nullopt, c.asked);
    }
}

TEST_F(ScreenCastPortalTest, AGrantPersistsThroughItsRestoreTokenWhereThePortalKeepsGrants)
{
    std::optional<QString> kept;
    portal->setGrants({[&] { return kept; }, [&](const std::optional<QString>& token) { kept = token; }});
    fake.restoreToken = QStringLiteral("grant-1");
    ASSERT_EQ(pick().outcome, Outcome::granted);
    EXPECT_EQ(fake.selected().value(QStringLiteral("persist_mode")).toUInt(), 2u);
    EXPECT_FALSE(fake.selected().contains(QStringLiteral("restore_token")));
    EXPECT_EQ(kept, QStringLiteral("grant-1"));

    // The next share hands the grant back; the answer's token replaces it.
    fake.restoreToken = QStringLiteral("grant-2");
    ASSERT_EQ(pick().outcome, Outcome::granted);
    EXPECT_EQ(fake.selected().value(QStringLiteral("restore_token")).toString(), QStringLiteral("grant-1"));
    EXPECT_EQ(kept, QStringLiteral("grant-2"));

    // A token serves once: a pick the user closed leaves none.
    fake.answers = {{QStringLiteral("Start"), Answer::cancel}};
    EXPECT_EQ(pick().outcome, Outcome::cancelled);
    EXPECT_EQ(kept, std::nullopt);

    // A portal older than its grants is asked for nothing of them.
    fake.answers.clear();
    fake.version = 3;
    kept = QStringLiteral("grant-3");
    ASSERT_EQ(pick().outcome, Outcome::granted);
    EXPECT_FALSE(fake.selected().contains(QStringLiteral("persist_mode")));
    EXPECT_FALSE(fake.selected().contains(QStringLiteral("restore_token")));
    EXPECT_EQ(kept, QStringLiteral("grant-3"));
}

TEST_F(ScreenCastPortalTest, TheSessionClosesWithItsLastHolderOrWhenTheDesktopEndsIt)
{
    {
        const ScreenCastPick granted = pick();
        ASSERT_EQ(granted.outcome, Outcome::granted);
        EXPECT_TRUE(fake.closedSessions.isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return fake.closedSessions == QStringList{fake.lastSession}; }));

    fake.closedSessions.clear();
    ScreenCastPick granted = pick();
    ASSERT_EQ(granted.outcome, Outcome::granted);
    EXPECT_FALSE(granted.session->closed());
    fake.closeSession(granted.session->handle());
    EXPECT_TRUE(waitUntil([&] { return granted.session->closed(); }));
    // A session the desktop ended is not closed again.
    granted = {};
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.closedSessions.isEmpty());
}
