/*
 * Covers the texts of the settings sections and the store that holds one section's on/off flags. A
 * flags store starts from the settings of the session's user, shows a change at once and saves it
 * in the background, so the tests wait on isSaving() before they look at the result. A save sends
 * the section merged into the rest of the settings, and a successful answer is installed as the
 * session's user. Results are checked on both sides, in the server's stored user and in the
 * session.
 */
#include "ProfileFixture.h"

#include "Account/ProfileStore.h"
#include "Account/UserFlagsStore.h"

#include <QtCore/QJsonDocument>

using namespace qelt;
using namespace qelt::test;

namespace {

TEST(UserFlagsSectionTests, Texts)
{
    EXPECT_EQ(rawValue(UserFlagsSection::privacy), QStringLiteral("privacy"));
    EXPECT_EQ(rawValue(UserFlagsSection::notifications), QStringLiteral("notifications"));
    EXPECT_EQ(title(UserFlagsSection::privacy), QStringLiteral("Приватность"));
    EXPECT_EQ(title(UserFlagsSection::notifications), QStringLiteral("Уведомления"));
    EXPECT_EQ(lastSeenTitle(UserFlagsSection::privacy), QStringLiteral("Время посещения"));
    // The vectors are compared element by element, so the order of the items counts as well as
    // their keys and titles.
    const std::vector<UserFlagItem> privacy{
        {QStringLiteral("showPhone"), QStringLiteral("Телефон")},
        {QStringLiteral("showBirthDate"), QStringLiteral("Дата рождения")},
        {QStringLiteral("showGender"), QStringLiteral("Пол")},
        {QStringLiteral("showMaritalStatus"), QStringLiteral("Семейный статус")},
        {QStringLiteral("showBio"), QStringLiteral("О себе")},
    };
    EXPECT_EQ(items(UserFlagsSection::privacy), privacy);
    EXPECT_TRUE(items(UserFlagsSection::notifications).empty());
    EXPECT_EQ(explanation(UserFlagsSection::privacy),
              QStringLiteral("Отметьте, что смогут видеть другие участники в вашей карточке (при долгом нажатии "
                             "на ваш ник в чате). Имя, фамилия, второе имя и аватар видны всегда."));
    EXPECT_EQ(explanation(UserFlagsSection::notifications), std::nullopt);
}

class UserFlagsStoreTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        // A skip in the base SetUp() merely returns from that function; without this check the
        // code below would go on without what the base was to prepare.
        if (IsSkipped())
            return;
        // Chosen for the edge cases: a flag that is text instead of a Boolean, a notification that
        // is off, and an appearance member that belongs to neither section and must survive a
        // save.
        const QJsonObject settings = QJsonDocument::fromJson(R"({"appearance": {"mode": "dark"},
            "privacy": {"showPhone": true, "showBio": "yes"}, "notifications": {"calls": false}})").object();
        updateUser(QStringLiteral("u1"), {{QStringLiteral("settings"), settings}});
        // updateUser() changes the server's copy, so the session's user is fetched again;
        // otherwise the stores would start from the old settings.
        session.current = runTask(client->get(QStringLiteral("/users/me"))).decode<User>();
    }
    // Reads the server's copy, so a test can tell what was really saved from what the store or
    // session shows.
    QJsonObject storedSettings() { return storedUser(QStringLiteral("u1"))[u"settings"].toObject(); }

    // No chat opener is passed, as the flags never open a chat.
    ProfileStore profile{*client, nullptr, session};
};

TEST_F(UserFlagsStoreTest, StartsFromTheUsersSettings)
{
    auto privacy = profile.makeFlags(UserFlagsSection::privacy);
    EXPECT_TRUE(privacy->value(QStringLiteral("showPhone")));
    EXPECT_FALSE(privacy->value(QStringLiteral("showBio"))); // not a Boolean
    EXPECT_FALSE(privacy->value(QStringLiteral("showGender")));
    // The settings have no hideLastSeen, and a missing one means visible.
    EXPECT_TRUE(privacy->lastSeenVisible());
    EXPECT_EQ(privacy->lastError(), std::nullopt);
    EXPECT_FALSE(privacy->isSaving());

    auto notifications = profile.makeFlags(UserFlagsSection::notifications);
    EXPECT_FALSE(notifications->value(QStringLiteral("calls")));
    // The default depends on the section: a missing notification flag counts as on, a missing
    // privacy flag such as showGender as off.
    EXPECT_TRUE(notifications->value(QStringLiteral("messages")));
}

