// Nothing shows until the user allowed it, asked once per installation, and only
// while a notification service is there.

#include "Notifications/NotificationPermission.h"

#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::runTask;

namespace {

struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    bool service = true;
    bool signedIn = true;
    std::optional<bool> answer = true; // the prompt's; none: never asked
    int prompts = 0;
    int registrations = 0;
    std::unique_ptr<NotificationPermission> permission;

    Fixture()
    {
        NotificationPermission::Links links;
        links.serviceAvailable = [this] { return service; };
        links.prompt = [this]() -> QCoro::Task<bool> {
            ++prompts;
            co_return answer.value_or(false);
        };
        links.signedIn = [this] { return signedIn; };
        links.registerForRemoteNotifications = [this] { ++registrations; };
        permission = std::make_unique<NotificationPermission>(defaults, std::move(links));
    }
};

} // namespace

TEST(NotificationPermission, AskedOnceAtTheFirstSignIn)
{
    struct Row {
        const char* name;
        bool allow;
        bool authorized;
        int registrations;
    };
    for (const Row row : {Row{"allowed", true, true, 1}, Row{"not now", false, false, 0}}) {
        Fixture f;
        f.answer = row.allow;
        EXPECT_FALSE(f.permission->authorized()) << row.name;
        runTask(f.permission->askPermissionIfNeeded());
        EXPECT_EQ(f.prompts, 1) << row.name;
        EXPECT_TRUE(f.defaults.boolValue(NotificationPermission::askedKey)) << row.name;
        EXPECT_EQ(f.permission->authorized(), row.authorized) << row.name;
        EXPECT_EQ(f.registrations, row.registrations) << row.name;
        // The next sign-in asks nothing.
        runTask(f.permission->askPermissionIfNeeded());
        EXPECT_EQ(f.prompts, 1) << row.name;
        EXPECT_EQ(f.permission->authorized(), row.authorized) << row.name;
    }
}

TEST(NotificationPermission, WithoutAServiceNothingIsAskedAndTheReasonIsSaid)
{
    Fixture f;
    f.service = false;
    runTask(f.permission->askPermissionIfNeeded());
    EXPECT_EQ(f.prompts, 0);
    EXPECT_FALSE(f.defaults.boolValue(NotificationPermission::askedKey));
    EXPECT_FALSE(f.permission->authorized());
    EXPECT_EQ(f.permission->problem(),
              QStringLiteral("Служба уведомлений рабочего стола не найдена — уведомления не показываются."));

    // Allowed in the settings while no service: still nothing shows, until one appears.
    runTask(f.permission->requestAuthorization());
    EXPECT_FALSE(f.permission->authorized());
    f.service = true;
    runTask(f.permission->refreshAuthorization());
    EXPECT_TRUE(f.permission->authorized());
    EXPECT_EQ(f.permission->problem(), std::nullopt);
}

TEST(NotificationPermission, TheSettingsControlDecidesAndSignedOutRegistersNothing)
{
    Fixture f;
    f.signedIn = false;
    runTask(f.permission->requestAuthorization());
    EXPECT_TRUE(f.permission->authorized());
    EXPECT_EQ(f.registrations, 0);

    f.permission->decline();
    EXPECT_FALSE(f.permission->authorized());
    EXPECT_EQ(f.permission->problem(), QStringLiteral("Уведомления VAMO выключены. Включите их кнопкой ниже."));
    // Declined: the first-run question is never shown, however often one signs in.
    runTask(f.permission->askPermissionIfNeeded());
    EXPECT_EQ(f.prompts, 0);
    EXPECT_FALSE(f.permission->authorized());
}

TEST(NotificationPermission, WithoutAPromptTheQuestionStaysOpen)
{
    Fixture f;
    NotificationPermission::Links links;
    links.serviceAvailable = [] { return true; };
    NotificationPermission bare(f.defaults, std::move(links));
    runTask(bare.askPermissionIfNeeded());
    EXPECT_FALSE(bare.authorized());
    EXPECT_FALSE(f.defaults.boolValue(NotificationPermission::askedKey));
}
