/*
 * Checks SettingsHub's helpers with literal values: lifetime labels, the slider's bounds, the
 * lookup of chats by system key, their titles and their unread sums. No server or fixture is
 * involved and no state passes between tests. The chat helpers are called with several local
 * structs, so they work on members named systemKey, title and unread instead of one fixed chat
 * class.
 */
#include "Account/SettingsHub.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// The title is a plain string here, so an empty one is the only way to say there is none.
struct Chat {
    QString id;
    std::optional<QString> systemKey;
    QString title;
};

TEST(SettingsHubTests, StatusLifetimeLabels)
{
    const std::pair<int, const char*> options[] = {{6, "6 часов"}, {12, "12 часов"}, {24, "Сутки"}, {48, "2 дня"},
                                                   {72, "3 дня"},   {168, "Неделя"},   {0, "Не исчезают"}};
    // Asserted before the loop, because the loop indexes the option list by the expected
    // positions. Order counts as well as content: "Не исчезают" with its 0 comes last, not first.
    ASSERT_EQ(SettingsHub::statusTtlOptions().size(), std::size(options));
    for (std::size_t i = 0; i < std::size(options); ++i) {
        EXPECT_EQ(SettingsHub::statusTtlOptions()[i].hours, options[i].first);
        EXPECT_EQ(SettingsHub::statusTtlOptions()[i].label, QString::fromUtf8(options[i].second));
        EXPECT_EQ(SettingsHub::statusTtlLabel(options[i].first), QString::fromUtf8(options[i].second));
    }
    // Hours outside the list get the bare number with "ч", with no rounding to a listed choice;
    // even -1 is passed through.
    EXPECT_EQ(SettingsHub::statusTtlLabel(36), QStringLiteral("36 ч"));
    EXPECT_EQ(SettingsHub::statusTtlLabel(-1), QStringLiteral("-1 ч"));
}

TEST(SettingsHubTests, PhotoSeconds)
{
    EXPECT_EQ(SettingsHub::statusPhotoSecondsRange.lower, 2);
    EXPECT_EQ(SettingsHub::statusPhotoSecondsRange.upper, 30);
    // Values outside 2 to 30 move to the nearer bound, so 1 becomes 2 and 31 becomes 30, while the
    // bounds themselves stay.
    const std::pair<int, int> cases[] = {{-5, 2}, {1, 2}, {2, 2}, {5, 5}, {30, 30}, {31, 30}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SettingsHub::sliderSeconds(in), out) << in;
}

TEST(SettingsHubTests, SystemChats)
{
    const std::vector<Chat> chats{{QStringLiteral("a"), std::nullopt, QStringLiteral("Семья")},
                                  {QStringLiteral("b"), QStringLiteral("admins"), QString()},
                                  {QStringLiteral("c"), QStringLiteral("suggestions"), QStringLiteral("Идеи")},
                                  {QStringLiteral("d"), QStringLiteral("suggestions"), QString()}};
    // Chats c and d both carry the suggestions key, and the first in list order wins.
    EXPECT_EQ(SettingsHub::suggestionsChat(std::optional(chats))->id, QStringLiteral("c"));
    EXPECT_EQ(SettingsHub::adminChat(std::optional(chats))->id, QStringLiteral("b"));
    EXPECT_FALSE(SettingsHub::adminChat(std::optional<std::vector<Chat>>()));
    EXPECT_FALSE(SettingsHub::suggestionsChat(std::optional(std::vector<Chat>{chats[0]})));
    EXPECT_EQ(SettingsHub::suggestionsTitle(chats[2]), QStringLiteral("Идеи"));
    // With a plain string title, an empty one takes the fallback.
    EXPECT_EQ(SettingsHub::suggestionsTitle(chats[3]), QStringLiteral("Предложения"));
    EXPECT_EQ(SettingsHub::adminChatTitle(chats[1]), QStringLiteral("Админы"));
}

// A chat whose title may be missing, as the chat list holds it: only a missing title
// takes the fallback; one that is there is shown as it is, even empty.
TEST(SettingsHubTests, SystemChatTitlesOfOptionalTitles)
{
    struct ListedChat {
        std::optional<QString> systemKey;
        std::optional<QString> title;
    };
    // The middle row is a title that is present but empty, so it is shown empty. This differs from
    // the plain string case above, where empty means missing.
    const std::pair<std::optional<QString>, QString> suggestions[] = {
        {std::nullopt, QStringLiteral("Предложения")},
        {QString(), QString()},
        {QStringLiteral("Идеи"), QStringLiteral("Идеи")},
    };
    for (const auto& [title, shown] : suggestions)
        EXPECT_EQ(SettingsHub::suggestionsTitle(ListedChat{QStringLiteral("suggestions"), title}), shown);
    const std::pair<std::optional<QString>, QString> admins[] = {
        {std::nullopt, QStringLiteral("Админы")},
        {QString(), QString()},
        {QStringLiteral("Совет"), QStringLiteral("Совет")},
    };
    for (const auto& [title, shown] : admins)
        EXPECT_EQ(SettingsHub::adminChatTitle(ListedChat{QStringLiteral("admins"), title}), shown);
}

// The two chat shortcuts' badges: every keyed chat counts, unkeyed and other keys
// never, and the administrators' count only for an administrator.
TEST(SettingsHubTests, ServiceChatUnreadSumsEveryKeyedChat)
{
    struct UnreadChat {
        std::optional<QString> systemKey;
        std::optional<QString> title;
        qint64 unread = 0;
    };
    // The sums are 3 + 4 = 7 for the administrators and 2 + 0 = 2 for suggestions. The missing key
    // (50), the empty key (8) and "Admins" (9) stay out, the last because keys are compared with
    // regard to case.
    const std::vector<UnreadChat> chats{{QStringLiteral("admins"), std::nullopt, 3},
                                        {QStringLiteral("admins"), std::nullopt, 4},
                                        {QStringLiteral("suggestions"), std::nullopt, 2},
                                        {std::nullopt, std::nullopt, 50},
                                        {QString(), std::nullopt, 8},
                                        {QStringLiteral("Admins"), std::nullopt, 9},
                                        {QStringLiteral("suggestions"), std::nullopt, 0}};
    struct Case {
        bool admin;
        SettingsHub::ServiceChatUnread sums;
    };
    // The first number is the administrators' sum and the second the suggestions' sum; without the
    // admin flag only the first drops to 0.
    const Case cases[] = {{true, {7, 2}}, {false, {0, 2}}};
    for (const Case& c : cases)
        EXPECT_EQ(SettingsHub::serviceChatUnread(chats, c.admin), c.sums) << c.admin;
    EXPECT_EQ(SettingsHub::serviceChatUnread(std::vector<UnreadChat>{}, true), SettingsHub::ServiceChatUnread{});
}

} // namespace