TEST_F(UserFlagsStoreTest, SavesMergedIntoTheSettingsAndCoalescesQuickChanges)
{
    auto privacy = profile.makeFlags(UserFlagsSection::privacy);
    privacy->set(QStringLiteral("showGender"), true);
    EXPECT_TRUE(privacy->value(QStringLiteral("showGender"))); // at once
    EXPECT_TRUE(privacy->isSaving());
    // This change and the next arrive while the save for showGender is running and share the
    // following one, so three changes cost two requests.
    privacy->set(QStringLiteral("showBio"), true);
    privacy->setLastSeenVisible(false);
    EXPECT_FALSE(privacy->lastSeenVisible());
    // set() gives no task to wait for, so the end of the saves is seen through isSaving().
    ASSERT_TRUE(waitUntil([&] { return !privacy->isSaving(); }));

    // One save ran, then one more for the changes made meanwhile.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/settings")), 2);
    const QJsonObject settings = storedSettings();
    // Members outside the section must come back unchanged, since the save sends the settings as a
    // whole.
    EXPECT_EQ(settings[u"appearance"].toObject()[u"mode"].toString(), QStringLiteral("dark"));
    EXPECT_EQ(settings[u"notifications"].toObject()[u"calls"], QJsonValue(false));
    const QJsonObject stored = settings[u"privacy"].toObject();
    EXPECT_EQ(stored[u"showPhone"], QJsonValue(true));
    EXPECT_EQ(stored[u"showGender"], QJsonValue(true));
    EXPECT_EQ(stored[u"showBio"], QJsonValue(true));
    // Stored the other way round: setLastSeenVisible(false) becomes hideLastSeen true.
    EXPECT_EQ(stored[u"hideLastSeen"], QJsonValue(true));
    // The answer became the session's user.
    ASSERT_TRUE(session.current->settings);
    EXPECT_TRUE((*session.current->settings->find(u"privacy"))[u"hideLastSeen"].isTrue());
}

TEST_F(UserFlagsStoreTest, LastSeenIsAPrivacyFlagOnly)
{
    auto notifications = profile.makeFlags(UserFlagsSection::notifications);
    // In this section the setter does nothing: the value stays true and no save starts.
    notifications->setLastSeenVisible(false);
    EXPECT_TRUE(notifications->lastSeenVisible());
    EXPECT_FALSE(notifications->isSaving());
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/settings")), 0);
}

TEST_F(UserFlagsStoreTest, AFailedSaveSaysWhyAndKeepsTheFlag)
{
    auto privacy = profile.makeFlags(UserFlagsSection::privacy);
    // The forced answer is used up by the first save, so the second one below reaches the stored
    // user.
    server->force(QStringLiteral("/api/users/me/settings"), answer(500, messageBody("Не сохранилось на сервере")));
    privacy->set(QStringLiteral("showBirthDate"), true);
    ASSERT_TRUE(waitUntil([&] { return !privacy->isSaving(); }));
    EXPECT_EQ(privacy->lastError(), QStringLiteral("Не сохранилось на сервере"));
    // The flag is not rolled back, so the store now differs from the server until a later save
    // succeeds.
    EXPECT_TRUE(privacy->value(QStringLiteral("showBirthDate")));
    // A failed save must not put a user into the session.
    EXPECT_TRUE(session.installed.empty());

    privacy->set(QStringLiteral("showBirthDate"), false);
    ASSERT_TRUE(waitUntil([&] { return !privacy->isSaving(); }));
    // The next successful save clears the error left by the failed one.
    EXPECT_EQ(privacy->lastError(), std::nullopt);
    EXPECT_EQ(storedSettings()[u"privacy"].toObject()[u"showBirthDate"], QJsonValue(false));
}

} // namespace
