// Announcements: reading them, the lists per family, publishing from the page and from a
// proposals chat, and the section marked seen.

#include "Events/CommunityFixture.h"

#include "Account/SectionUnreadStore.h"
#include "Announcements/AnnouncementsStore.h"
#include "Announcements/AnnouncementsText.h"
#include "CommunityServices/CommunityServices.h"

namespace qelt::test {
namespace {

TEST(AnnouncementTest, ReadsLenientlyAndDropsWhatHasNoId)
{
    const Date now = Date::fromMilliseconds(1'700'000'000'000);
    const auto full = Announcement::fromJSON(json(R"({"id": 42, "authorName": "Анна", "authorAvatar": "/a.png",
        "text": "Сбор", "createdAt": "2024-05-01T09:05:00Z", "familyId": "f"})"), now);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, "42");
    EXPECT_EQ(full->authorAvatar, std::optional<QString>("/a.png"));
    EXPECT_EQ(full->familyId, std::optional<QString>("f"));
    EXPECT_EQ(full->dateText(QTimeZone::utc()), "1 мая, 09:05");
    EXPECT_EQ(full->dateText(QTimeZone("Asia/Vladivostok")), "1 мая, 19:05");
    const auto bare = Announcement::fromJSON(json(R"({"id": "b", "createdAt": "когда-то"})"), now);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->authorName, "");
    EXPECT_EQ(bare->text, "");
    EXPECT_FALSE(bare->authorAvatar);
    EXPECT_FALSE(bare->familyId);
    EXPECT_EQ(bare->createdAt, now);
    for (const char* text : {R"({"id": ""})", R"({"text": "без id"})", "{}", "7"})
        EXPECT_FALSE(Announcement::fromJSON(json(text), now)) << text;

    const QList<Announcement> items = Announcement::list(json(R"([{"id": "x"}, "y", {"id": ""}, {"id": "z"}])"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].createdAt, items[1].createdAt);
    for (const char* text : {"null", R"({"items": []})"})
        EXPECT_TRUE(Announcement::list(json(text)).isEmpty()) << text;
    EXPECT_EQ(AnnouncementsText::emptyHint(true), "Опубликуйте первое — кнопка внизу");
    EXPECT_EQ(AnnouncementsText::emptyHint(false), "Предложите — кнопка внизу");
}

class AnnouncementsStoreTest : public CommunityTest {};

TEST_F(AnnouncementsStoreTest, EachFamilyHasItsOwnRememberedList)
{
    answer("/announcements", 200, R"([{"id": "a1", "text": "Всем"}])");
    AnnouncementsStore general(std::nullopt, AnnouncementsAPI(*client), context);
    runTask(general.refresh());
    EXPECT_TRUE(sent.back().query.isEmpty());
    ASSERT_TRUE(general.items());
    EXPECT_EQ(general.items()->size(), 1);

    const AnnouncementsAPI api(*client);
    EXPECT_FALSE(api.savedList(QStringLiteral("f1"), context->taskContext()));
    ASSERT_TRUE(api.savedList(std::nullopt, context->taskContext()));
    AnnouncementsStore family(QStringLiteral("f1"), api, context);
    family.load();
    EXPECT_FALSE(family.items());
    spin(20);
    runTask(family.refresh());
    EXPECT_EQ(sent.back().query.value("familyId"), "f1");
    EXPECT_TRUE(api.savedList(QStringLiteral("f1"), context->taskContext()));
}

TEST_F(AnnouncementsStoreTest, PublishSendsTheTrimmedTextAndEveryListReloads)
{
    answer(HTTPMethod::Get, "/announcements", 200, "[]");
    AnnouncementsStore family(QStringLiteral("f1"), AnnouncementsAPI(*client), context);
    AnnouncementsStore general(std::nullopt, AnnouncementsAPI(*client), context);
    runTask(family.refresh());
    runTask(general.refresh());
    const auto lists = [&] { return sentTo("/announcements", HTTPMethod::Get); };

    EXPECT_FALSE(runTask(family.publish(QStringLiteral(" \n\t "))));
    EXPECT_EQ(sentTo("/announcements", HTTPMethod::Post), 0);

    answer(HTTPMethod::Post, "/announcements", 500, R"({"message": "Слишком длинно"})");
    int before = lists();
    EXPECT_EQ(statusOf(failureOf(family.publish(QStringLiteral("Сбор")))), 500);
    spin(20);
    EXPECT_EQ(lists(), before);

    answer(HTTPMethod::Post, "/announcements", 200, R"({"id": "n"})");
    before = lists();
    EXPECT_TRUE(runTask(family.publish(QStringLiteral("  Сбор в субботу \n"))));
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"text": "Сбор в субботу", "familyId": "f1"})")));
    spin(20);
    runTask(general.refresh());
    // Both lists reloaded for the change, the general one once more for the refresh above.
    EXPECT_GE(lists() - before, 2);
}

