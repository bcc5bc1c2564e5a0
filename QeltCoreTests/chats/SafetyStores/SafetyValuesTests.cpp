#include "Account/BlockedUser.h"
#include "SafetyStores/ReportRequest.h"
#include "SafetyStores/SafetyDiskFile.h"
#include "SafetyStores/SafetyTexts.h"

#include "Api/APIError.h"
#include "Support/Error.h"

#include <gtest/gtest.h>

#include <random>

namespace qelt {
namespace {

JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }

QStringList ids(const std::vector<BlockedUser>& users)
{
    QStringList out;
    for (const BlockedUser& user : users)
        out << user.id;
    return out;
}

TEST(BlockedUserList, ReadsEachShapeOfAnswerAndNothingElse)
{
    struct Case {
        const char* answer;
        QStringList ids;
    } cases[] = {
        {R"([{"id":"a"}])", {"a"}},
        {R"({"items":[{"id":"a"}]})", {"a"}},
        {R"({"blocks":[{"id":"b"}]})", {"b"}},
        {R"({"users":[{"id":"c"}]})", {"c"}},
        {R"({"items":{},"blocks":[{"id":"b"}]})", {"b"}},
        {R"({"list":[{"id":"a"}]})", {}},
        {R"("text")", {}},
        {"null", {}},
        // The first of each identifier wins, in its place; an entry without one is skipped.
        {R"([{"id":"a","name":"Первый"},{"id":""},{"id":"b"},{"id":"a","name":"Второй"}])", {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(BlockedUser::list(json(c.answer))), c.ids) << c.answer;
    EXPECT_EQ(BlockedUser::list(json(R"([{"id":"a","name":"Первый"},{"id":"a","name":"Второй"}])"))[0].name,
              QStringLiteral("Первый"));
}

TEST(BlockedUserList, ReadsTheIdentifierNameAndPictureOfAnEntry)
{
    struct Case {
        const char* entry;
        std::optional<BlockedUser> user;
    } cases[] = {
        {R"({"user":{"id":"u1","firstName":"Анна","lastName":"Петрова","avatarUrl":"/a.png"}})",
         BlockedUser{"u1", "Анна Петрова", QStringLiteral("/a.png")}},
        {R"({"userId":7,"name":"Пётр"})", BlockedUser{"7", "Пётр", std::nullopt}},
        {R"({"blockedId":"b2","id":"row9","login":"petr"})", BlockedUser{"b2", "petr", std::nullopt}},
        {R"({"userId":"","blockedId":"","id":""})", std::nullopt},
        {R"({"id":"x","avatarUrl":""})", BlockedUser{"x", "Без имени", std::nullopt}},
        // The person's picture first, the entry's after it.
        {R"({"user":{"id":"u2","name":"Ира"},"avatarUrl":"/e.png"})", BlockedUser{"u2", "Ира", QStringLiteral("/e.png")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockedUser::fromJSON(json(c.entry)), c.user) << c.entry;
}

TEST(ReportRequestBody, SendsTheCommentTrimmedAndCutOrNotAtAll)
{
    const ReportTarget target = reportUser(QStringLiteral("u1"), QStringLiteral("Анна"));
    const QString emoji = QStringLiteral("👍🏽"); // two scalars, one character
    struct Case {
        std::optional<QString> comment;
        std::optional<QString> sent;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(" \n\t \n"), std::nullopt},
        {QStringLiteral("   хамит\n"), QStringLiteral("хамит")},
        {QString(600, u'я'), QString(500, u'я')},
        {emoji.repeated(501), emoji.repeated(500)},
    };
    for (const Case& c : cases) {
        const JSONValue body = ReportRequest::body(target, ReportReason::other, c.comment);
        EXPECT_EQ(body["targetType"], JSONValue("user"));
        EXPECT_EQ(body["targetId"], JSONValue("u1"));
        EXPECT_EQ(body["reason"], JSONValue("other"));
        EXPECT_EQ(body.find(u"comment") ? body["comment"].stringValue() : std::nullopt, c.sent);
    }
}

TEST(ReportReasonCode, IgnoresCaseAndSpacesButNotLineBreaks)
{
    struct Case {
        std::optional<QString> code;
        std::optional<ReportReason> reason;
    } cases[] = {
        {QStringLiteral("  Spam  "), ReportReason::spam},
        {QStringLiteral("\tHATE"), ReportReason::hate},
        {QStringLiteral("spam\n"), std::nullopt},
        {QStringLiteral("scam"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportReasonFromCode(c.code), c.reason) << c.code.value_or("none").toStdString();
    EXPECT_EQ(fromRawValue<ReportReason>(u"Spam"), std::nullopt);
    EXPECT_EQ(ReportKeys::key(ReportTargetType::message, QStringLiteral("a:b")), QStringLiteral("message:a:b"));
}

TEST(SafetyTextsTest, NamesThePersonTrimmedOrStandsInForThem)
{
    EXPECT_EQ(SafetyTexts::reportSubtitle(reportUser("u", QStringLiteral(" \t "))),
              QStringLiteral("Жалоба на пользователя"));
    EXPECT_EQ(SafetyTexts::reportSubtitle(reportUser("u", QStringLiteral("  Анна "))),
              QStringLiteral("Жалоба на пользователя Анна"));
    EXPECT_EQ(SafetyTexts::reportSubtitle(ReportTarget{ReportTargetType::message, "m", std::nullopt, std::nullopt}),
              QStringLiteral("Жалоба на сообщение"));
    EXPECT_EQ(SafetyTexts::blockTitle(std::optional<QString>()), QStringLiteral("Заблокировать этого человека?"));
    EXPECT_EQ(SafetyTexts::blockTitle(std::optional<QString>(QStringLiteral(" Анна "))),
              QStringLiteral("Заблокировать Анна?"));
    EXPECT_EQ(SafetyTexts::blockTitle(QStringLiteral(" Анна ")), QStringLiteral("Заблокировать  Анна ?"));
    EXPECT_EQ(SafetyTexts::blockRow(true, std::nullopt), QStringLiteral("Разблокировать"));
    EXPECT_EQ(SafetyTexts::blockRow(false, QStringLiteral("Анна")), QStringLiteral("Заблокировать Анна"));
    EXPECT_EQ(SafetyTexts::blockedBarText(QStringLiteral("  ")), QStringLiteral("Вы заблокировали этого человека"));
    EXPECT_EQ(SafetyTexts::targetName(QStringLiteral("   ")), QStringLiteral("Пользователь"));
}

// The gender of a name is unknown: the outcome says «(а)» for both.
TEST(SafetyTextsTest, BlockOutcomesFollowTheNameForEitherGender)
{
    for (const char* name : {"Сергей Смирнов", "Анна Смирнова", "Пользователь"}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromUtf8(name);
        EXPECT_EQ(SafetyTexts::blocked(n), n + QStringLiteral(" заблокирован(а)"));
        EXPECT_EQ(SafetyTexts::unblocked(n), n + QStringLiteral(" разблокирован(а)"));
        EXPECT_EQ(SafetyTexts::blockRow(true, n), QStringLiteral("Разблокировать ") + n);
        EXPECT_EQ(SafetyTexts::blockTitle(std::optional<QString>(n)), QStringLiteral("Заблокировать ") + n + u'?');
    }
}

TEST(SafetyTextsTest, WordsAFailedComplaintByWhatFailed)
{
    const auto failure = [](auto error) { return std::make_exception_ptr(error); };
    struct Case {
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {failure(APIError::http(400, JSONValue())), SafetyTexts::rejected},
        {failure(APIError::http(404, JSONValue())), SafetyTexts::notFound},
        {failure(APIError::http(429, JSONValue())), SafetyTexts::tooMany},
        {failure(APIError::http(500, json(R"({"message":"Сервер занят"})"))), QStringLiteral("Сервер занят")},
        {failure(APIError::transport(-1009, "offline")), SafetyTexts::offline},
        {failure(CancellationError()), SafetyTexts::offline},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafetyTexts::reportError(c.failure), c.text);
    EXPECT_EQ(SafetyTexts::errorText(failure(CancellationError())), SafetyTexts::networkError);
    EXPECT_EQ(SafetyTexts::errorText(failure(APIError::http(403, json(R"({"message":"Нельзя"})")))),
              QStringLiteral("Нельзя"));
}

TEST(SafetyDiskFileTest, ReadsOnlyAWellTypedPayload)
{
    struct Case {
        const char* bytes;
        std::optional<SafetyDiskFile::Payload> payload;
    } cases[] = {
        {R"({"userId":"me","values":["a"],"users":[{"id":"a","name":"Анна","avatarUrl":"/a"}]})",
         SafetyDiskFile::Payload{QStringLiteral("me"), {"a"}, std::vector<BlockedUser>{{"a", "Анна", QStringLiteral("/a")}}}},
        {R"({"values":["a","b"]})", SafetyDiskFile::Payload{std::nullopt, {"a", "b"}, std::nullopt}},
        {R"({"userId":"me"})", std::nullopt},
        {R"({"userId":5,"values":[]})", std::nullopt},
        {R"({"values":[1]})", std::nullopt},
        {R"({"values":[],"users":[{"id":"a"}]})", std::nullopt},
        {R"([1])", std::nullopt},
        {"not json", std::nullopt},
        {R"({"values":["a"]} trailing)", std::nullopt},
        {R"({"values":{"a":1}})", std::nullopt},
        {R"({"values":[],"users":{}})", std::nullopt},
        {R"({"values":[],"users":[{"id":"a","name":"Анна","avatarUrl":null}]})", std::nullopt},
        {R"({"values":[],"users":[5]})", std::nullopt},
        // What the file does not know is passed over; escapes read as written.
        {R"({"extra":{"deep":[1,{"x":null}]},"values":["a\"bé"],"users":[{"id":"a","name":"Ш","more":[true]}]})",
         SafetyDiskFile::Payload{std::nullopt, {QStringLiteral("a\"bé")}, std::vector<BlockedUser>{{"a", "Ш", std::nullopt}}}},
        // A user's members in any order, among members the file does not know (numbers,
        // lists and objects with the same names inside), escaped names read as their letters.
        {R"({"values":["a"],"users":[{"n":1.5,"name":"Анна","x":{"id":5,"name":[1]},"y":[-2,{}],"id":"a"}]})",
         SafetyDiskFile::Payload{std::nullopt, {"a"}, std::vector<BlockedUser>{{"a", "Анна", std::nullopt}}}},
        {R"({"values":["a"],"users":[{"i\u0064":"a","n\u0061me":"\u0410\u043d\u043d\u0430"}]})",
         SafetyDiskFile::Payload{std::nullopt, {"a"}, std::vector<BlockedUser>{{"a", "Анна", std::nullopt}}}},
        // A repeated member: the last counts, and each must be of the member's kind.
        {R"({"values":["x"],"values":["a","b"],"users":[{"id":"x","id":"a","name":"Анна","name":"Аня"}]})",
         SafetyDiskFile::Payload{std::nullopt, {"a", "b"}, std::vector<BlockedUser>{{"a", "Аня", std::nullopt}}}},
        {R"({"values":["a"],"users":[{"id":5,"id":"a","name":"Анна"}]})", std::nullopt},
        {R"({"values":["a"],"users":[{"id":"a","name":"Анна","avatarUrl":"/a","avatarUrl":5}]})", std::nullopt},
        {R"({"values":[1],"values":["a"]})", std::nullopt},
        {R"({"values":[],"users":[5],"users":[]})", std::nullopt},
        {R"({"values":[],"users":[{"name":"Анна"}]})", std::nullopt},
        {R"({"values":[],"users":[{"id":"a","name":"Анна"},[]]})", std::nullopt},
        // Bytes that are no UTF-8.
        {"{\"values\":[\"a\xff\"]}", std::nullopt},
        {"{\"values\":[],\"users\":[{\"id\":\"a\",\"name\":\"\xd0\"}]}", std::nullopt},
        // A lone surrogate in a name is mended, not the whole list lost.
        {R"({"values":["a"],"users":[{"id":"a","name":"x\ud800"}]})",
         SafetyDiskFile::Payload{std::nullopt, {"a"}, std::vector<BlockedUser>{{"a", QStringLiteral("x\uFFFD"), std::nullopt}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafetyDiskFile::decoded(QByteArray(c.bytes)), c.payload) << c.bytes;
    const SafetyDiskFile::Payload round{QStringLiteral("me"), {"a"}, std::vector<BlockedUser>{{"a", "", std::nullopt}}};
    EXPECT_EQ(SafetyDiskFile::decoded(SafetyDiskFile::encoded(round)), round);
}

// Texts of the kinds a block list holds, written as JSON writes them or escaped.
QByteArray generatedText(std::mt19937& random)
{
    static const char* const pieces[] = {
        "u-", "8f3c2a", "Пользователь", " ", "Номер", "Анна", "Ли", "é", "日本", "😀", "\\n", "\\\"", "\\\\", "\\u0410",
        "\\ud83d\\ude00", "\\/", "x", "ЖЖЖЖЖЖЖЖ", "0123456789abcdef", "-"};
    QByteArray text;
    const std::uint32_t pick = random() % 20;
    // Empty texts, short ones, and now and then one longer than a shared buffer takes.
    const std::uint32_t count = pick == 0 ? 0 : pick == 1 ? 300 + random() % 200 : 1 + random() % 9;
    for (std::uint32_t i = 0; i < count; ++i)
        text += pieces[random() % std::size(pieces)];
    return '"' + text + '"';
}

struct GeneratedFile {
    QByteArray bytes;
    bool repeatsAList = false; // then a list read again need not share the other's ids
};

GeneratedFile generatedFile(std::mt19937& random)
{
    const int users = int(random() % 12) + (random() % 10 == 0 ? 700 : 0);
    std::vector<QByteArray> ids;
    for (int i = 0; i < users; ++i)
        ids.push_back(generatedText(random));
    QByteArray usersList = "[";
    for (int i = 0; i < users; ++i) {
        std::vector<QByteArray> members = {"\"id\":" + ids[std::size_t(i)], "\"name\":" + generatedText(random)};
        const bool avatar = random() % 3 == 0;
        if (avatar)
            members.push_back("\"avatarUrl\":" + generatedText(random));
        if (random() % 4 == 0)
            members.push_back("\"more\":[1,{\"id\":2}]");
        if (random() % 6 == 0)
            members.push_back("\"name\":" + generatedText(random));
        // Now and then a member missing or of another kind: the file is then refused.
        if (random() % 150 == 0)
            members.erase(members.begin() + int(random() % 2));
        // (Alone: a member of another kind beside one of its kind refuses the one pass,
        // where the tree keeps the last.)
        if (!avatar && random() % 150 == 0)
            members.push_back("\"avatarUrl\":null");
        std::shuffle(members.begin(), members.end(), random);
        usersList += (i ? "," : "") + ('{' + QByteArrayList(members.begin(), members.end()).join(',') + '}');
    }
    usersList += ']';
    // The blocked ids mostly the users' own, place by place; some differ, some lists longer.
    const int values = users + int(random() % 3) - 1;
    QByteArray valuesList = "[";
    for (int i = 0; i < values; ++i) {
        const bool own = i < users && random() % 5 != 0;
        valuesList += (i ? "," : "") + (own ? ids[std::size_t(i)] : generatedText(random));
    }
    valuesList += ']';
    std::vector<QByteArray> members = {"\"values\":" + valuesList};
    if (random() % 4 != 0)
        members.push_back("\"users\":" + usersList);
    if (random() % 2 == 0)
        members.push_back("\"userId\":" + generatedText(random));
    if (random() % 5 == 0)
        members.push_back("\"extra\":{\"values\":[1],\"users\":5}");
    const bool repeats = random() % 8 == 0;
    if (repeats)
        members.push_back(random() % 2 ? "\"values\":" + valuesList : "\"users\":" + usersList);
    std::shuffle(members.begin(), members.end(), random);
    return {'{' + QByteArrayList(members.begin(), members.end()).join(',') + '}', repeats};
}

// Files of every shape the block list meets (lists in either order, repeated and unknown
// members, ids shared or not, escapes, mixed scripts, empty and long texts, texts over
// several shared buffers) read as the tree reads them; a shared id is one text.
TEST(SafetyDiskFileTest, AFileReadsAsTheParsedTreeReadsIt)
{
    std::mt19937 random(20261230);
    int refused = 0;
    int shared = 0;
    for (int file = 0; file < 400; ++file) {
        const GeneratedFile generated = generatedFile(random);
        const QByteArray& bytes = generated.bytes;
        const std::optional<SafetyDiskFile::Payload> read = SafetyDiskFile::decoded(bytes);
        ASSERT_EQ(read, SafetyDiskFile::decodedThroughTheTree(bytes)) << bytes.constData();
        if (!read) {
            ++refused;
            continue;
        }
        if (!read->users || generated.repeatsAList)
            continue;
        for (std::size_t i = 0; i < read->users->size() && qsizetype(i) < read->values.size(); ++i) {
            const QString& id = (*read->users)[i].id;
            if (id == read->values[qsizetype(i)] && !id.isEmpty()) {
                EXPECT_EQ(id.constData(), read->values[qsizetype(i)].constData()) << bytes.constData();
                ++shared;
            }
        }
    }
    // Both kinds of file came up.
    EXPECT_GT(refused, 5);
    EXPECT_GT(shared, 500);
}

// A user's id and the blocked id of the same place are held once, whichever list the file
// holds first (its own writer puts "users" first); ids that differ are each read whole.
TEST(SafetyDiskFileTest, AUsersIdAndTheBlockedIdOfItsPlaceAreOneText)
{
    const SafetyDiskFile::Payload expected{std::nullopt,
                                           {QStringLiteral("u-1"), QStringLiteral("b"), QStringLiteral("u-3")},
                                           std::vector<BlockedUser>{{QStringLiteral("u-1"), QStringLiteral("Анна"), std::nullopt},
                                                                    {QStringLiteral("c"), QStringLiteral("Сергей"), std::nullopt}}};
    const QByteArray users = R"("users":[{"id":"u-1","name":"Анна"},{"name":"Сергей","id":"c"}])";
    const QByteArray values = R"("values":["u-1","b","u-3"])";
    for (const QByteArray& bytes : {'{' + values + ',' + users + '}', '{' + users + ',' + values + '}',
                                    SafetyDiskFile::encoded(expected)}) {
        const std::optional<SafetyDiskFile::Payload> read = SafetyDiskFile::decoded(bytes);
        ASSERT_EQ(read, expected) << bytes.constData();
        EXPECT_EQ(read->values[0].constData(), (*read->users)[0].id.constData()) << bytes.constData();
    }
}

} // namespace
} // namespace qelt
