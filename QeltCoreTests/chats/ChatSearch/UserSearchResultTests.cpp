/*
 * Checks how a user search result is built and named, and how the search call turns an HTTP answer
 * into a list of people. Results come either from JSON or from given values, and both ways must
 * apply the same rules for the system account. The API tests replace the network: the fixture's
 * answer callback supplies the response, and its requests list keeps what was sent. The callback
 * therefore has to be set before the search task is run.
 */
#include "ChatSearch/UserSearchAPI.h"
#include "ChatSearch/UserSearchResult.h"

#include "SearchFixture.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Fills the fields directly, past make and fromJSON, so the name checks depend on fullName alone.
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
    // The maiden name gets parentheses only beside a last name; without one it takes the last
    // name's place. A first name of spaces counts as missing and leaves no leading space. In the
    // last row the id alone decides the name, whatever the first name says.
    const Case cases[] = {
        {person(u" Анна "_qs, std::nullopt, u"Петрова"_qs, u"Иванова"_qs), u"Анна Петрова (Иванова)"_qs},
        {person(u"Анна"_qs, u"Сергеевна"_qs, std::nullopt, u"Иванова"_qs), u"Анна Сергеевна Иванова"_qs},
        {person(u"  "_qs, std::nullopt, u"Петров"_qs, std::nullopt), u"Петров"_qs},
        // The core's trimming: a byte order mark pasted around a name goes too.
        {person(u"\uFEFFАнна"_qs, std::nullopt, u"Петрова\uFEFF"_qs, std::nullopt), u"Анна Петрова"_qs},
        {person(std::nullopt, std::nullopt, std::nullopt, std::nullopt), QString()},
        {person(u"Кто-то"_qs, std::nullopt, std::nullopt, std::nullopt, u"vamo-system"_qs), u"Система"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.user.fullName(), c.expected) << c.expected.toStdString();
}

TEST(UserSearchResult, ReadsAPersonOnlyWithAnId)
{
    // The id is a JSON number here and must come out as the text 42. The @ in front of the login
    // is dropped on reading, and loginLine puts it back.
    const auto user = UserSearchResult::fromJSON(JSONValue::fromData(
        R"({"id": 42, "login": "@anna", "firstName": "Анна", "avatarUrl": "/a.png", "readOnly": true})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, u"42"_qs);
    EXPECT_EQ(user->login, u"anna"_qs);
    EXPECT_EQ(user->loginLine(), u"@anna"_qs);
    EXPECT_TRUE(user->readOnly);
    EXPECT_FALSE(user->isWritable());
    EXPECT_EQ(UserSearchResult{}.loginLine(), u"@"_qs);
    // An empty id is refused like a missing one, and a value that is no object gives no person.
    EXPECT_FALSE(UserSearchResult::fromJSON(JSONValue::fromData(R"({"id": ""})")));
    EXPECT_FALSE(UserSearchResult::fromJSON(JSONValue::fromData(R"(["x"])")));
}

TEST(UserSearchResult, TheSystemAccountIsReadOnlyAndNamedBySystemWhicheverWayItIsMade)
{
    const auto read = UserSearchResult::fromJSON(JSONValue::fromData(
        R"({"id": "vamo-system", "login": "sys", "firstName": "Бот", "lastName": "Служебный",
            "middleName": "М", "avatarUrl": "/other.png"})"));
    // The fifth argument is the middle name, which the system account keeps, as it keeps its
    // login.
    const UserSearchResult made = UserSearchResult::make(u"vamo-system"_qs, u"sys"_qs, u"Бот"_qs, std::nullopt,
                                                         u"М"_qs, std::nullopt, std::nullopt);
    ASSERT_TRUE(read);
    for (const UserSearchResult& user : {*read, made}) {
        EXPECT_TRUE(user.readOnly);
        EXPECT_TRUE(user.isSystemAccount);
        EXPECT_EQ(user.firstName, u"Система"_qs);
        // The last name must be present and empty: a missing optional would not compare equal.
        EXPECT_EQ(user.lastName, std::optional<QString>(QString()));
        EXPECT_EQ(user.avatarURL, u"/uploads/avatars/vamo-system-v1.png"_qs);
        EXPECT_EQ(user.login, u"sys"_qs);
        EXPECT_EQ(user.middleName, u"М"_qs);
        // The middle name is still stored but does not show in the full name.
        EXPECT_EQ(user.fullName(), u"Система"_qs);
    }
    // Anyone else keeps what was given.
    const UserSearchResult other =
        UserSearchResult::make(u"u2"_qs, std::nullopt, u"Анна"_qs, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, false, true);
    EXPECT_FALSE(other.readOnly);
    EXPECT_TRUE(other.isSystemAccount);
    EXPECT_EQ(other.firstName, u"Анна"_qs);
}

class UserSearchAPITest : public SearchFixture {};

TEST_F(UserSearchAPITest, SendsTheQueryAsTypedAndFindsNobodyInAnAnswerThatIsNoList)
{
    // The spaces around the query must reach the server, so nothing may trim it on the way.
    const APIRequest request = UserSearchAPI::request(u" бор "_qs);
    EXPECT_EQ(request.method, HTTPMethod::Get);
    EXPECT_EQ(request.path, u"/users/search"_qs);
    EXPECT_EQ(request.query, (QMap<QString, QString>{{u"q"_qs, u" бор "_qs}}));
    EXPECT_TRUE(request.authorized);
    EXPECT_EQ(request.timeout, 20);

    // The second entry has no id, so it is skipped without spoiling the rest: two entries give one
    // person.
    answer = [](const APIRequest&) { return json(200, R"([{"id": "u2", "firstName": "Борис"}, {"nope": 1}])"); };
    const auto found = runTask(UserSearchAPI{*client}.search(u"бор"_qs));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, u"u2"_qs);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, u"/users/search"_qs);
    EXPECT_EQ(requests[0].query.value(u"q"_qs), u"бор"_qs);

    // With status 200, a wrapped list, a page of HTML and an empty body all count as nobody found
    // and do not throw.
    for (const QByteArray& body : {QByteArray(R"({"items": [{"id": "u2"}]})"), QByteArray("<html>"), QByteArray()}) {
        answer = [body](const APIRequest&) { return json(200, body); };
        EXPECT_TRUE(runTask(UserSearchAPI{*client}.search(u"бор"_qs)).empty()) << body.toStdString();
    }

    answer = [](const APIRequest&) { return json(503, R"({"message": "занят"})"); };
    // An error status must throw, not look like an empty list. The catch is written out so that
    // the status inside the error can be checked.
    try {
        runTask(UserSearchAPI{*client}.search(u"бор"_qs));
        ADD_FAILURE() << "answered";
    } catch (const APIError& error) {
        ASSERT_TRUE(error.as<APIError::Http>());
        EXPECT_EQ(error.as<APIError::Http>()->status, 503);
    }
}

} // namespace
