/*
 * Checks both directions of a proposed tree change: reading a request from JSON, and building the
 * draft whose payload describes one. A request passes through parse and fromJSON, which refuses
 * input without a usable id but replaces other missing or odd values by defaults, so its texts can
 * be asked for afterwards. A draft starts empty or from an existing person, has its fields edited,
 * and then yields its kind, its texts and its payload from their current state.
 */
#include "Trees/TreeChangeRequest.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

JSONValue parse(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

} // namespace

TEST(TreeChangeRequest, ReadsLenientlyAndSummarises)
{
    struct Case {
        const char* json;
        // Each case brings its own check, because the inputs differ in which members they
        // exercise; the loop below has already made sure that a request was read before it calls
        // this.
        std::function<void(const TreeChangeRequest&)> check;
    };
    const std::vector<Case> cases = {
        {R"({"id":1})", [](const TreeChangeRequest& r) {
             // A numeric id is accepted and kept as text, and a missing status counts as
             // "pending".
             EXPECT_EQ(r.id, QStringLiteral("1"));
             EXPECT_EQ(r.status, QStringLiteral("pending"));
             EXPECT_EQ(r.kindLabel(), QStringLiteral("Изменение древа"));
             // Without an author the prefix stays, with its trailing space.
             EXPECT_EQ(r.authorText(), QStringLiteral("от "));
         }},
        {R"({"id":"r","status":3,"kind":"add_person","payload":[1],"createdAt":"вчера","family":"Петровы"})",
         [](const TreeChangeRequest& r) {
             // Wrong types do not sink the request: the number 3 becomes the text "3", the array
             // payload becomes an empty object, and both the unreadable date and the family given
             // as a plain string are treated as absent.
             EXPECT_EQ(r.status, QStringLiteral("3"));
             EXPECT_EQ(r.payload, JSONValue(JSONObject()));
             EXPECT_EQ(r.payloadSummary(), QString());
             EXPECT_EQ(r.createdAt, std::nullopt);
             EXPECT_EQ(r.familyName, std::nullopt);
         }},
        {R"({"id":"r","kind":"edit_person","payload":{"lastName":" Петрова ","maidenName":"Иванова"},
             "author":{"firstName":"Оля","lastName":"Петрова"},"family":{"name":"Петровы"}})",
         [](const TreeChangeRequest& r) {
             // The last name is trimmed before the maiden name is added in parentheses.
             EXPECT_EQ(r.payloadSummary(), QStringLiteral("Петрова (Иванова)"));
             EXPECT_EQ(r.authorText(), QStringLiteral("от Оля Петрова"));
             EXPECT_EQ(r.familyName, QStringLiteral("Петровы"));
         }},
        {R"({"id":"r","kind":"delete_person","payload":{"lastName":"Петров"}})", [](const TreeChangeRequest& r) {
             // A deletion has no summary, even though its payload carries a last name.
             EXPECT_EQ(r.payloadSummary(), QString());
             EXPECT_EQ(r.kindLabel(), QStringLiteral("Удаление человека"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto r = TreeChangeRequest::fromJSON(parse(c.json));
        ASSERT_TRUE(r);
        c.check(*r);
    }
    // An empty id and a top-level value that is no object are the two inputs refused here.
    EXPECT_FALSE(TreeChangeRequest::fromJSON(parse(R"({"id":""})")));
    EXPECT_FALSE(TreeChangeRequest::fromJSON(parse("[]")));
    // Kinds are matched with their exact case, so an upper-case one gets the same general label as
    // a missing one.
    EXPECT_EQ(TreeChangeRequest::kindLabel(QStringLiteral("ADD_PERSON")), QStringLiteral("Изменение древа"));
    EXPECT_EQ(TreeChangeRequest::kindLabel(std::nullopt), QStringLiteral("Изменение древа"));
}

TEST(TreePersonDraft, NewAndEdited)
{
    TreePersonDraft draft = TreePersonDraft::editing(std::nullopt);
    EXPECT_EQ(draft.title(), QStringLiteral("Добавить в древо"));
    EXPECT_EQ(draft.submitTitle(), QStringLiteral("Отправить заявку"));
    EXPECT_EQ(draft.kind(), QStringLiteral("add_person"));
    EXPECT_EQ(draft.birthText(), QStringLiteral("—"));
    EXPECT_FALSE(draft.isValid());
    // Blanks alone do not count as a last name, so the field is still reported as required.
    draft.lastName = QStringLiteral("   ");
    draft.firstName = QStringLiteral("Оля");
    EXPECT_EQ(draft.lastNameError(), QStringLiteral("Обязательно"));
    draft.lastName = QStringLiteral(" Петрова ");
    draft.gender = QStringLiteral("male");
    // For this male draft the maiden name set here must leave the payload as an empty string.
    draft.maidenName = QStringLiteral("Иванова");
    // A bare year is sent as a full date in the middle of it: 1975 becomes 1 July 1975 at 12:00
    // UTC, with birthYearOnly telling that day and month mean nothing. That instant falls in 1975
    // in every time zone.
    draft.setBirthYear(1975);
    EXPECT_EQ(draft.birthText(), QStringLiteral("1975 (год)"));
    EXPECT_EQ(draft.initialBirthYear(), 1975);
    EXPECT_EQ(draft.payload(), JSONValue::fromData(R"({"firstName":"Оля","lastName":"Петрова","middleName":"",
        "maidenName":"","gender":"male","bio":"","birthYearOnly":true,"birthDate":"1975-07-01T12:00:00.000Z"})"));
    // Choosing a full day replaces the bare year and must clear the year-only flag as well.
    draft.setBirthDate({1990, 3, 5});
    EXPECT_EQ(draft.birthText(), QStringLiteral("05.03.1990"));
    EXPECT_FALSE(draft.birthYearOnly);

    // Reading and editing use the same time zone, so that the last day of December comes back as
    // that day and does not slip to a neighbouring one.
    const auto person = TreePerson::fromJSON(parse(R"({"id":"t1","firstName":"А","birthDate":"1950-12-31"})"),
                                             QTimeZone("Asia/Tokyo"));
    const TreePersonDraft edit = TreePersonDraft::editing(person, QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(edit.birth, (CalendarMonth::Day{1950, 12, 31}));
    EXPECT_EQ(edit.kind(), QStringLiteral("edit_person"));
    EXPECT_EQ(edit.payload()[u"personId"].stringValue(), QStringLiteral("t1"));
    TreePersonDraft plain = TreePersonDraft::editing(std::nullopt);
    // An untouched new draft leaves out birthDate and personId altogether, but birthYearOnly is
    // sent even without a date.
    EXPECT_FALSE(plain.payload().find(u"birthDate"));
    EXPECT_TRUE(plain.payload().find(u"birthYearOnly"));
    EXPECT_FALSE(plain.payload().find(u"personId"));
}

} // namespace qelt