// The page that published may close before the answer; the other lists still reload.
TEST_F(AnnouncementsStoreTest, APublishTellsTheOtherListsAlsoWhenItsOwnStoreHasGone)
{
    answer(HTTPMethod::Post, "/announcements", 200, R"({"id": "n"})");
    int changes = 0;
    QObject watcher;
    context->bus().subscribe(&watcher, {}, [&changes](const CommunityChange& c) {
        changes += c == CommunityChange::announcements();
    });
    auto* page = new AnnouncementsStore(QStringLiteral("f1"), AnnouncementsAPI(*client), context);
    during["/announcements"] = [&page] {
        delete page;
        page = nullptr;
    };
    EXPECT_TRUE(runTask(page->publish(QStringLiteral("Сбор"))));
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(changes, 1);
}

TEST_F(AnnouncementsStoreTest, MarksTheSectionSeenOnlyWithItsCounters)
{
    answer("/reads/announcements/seen", 204, "");
    answer("/reads/unread", 200, R"({"events": 0, "announcements": 0, "voting": 0})");
    AnnouncementsStore bare(std::nullopt, AnnouncementsAPI(*client), context);
    runTask(bare.markSeen());
    EXPECT_EQ(sentTo("/reads/announcements/seen"), 0);
    SectionUnreadStore counters(*client, nullptr);
    AnnouncementsStore counted(std::nullopt, AnnouncementsAPI(*client), context, &counters);
    answer("/reads/announcements/seen", 500, "{}");
    runTask(counted.markSeen());
    answer("/reads/announcements/seen", 204, "");
    runTask(counted.markSeen());
    EXPECT_EQ(sentTo("/reads/announcements/seen"), 2);
}

TEST_F(AnnouncementsStoreTest, AProposalIsPublishedOnceWhileItsRequestRuns)
{
    CommunityServices community(*client, router.get());
    EXPECT_FALSE(runTask(community.publishAnnouncement(std::nullopt)));
    EXPECT_FALSE(runTask(community.publishAnnouncement(QStringLiteral("  \n"))));
    EXPECT_EQ(sentTo("/announcements"), 0);

    answer(HTTPMethod::Post, "/announcements", 200, R"({"id": "n"})");
    int changes = 0;
    QObject watcher;
    community.bus().subscribe(&watcher, {}, [&changes](const CommunityChange& c) {
        changes += c == CommunityChange::announcements();
    });
    bool again = true;
    during["/announcements"] = [&] { again = runTask(community.publishAnnouncement(QStringLiteral("Уборка"))); };
    EXPECT_TRUE(runTask(community.publishAnnouncement(QStringLiteral(" Уборка "))));
    EXPECT_FALSE(again);
    EXPECT_EQ(sentTo("/announcements", HTTPMethod::Post), 1);
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"text": "Уборка"})")));
    EXPECT_EQ(changes, 1);
    // Once it has ended the same text may go again.
    EXPECT_TRUE(runTask(community.publishAnnouncement(QStringLiteral("Уборка"))));
    EXPECT_EQ(sentTo("/announcements", HTTPMethod::Post), 2);
}

// A proposal loses white space and line breaks at its ends, not a byte order mark.
TEST_F(AnnouncementsStoreTest, AProposalKeepsAByteOrderMark)
{
    CommunityServices community(*client, router.get());
    answer(HTTPMethod::Post, "/announcements", 200, R"({"id": "n"})");
    EXPECT_TRUE(runTask(community.publishAnnouncement(QStringLiteral("\uFEFFУборка \n"))));
    ASSERT_EQ(sentTo("/announcements", HTTPMethod::Post), 1);
    EXPECT_EQ(sent.back().body,
              std::optional(JSONValue::object({{QStringLiteral("text"), QStringLiteral("\uFEFFУборка")}})));
}

} // namespace
} // namespace qelt::test
