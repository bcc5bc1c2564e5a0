/*
 * Checks how a found person is read from JSON and named, and how the search call treats its
 * answer. The first tests work on plain values without a client; the last one goes through the
 * fixture, whose handler is swapped between a proper list and an object. A bad entry inside a list
 * costs just that entry, while an answer that is no list fails the whole search.
 */
#include "ChatSearch/UserSearchResult.h"

#include "SearchFixture.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

UserSearchResult person(std::optional<QString> first, std::optional<QString> middle, std::optional<QString> last,
                        std::optional<QString> maiden, QString id = QStringLiteral("p1"))
{
    UserSearchResult user;
    user.id = std::move(id);
    user.firstName = std::move(first);
    user.middleName = std::move(middle);
    user.lastName = std::move(last);
    user.maidenName = std::move(maiden);
    return user;
}

TEST(UserSearchResult, FullNameJoinsTheTrimmedPartsWithTheMaidenNameInParentheses)
{
    struct Case {
        UserSearchResult user;
        QString expected;
    };
    // The maiden name stands in parentheses behind a last name, but takes the surname's place
    // plainly when there is none. Blank parts vanish without leaving a double space, and the id
    // vamo-system overrides whatever name is set.
    const Case cases[] = {
        {person(u" Анна "_qs, std::nullopt, u"Петрова"_qs, u"Иванова"_qs), u"Анна Петрова (Иванова)"_qs},
        {person(u"Анна"_qs, u"Сергеевна"_qs, std::nullopt, u"Иванова"_qs), u"Анна Сергеевна Иванова"_qs},
        {person(u"  "_qs, std::nullopt, u"Петров"_qs, std::nullopt), u"Петров"_qs},
        {person(std::nullopt, std::nullopt, std::nullopt, std::nullopt), QString()},
        {person(u"Кто-то"_qs, std::nullopt, std::nullopt, std::nullopt, u"vamo-system"_qs), u"Система"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.user.fullName(), c.expected) << c.expected.toStdString();
}

TEST(UserSearchResult, ReadsAPersonOnlyWithAnId)
{
    // The numeric id becomes the text "42". The login loses its leading @ when read, and
    // loginLine() puts one back, so the sign is not doubled.
    const auto user = UserSearchResult::fromJSON(JSONValue::fromData(
        R"({"id": 42, "login": "@anna", "firstName": "Анна", "avatarUrl": "/a.png", "readOnly": true})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, u"42"_qs);
    EXPECT_EQ(user->login, u"anna"_qs);
    EXPECT_EQ(user->loginLine(), u"@anna"_qs);
    EXPECT_TRUE(user->readOnly);
    EXPECT_FALSE(user->isWritable());
    // Without a login the line is still the bare sign, not an empty text.
    EXPECT_EQ(UserSearchResult{}.loginLine(), u"@"_qs);
    EXPECT_FALSE(UserSearchResult::fromJSON(JSONValue::fromData(R"({"id": ""})")));
    EXPECT_FALSE(UserSearchResult::fromJSON(JSONValue::fromData(R"(["x"])")));
}

class UserSearchAPITest : public SearchFixture {};

TEST_F(UserSearchAPITest, SendsTheQueryAndFailsOnAnAnswerThatIsNoList)
{
    // The second entry has no id and is skipped; the search still succeeds with one person.
    answer = [](const APIRequest&) { return json(200, R"([{"id": "u2", "firstName": "Борис"}, {"nope": 1}])"); };
    const auto found = runTask(UserSearchAPI{*client}.search(u"бор"_qs));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, u"u2"_qs);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, u"/users/search"_qs);
    EXPECT_EQ(requests[0].query.value(u"q"_qs), u"бор"_qs);

    answer = [](const APIRequest&) { return json(200, R"({"items": []})"); };
    try {
        runTask(UserSearchAPI{*client}.search(u"бор"_qs));
        // Reached when nothing was thrown; without it a search that accepted the object would pass
        // unnoticed.
        ADD_FAILURE() << "answered";
    } catch (const APIError& error) {
        ASSERT_TRUE(error.as<APIError::Http>());
        // The exchange answered 200, so this 500 is set by the client side for a body of the wrong
        // shape.
        EXPECT_EQ(error.as<APIError::Http>()->status, 500);
    }
}

} // namespace
