// The demo's stories through the application's container: anna's sign-in reads every
// story she can see, and sergey's and mama's avatars wear unseen rings; the rings go
// with her sign-out, and sergey's sign-in starts from nothing of hers. In the statuses
// section her contacts' stories are listed and counted on the rail until she watches them.

#include "ChatPaneServerFixture.h"

#include "MainView/MainView.h"
#include "MainView/SectionRail.h"
#include "Services/PresenceAvatarDecorations.h"
#include "Services/StatusesWiring.h"
#include "StatusesPane/StatusesPane.h"
#include "ViewKit/IconButton.h"

#include "AccountScope/AccountScope.h"
#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesStore.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

AvatarStoryState115 ringOf(AppServices& services, const QString& userID)
{
    AccountScope* scope = services.accountScope();
    return scope ? scope->statuses().avatarStory115(userID) : AvatarStoryState115::none;
}

// The rail's «Статусы» badge as drawn; none without one.
std::optional<QString> statusesBadge(const RootView& view)
{
    const SectionRail* rail = view.findChild<SectionRail*>();
    const CountBadge* badge = rail ? rail->button(MainState::Section::statuses)->badge() : nullptr;
    return badge ? std::optional<QString>(badge->text()) : std::nullopt;
}

QStringList authorsOf(const std::vector<StatusGroup>& groups)
{
    QStringList ids;
    for (const StatusGroup& group : groups)
        ids << group.author.id;
    return ids;
}

} // namespace

TEST(StoryRingsDemo, AnnasSectionListsHerContactsStoriesAndTheBadgeCountsThoseSheHasNotWatched)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();

    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    AccountScope* scope = app->services->accountScope();
    ASSERT_NE(scope, nullptr);
    app->state.setSection(MainState::Section::statuses);
    ASSERT_TRUE(waitUntil([&] { return app->view->findChild<StatusesPane*>() != nullptr; }, patience));
    StatusesPane* pane = app->view->findChild<StatusesPane*>();

    // «Контакты»: sergey's photo and mama's clip, both new to her; dima's story is for everybody.
    ASSERT_TRUE(waitUntil([&] { return statusesBadge(*app->view) == QStringLiteral("2"); }, patience))
        << (statusesBadge(*app->view) ? statusesBadge(*app->view)->toStdString() : "no badge");
    const StatusGroups groups = pane->statusGroups();
    EXPECT_EQ(authorsOf(groups.recent), (QStringList{"d2", "d3"}));
    EXPECT_TRUE(groups.viewed.empty());

    // She watches sergey's photo: it leaves the count.
    pane->openViewer(QStringLiteral("d2"));
    EXPECT_TRUE(waitUntil([&] { return scope->seenStatuses().ids().contains(QStringLiteral("story-sergey")); },
                          patience));
    EXPECT_TRUE(waitUntil([&] { return statusesBadge(*app->view) == QStringLiteral("1"); }, patience));
    EXPECT_EQ(authorsOf(pane->statusGroups().recent), QStringList{"d3"});

    // «Все» holds the stories for everybody: dima's alone, new on this device.
    pane->everyoneButton()->click();
    const auto listed = [&] {
        QStringList ids;
        for (const StatusItem& item : scope->statuses().state().value().value_or(std::vector<StatusItem>()))
            ids << item.id;
        return ids;
    };
    EXPECT_TRUE(waitUntil([&] { return listed() == QStringList{"story-dima"}; }, patience))
        << listed().join(' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return statusesBadge(*app->view) == QStringLiteral("1"); }, patience));
    pane->contactsButton()->click();
    EXPECT_TRUE(waitUntil([&] { return listed().size() == 2; }, patience)) << listed().join(' ').toStdString();

    // mama's clip plays once the codecs read it as a video, and leaves no badge.
    pane->openViewer(QStringLiteral("d3"));
    EXPECT_TRUE(waitUntil([&] { return scope->seenStatuses().ids().contains(QStringLiteral("story-mama")); },
                          patience));
    EXPECT_TRUE(waitUntil([&] { return !statusesBadge(*app->view); }, patience));

    app.reset();
    EXPECT_TRUE(server.stop());
}

TEST(StoryRingsDemo, SergeyAndMamaWearRingsForAnnaAndOnlyForHer)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();

    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    AppServices& services = *app->services;
    ASSERT_TRUE(waitUntil([&] {
        return ringOf(services, "d2") == AvatarStoryState115::unseen && ringOf(services, "d3") == AvatarStoryState115::unseen;
    }, patience));
    EXPECT_EQ(ringOf(services, "d5"), AvatarStoryState115::none);
    const QHash<QString, AvatarStoryState115> rings = services.accountScope()->statuses().avatarStories115();
    EXPECT_TRUE(rings.contains("d2"));
    // Her profile read again empties the story media, and the rings come back as they were.
    services.auth().setUser(*services.auth().user());
    EXPECT_EQ(services.accountScope()->storyMedia().cache115().count(), 0);
    EXPECT_TRUE(waitUntil([&] {
        return ringOf(services, "d2") == AvatarStoryState115::unseen && ringOf(services, "d3") == AvatarStoryState115::unseen;
    }, patience));
    EXPECT_EQ(ringOf(services, "d5"), AvatarStoryState115::none);

    runTask(services.signOut());
    ASSERT_TRUE(waitUntil([&] { return services.accountScope() == nullptr; }, patience));
    ASSERT_TRUE(runTask(services.auth().login(QStringLiteral("sergey"), QStringLiteral("sergey-demo"))));
    ASSERT_TRUE(waitUntil([&] { return services.accountScope() != nullptr; }, patience));
    // A fresh store: nothing of anna's records, her own ring (she has no story) none.
    EXPECT_EQ(ringOf(services, "d1"), AvatarStoryState115::none);
    EXPECT_TRUE(waitUntil([&] { return ringOf(services, "d3") == AvatarStoryState115::unseen; }, patience));

    app.reset();
    EXPECT_TRUE(server.stop());
}

// A ring opens its person's statuses in a sheet of their own over the window, "Готово"
// above the pane, at that person; the section behind stays as it was.
TEST(StoryRingsDemo, ARingOpensItsPersonsStatusesInASheetAtThatPerson)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();

    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    MainView* main = app->view->findChild<MainView*>();
    ASSERT_NE(main, nullptr);
    PresenceAvatarDecorations rings(app->services->peerPresence());
    StatusesWiring::install(*app->services, app->state, *main, &rings);
    const MainState::Section before = app->state.section();

    QPointer<QDialog> sheet = rings.openStatuses(QStringLiteral("d2"), app->view.get());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->minimumSize(), QSize(850, 650));
    EXPECT_EQ(sheet->parentWidget(), app->view->window());
    auto* pane = sheet->findChild<StatusesPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(waitUntil([&] { return pane->viewer() && pane->viewer()->currentAuthorId() == QStringLiteral("d2"); },
                          patience));
    EXPECT_EQ(app->state.section(), before);
    auto* done = sheet->findChild<QPushButton*>(QStringLiteral("statusesSheetDone"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Готово"));
    done->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000));

    // Without a sign-in there is nothing to show them with.
    EXPECT_EQ(rings.openStatuses(QString(), app->view.get()), nullptr);

    app.reset();
    EXPECT_TRUE(server.stop());
}
