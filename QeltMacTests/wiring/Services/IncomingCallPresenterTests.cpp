// The incoming-call panel's part of the call windows over a coordinator on the rig's
// call server and the virtual clock: when a panel shows, a newer offer replacing it, the
// answer's way into the coordinator, and the caller's avatar.

#include "CallsDesktop/IncomingCallPresenter.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallHistory/CallPeopleSource.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

struct PanelLog final : IncomingCallPanelPort {
    QStringList& log;
    explicit PanelLog(QStringList& log) : log(log) {}
    void show(IncomingCallModel& model) override { log << QStringLiteral("show ") + model.info().callId; }
    void hide() override { log << QStringLiteral("hide"); }
    void requestAttention(const IncomingCallInfo& info) override { log << QStringLiteral("attention ") + info.callId; }
    void cancelAttention() override { log << QStringLiteral("cancel"); }
};

// A directory that knows u3 with an avatar, at once or only after a fetch it answers on demand.
struct People final : CallPeopleSource {
    bool cachedToo = false;
    std::optional<SharedTask> gate;
    int fetches = 0;
    std::optional<QString> myAvatarUrl() override { return std::nullopt; }
    std::optional<CallUI::RoomInfo> room(const QString&) override
    {
        return CallUI::RoomInfo{std::nullopt, QStringLiteral("u3")};
    }
    std::optional<CallUI::Person> cached(const QString&) override
    {
        return cachedToo ? std::optional<CallUI::Person>(CallUI::Person{QStringLiteral("https://a/u3.jpg"), false})
                         : std::nullopt;
    }
    QCoro::Task<std::optional<CallUI::Person>> fetch(QString) override
    {
        ++fetches;
        if (gate)
            co_await *gate;
        co_return CallUI::Person{QStringLiteral("https://a/u3-late.jpg"), false};
    }
};

struct Incoming {
    Office office;
    QStringList panel;
    QList<CallUI::Route> opened;
    bool screenOpen = false;
    std::optional<QString> chatAvatar;
    std::shared_ptr<People> people = std::make_shared<People>();
    std::unique_ptr<IncomingCallPresenter> presenter;

    Incoming()
    {
        CallPresenterDependencies deps;
        deps.chatAvatar = [this](const QString&) { return chatAvatar; };
        deps.people = people;
        deps.incomingActions.clock = office.clock;
        IncomingCallPresenter::Links links;
        links.open = [this](const CallUI::Route& route) { opened << route; };
        links.screenOpen = [this] { return screenOpen; };
        presenter = std::make_unique<IncomingCallPresenter>(*office.me.coordinator, deps, links,
                                                            std::make_unique<PanelLog>(panel));
    }
    static IncomingCallInfo offer(const char* callId)
    {
        return IncomingCallInfo::make(QStringLiteral("dm-3"), QString::fromLatin1(callId), QStringLiteral("u3 name"),
                                      false, QStringLiteral("u3"));
    }
};

} // namespace

TEST(IncomingCallPresenter, NoPanelWhileACallRunsOrAScreenIsOpen)
{
    Incoming running; // the office's u1 talks to u2
    running.presenter->showIncoming(Incoming::offer("c3"));
    EXPECT_FALSE(running.presenter->model());
    EXPECT_TRUE(running.panel.isEmpty());

    Incoming screen;
    screen.office.me.coordinator->leave();
    screen.office.server.deliver();
    ASSERT_FALSE(screen.office.me.current().active());
    screen.screenOpen = true;
    screen.presenter->showIncoming(Incoming::offer("c3"));
    EXPECT_FALSE(screen.presenter->model());
}

