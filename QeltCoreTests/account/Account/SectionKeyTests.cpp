/*
 * Pins three rules of the community sections: which wire names map to a SectionKey, which title
 * the proposal page of each one has, and which chat in a list receives its proposals. The chat is
 * looked up by system key, with the asking family's own chat preferred.
 */
#include "Account/SectionKey.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

ChatSummary chat(const char* id, std::optional<QString> systemKey, std::optional<QString> familyId = std::nullopt)
{
    ChatSummary summary;
    summary.id = QString::fromLatin1(id);
    summary.systemKey = std::move(systemKey);
    summary.familyId = std::move(familyId);
    return summary;
}

} // namespace

TEST(SectionKeyTest, RawValuesMatchExactly)
{
    EXPECT_EQ(fromRawValue<SectionKey>(u"events"), SectionKey::events);
    EXPECT_EQ(fromRawValue<SectionKey>(u"announcements"), SectionKey::announcements);
    EXPECT_EQ(fromRawValue<SectionKey>(u"voting"), SectionKey::voting);
    // Case and spaces count: nothing is folded or trimmed before the comparison.
    for (const char16_t* other : {u"Events", u"", u" voting", u"polls"})
        EXPECT_FALSE(fromRawValue<SectionKey>(other)) << QString::fromUtf16(other).toStdString();
}

TEST(SectionKeyTest, ProposalTitlesPerSection)
{
    EXPECT_EQ(proposalsTitle(SectionKey::events), QStringLiteral("Предложить мероприятие"));
    EXPECT_EQ(proposalsTitle(SectionKey::announcements), QStringLiteral("Предложить объявление"));
    EXPECT_EQ(proposalsTitle(SectionKey::voting), QStringLiteral("Предложить вопрос"));
}

TEST(SectionKeyTest, TheProposalsChatIsTheFirstWithTheSectionsSystemKey)
{
    // The chat with id "polls" carries the key "voting", so a lookup by id would miss it. Two
    // chats share "events" but differ in family, which makes list order and family preference
    // visible.
    const std::vector<ChatSummary> chats{chat("plain", std::nullopt), chat("polls", QStringLiteral("voting")),
                                         chat("first", QStringLiteral("events"), QStringLiteral("f1")),
                                         chat("second", QStringLiteral("events"), QStringLiteral("f2"))};
    EXPECT_EQ(proposalsChat(SectionKey::events, chats)->id, QStringLiteral("first"));
    EXPECT_EQ(proposalsChat(SectionKey::voting, chats)->id, QStringLiteral("polls"));
    EXPECT_FALSE(proposalsChat(SectionKey::announcements, chats));
    EXPECT_FALSE(proposalsChat(SectionKey::events, {}));
    // The asking family's own chat comes before an earlier one of another family.
    EXPECT_EQ(proposalsChat(SectionKey::events, chats, QStringLiteral("f2"))->id, QStringLiteral("second"));
    // A family without a chat of its own falls back to the first match instead of getting none.
    EXPECT_EQ(proposalsChat(SectionKey::events, chats, QStringLiteral("f9"))->id, QStringLiteral("first"));
}