TEST(IncomingCallPresenter, ANewerOfferReplacesThePanelAndAsksForAttentionAgain)
{
    Incoming s;
    s.office.me.coordinator->leave();
    s.office.server.deliver();
    s.presenter->showIncoming(Incoming::offer("c3"));
    ASSERT_TRUE(s.presenter->model());
    QPointer<IncomingCallModel> first = s.presenter->model();
    s.presenter->showIncoming(Incoming::offer("c4"));
    EXPECT_EQ(s.panel, (QStringList{QStringLiteral("show c3"), QStringLiteral("attention c3"), QStringLiteral("hide"),
                                    QStringLiteral("cancel"), QStringLiteral("show c4"),
                                    QStringLiteral("attention c4")}));
    ASSERT_TRUE(s.presenter->model());
    EXPECT_EQ(s.presenter->model()->info().callId, QStringLiteral("c4"));
    EXPECT_TRUE(!first || !first->ringing()) << "the first panel's model was stopped";
}

TEST(IncomingCallPresenter, AnAnswerJoinsTheCallAndOpensItsWindowAsAnIncomingRoute)
{
    Incoming s;
    s.office.me.coordinator->leave();
    s.office.server.deliver();
    s.office.threeCalls();
    s.presenter->showIncoming(Incoming::offer("c3"));
    ASSERT_TRUE(s.presenter->model());
    s.presenter->model()->accept();
    s.office.server.deliver();
    EXPECT_FALSE(s.presenter->model());
    ASSERT_EQ(s.opened.size(), 1);
    EXPECT_EQ(s.opened[0], (CallUI::Route{QStringLiteral("dm-3"), QStringLiteral("u3 name"), false, true,
                                          std::nullopt}));
    EXPECT_TRUE(s.office.me.current().active());
    EXPECT_EQ(s.office.me.current().roomId(), QStringLiteral("dm-3"));
}

// The call window of an answered call, as the coordinator's room, is titled with the caller's name.
TEST(IncomingCallPresenter, AnAnsweredCallRunsUnderTheCallersName)
{
    Incoming s;
    s.office.me.coordinator->leave();
    s.office.server.deliver();
    s.office.threeCalls();
    s.presenter->showIncoming(Incoming::offer("c3"));
    ASSERT_TRUE(s.presenter->model());
    s.presenter->model()->accept();
    s.office.server.deliver();
    ASSERT_EQ(s.opened.size(), 1);
    EXPECT_EQ(s.opened[0].title, QStringLiteral("u3 name"));
    EXPECT_EQ(s.office.me.current().roomTitle(), QStringLiteral("u3 name"));
}

TEST(IncomingCallPresenter, TheAvatarComesFromTheChatElseThePeopleAndALateOneOnlyFillsAGap)
{
    struct Row {
        const char* name;
        std::optional<QString> chat;
        bool cached;
        std::optional<QString> expected;
    };
    const std::vector<Row> table = {
        {"the chat's", QStringLiteral("https://a/chat.jpg"), true, QStringLiteral("https://a/chat.jpg")},
        {"a blank chat avatar, the remembered person", QStringLiteral("  "), true, QStringLiteral("https://a/u3.jpg")},
        {"nothing remembered: fetched", std::nullopt, false, QStringLiteral("https://a/u3-late.jpg")},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        Incoming s;
        s.office.me.coordinator->leave();
        s.office.server.deliver();
        s.chatAvatar = row.chat;
        s.people->cachedToo = row.cached;
        s.presenter->showIncoming(Incoming::offer("c3"));
        ASSERT_TRUE(s.presenter->model());
        EXPECT_EQ(s.presenter->model()->avatarURL(), row.expected);
    }

    // A late answer for a panel already gone changes nothing and breaks nothing.
    Incoming late;
    late.office.me.coordinator->leave();
    late.office.server.deliver();
    late.people->gate = SharedTask();
    late.presenter->showIncoming(Incoming::offer("c3"));
    ASSERT_TRUE(late.presenter->model());
    QPointer<IncomingCallModel> model = late.presenter->model();
    model->decline();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(model);
    late.people->gate->finish();
    EXPECT_EQ(late.people->fetches, 1);
}
