/*
 * Checks the value types behind contact aliases and phone matches at their limits: which text,
 * JSON or list is accepted, and which refusal case the rest gives. The alias factories report bad
 * input by throwing, so the tests pass them as lambdas to a helper that turns the exception into
 * an optional case, and nullopt in a table stands for accepted input. Phone keys, matches and
 * readiness answer with an empty optional instead.
 */
#include "Contacts/ContactAlias080.h"
#include "Contacts/ContactAliasReadiness080.h"
#include "Contacts/ContactMatch.h"
#include "Contacts/ContactPhone.h"

#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using V = ContactAliasValidation080;

// Drops the value that make returns and keeps only the case inside a thrown V, so nullopt means
// that no V was thrown.
template<typename F>
std::optional<V::Case> refusal(F&& make)
{
    const std::optional<V> refused = test::thrownBy<V>(std::forward<F>(make));
    return refused ? std::optional<V::Case>(refused->value()) : std::nullopt;
}

ContactAliasRevision080 revision(const char* text) { return ContactAliasRevision080::fromDecimal(text); }
ContactAliasEntry080 entry(const QString& id, const QString& name = "Имя") { return ContactAliasEntry080::fromUserId(id, name); }

} // namespace

TEST(ContactPhoneTest, Keys)
{
    // The key is the ASCII digits of the text, normalised only when no "+" leads. "8 (900)
    // 123-45-67" gives 89001234567, eleven digits starting with 8, and the 8 becomes 7; the ten
    // digits of "900 123 45 67" get a 7 in front. After a leading "+" the digits stay as typed, so
    // "+900 123 45 67" keeps its ten. White space before the "+" is skipped, an ideographic space
    // included. Other lengths pass unchanged, and text without ASCII digits has no key.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"", std::nullopt},
        {"+", std::nullopt},
        {"8 (900) 123-45-67", "79001234567"},
        {"900 123 45 67", "79001234567"},
        {"+8 900 123 45 67", "89001234567"},
        {"+900 123 45 67", "9001234567"},
        {"79001234567", "79001234567"},
        {"123", "123"},
        {"123456789012", "123456789012"},
        {"  +900 123 45 67", "9001234567"},
        {QString::fromUtf16(u"\u3000\n+900 123 45 67"), "9001234567"},
        // A byte order mark is not white space here, so the "+" after it does not lead.
        {QStringView(u"\uFEFF+900 123 45 67").toString(), "79001234567"},
        {QString::fromUtf16(u"\u0669\u0668"), std::nullopt},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(ContactPhone::key(text), key) << text.toStdString();
}

TEST(ContactMatchTest, FromJSON)
{
    ContactMatch numeric;
    numeric.id = "42";
    numeric.login = "5";
    // Numeric ids and logins are taken as their decimal text, and a null phone counts as absent.
    EXPECT_EQ(ContactMatch::fromJSON(JSONValue::object({{"id", 42}, {"login", 5}, {"phone", nullptr}})), numeric);
    // The id is the one required field: empty, null or missing, it leaves no match at all.
    EXPECT_FALSE(ContactMatch::fromJSON(JSONValue::object({{"id", ""}})));
    EXPECT_FALSE(ContactMatch::fromJSON(JSONValue::object({{"id", nullptr}})));
    EXPECT_FALSE(ContactMatch::fromJSON(JSONValue::object({{"login", "x"}})));
    EXPECT_FALSE(ContactMatch::fromJSON(JSONValue::array({JSONValue::object({{"id", "a"}})})));
    // An optional field of the wrong type costs only that field: the array in lastName reads as
    // absent and the rest is kept.
    const auto full = ContactMatch::fromJSON(JSONValue::object(
        {{"id", "u"}, {"firstName", "Ф"}, {"lastName", JSONValue::array({})}, {"avatarUrl", "/a.png"}, {"phone", "+7"}}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->firstName, std::optional<QString>("Ф"));
    EXPECT_EQ(full->lastName, std::nullopt);
    EXPECT_EQ(full->phone, std::optional<QString>("+7"));
}

TEST(ContactAliasValuesTest, Revisions)
{
    // The range ends at the largest signed 64-bit value, 9223372036854775807.
    for (const char* ok : {"0", "7", "9223372036854775807", "9223372036854775806"})
        EXPECT_EQ(refusal([&] { revision(ok); }), std::nullopt) << ok;
    // Only the canonical decimal form passes: no sign, space, fraction or leading zero, and
    // nothing above the signed 64-bit range, which 9223372036854775808 exceeds by one.
    for (const char* bad : {"", "00", "01", "+1", "1.0", " 1", "9223372036854775808", "12345678901234567890"})
        EXPECT_EQ(refusal([&] { revision(bad); }), V::Case::revision) << bad;
    // The order is numeric. Compared as plain text, "9" would come after "10".
    EXPECT_LT(revision("9"), revision("10"));
    EXPECT_FALSE(revision("10") < revision("9"));
    EXPECT_FALSE(revision("42") < revision("42"));
    EXPECT_LT(revision("10"), revision("11"));
    // The largest revision can be read but not written on, since no higher one fits the range;
    // both factories that take a base revision must refuse it.
    EXPECT_FALSE(revision("9223372036854775807").canBeWriteBase());
    EXPECT_TRUE(revision("9223372036854775806").canBeWriteBase());
    EXPECT_EQ(refusal([] { ContactAliasSourceSelection080::fromBaseRevision(revision("9223372036854775807")); }),
              V::Case::revision);
    EXPECT_EQ(refusal([] { ContactAliasWrite080::fromBaseRevision(revision("9223372036854775807"), {}); }),
              V::Case::revision);
}

TEST(ContactAliasValuesTest, Entries)
{
    struct Case {
        QString id;
        QString name;
        std::optional<V::Case> refused;
    };
    // One character outside the basic plane, which takes two UTF-16 units; it shows which unit a
    // length limit counts in.
    const QString astral = QString::fromUtf16(u"\U0001F600");
    // The two limits count differently. An id may have 191 UTF-16 units, so 190 letters plus the
    // astral character make 192 and are refused. A name may have 160 characters, so 159 letters
    // plus the same character pass, although they take 161 units. Names may hold the zero-width
    // joiner and non-joiner, but not a zero-width space, a soft hyphen, a tab, a line separator or
    // a trailing space. The system id is accepted in a single entry and refused only in a
    // snapshot's list.
    const std::vector<Case> cases{
        {QString(191, u'a'), "n", std::nullopt},
        {QString(192, u'a'), "n", V::Case::userID},
        {QString(190, u'a') + astral, "n", V::Case::userID},
        {"", "n", V::Case::userID},
        {" a", "n", V::Case::userID},
        {"a\tb", "n", V::Case::userID},
        {"a", "", V::Case::displayName},
        {"a", QString(160, u'n'), std::nullopt},
        {"a", QString(161, u'n'), V::Case::displayName},
        {"a", QString(159, u'n') + astral, std::nullopt},
        {"a", QString::fromUtf16(u"a\u200Db\u200Cc"), std::nullopt},
        {"a", QString::fromUtf16(u"a\u200Bb"), V::Case::displayName},
        {"a", QString::fromUtf16(u"a\u00ADb"), V::Case::displayName},
        {"a", "a\tb", V::Case::displayName},
        {"a", QString::fromUtf16(u"a\u2028b"), V::Case::displayName},
        {"a", "name ", V::Case::displayName},
        {"vamo-system", "Система", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { entry(c.id, c.name); }), c.refused) << c.id.toStdString() << " / " << c.name.toStdString();

    // Canonically equivalent texts are equal: a composed and a decomposed "é".
    const QString composed = QString::fromUtf16(u"Renée");
    const QString decomposed = QString::fromUtf16(u"Renée");
    EXPECT_EQ(entry(composed, composed), entry(decomposed, decomposed));
    // Snapshots compare their entries by the same equivalence, ids included.
    EXPECT_EQ(ContactAliasSnapshot080::fromRevision(revision("3"), {entry(composed, "x")}),
              ContactAliasSnapshot080::fromRevision(revision("3"), {entry(decomposed, "x")}));
    EXPECT_NE(entry(composed, "x"), entry(composed, "y"));
}

TEST(ContactAliasValuesTest, EntryLists)
{
    EXPECT_EQ(refusal([] { ContactAliasSnapshot080::fromRevision(revision("1"), {entry("vamo-system")}); }),
              V::Case::userID);
    // The user id alone makes a duplicate; different display names do not save the pair.
    EXPECT_EQ(refusal([] { ContactAliasSnapshot080::fromRevision(revision("1"), {entry("a", "x"), entry("a", "y")}); }),
              V::Case::duplicate);
    std::vector<ContactAliasEntry080> many;
    // Builds 10001 entries with distinct ids, so that only the count can be refused; removing one
    // reaches the accepted limit of 10000.
    for (int i = 0; i < 10001; ++i)
        many.push_back(entry(QString::number(i)));
    EXPECT_EQ(refusal([&] { ContactAliasSnapshot080::fromRevision(revision("1"), many); }), V::Case::entries);
    many.pop_back();
    EXPECT_EQ(refusal([&] { ContactAliasSnapshot080::fromRevision(revision("1"), many); }), std::nullopt);
    // The factory sorts by user id, so snapshots do not depend on the order their entries came in.
    const auto sorted = ContactAliasSnapshot080::fromRevision(revision("1"), {entry("c", "x"), entry("b", "x"), entry("a")});
    EXPECT_EQ(sorted.entries().front().userId(), "a");
    EXPECT_EQ(sorted.entries().back().userId(), "c");
}

TEST(ContactAliasValuesTest, SnapshotAndSourceStateJSON)
{
    const auto parse = [](const char* json) { return ContactAliasSnapshot080::fromJSON(JSONValue::fromData(json)); };
    // The unknown key "x" is ignored, and entries read from JSON are sorted like the others.
    EXPECT_EQ(parse(R"({"schemaVersion":1,"revision":"3","entries":[{"userId":"b","displayName":"Б"},{"userId":"a","displayName":"А"}],"x":1})")
                  .entries()
                  .front()
                  .userId(),
              "a");
    struct Case {
        const char* json;
        V::Case refused;
    };
    // Types are strict: the schema must be the number 1 and the revision a string, so "1" and 1
    // are refused in each other's place. An element that is not an object is refused as a missing
    // userId.
    const std::vector<Case> snapshots{
        {R"({"schemaVersion":2,"revision":"1","entries":[]})", V::Case::schema},
        {R"({"schemaVersion":"1","revision":"1","entries":[]})", V::Case::schema},
        {R"({"revision":"1","entries":[]})", V::Case::schema},
        {R"({"schemaVersion":1,"revision":1,"entries":[]})", V::Case::revision},
        {R"({"schemaVersion":1,"revision":"01","entries":[]})", V::Case::revision},
        {R"({"schemaVersion":1,"revision":"1","entries":{}})", V::Case::entries},
        {R"({"schemaVersion":1,"revision":"1","entries":["a"]})", V::Case::userID},
        {R"({"schemaVersion":1,"revision":"1","entries":[{"userId":"a"}]})", V::Case::displayName},
    };
    for (const Case& c : snapshots)
        EXPECT_EQ(refusal([&] { parse(c.json); }), c.refused) << c.json;

    const auto state = [](const char* json) { return ContactAliasSourceState080::fromJSON(JSONValue::fromData(json)); };
    // With no source selected, a client that is not the source may still write.
    EXPECT_TRUE(state(R"({"schemaVersion":1,"revision":"2","selected":false,"isCurrentSource":false,"canWrite":true})").canWrite);
    // The flags must agree. The current source implies a selected one, and once a source is
    // selected, only that source may have canWrite. A flag that is missing or not a boolean, such
    // as 1, is a sourceState refusal too, while a missing revision keeps its own case.
    const std::vector<Case> states{
        {R"({"schemaVersion":1,"revision":"2","selected":false,"isCurrentSource":true,"canWrite":false})", V::Case::sourceState},
        {R"({"schemaVersion":1,"revision":"2","selected":true,"isCurrentSource":false,"canWrite":true})", V::Case::sourceState},
        {R"({"schemaVersion":1,"revision":"2","selected":true,"isCurrentSource":true,"canWrite":1})", V::Case::sourceState},
        {R"({"schemaVersion":1,"revision":"2","selected":true,"canWrite":true})", V::Case::sourceState},
        {R"({"schemaVersion":1,"selected":true,"isCurrentSource":true,"canWrite":true})", V::Case::revision},
    };
    for (const Case& c : states)
        EXPECT_EQ(refusal([&] { state(c.json); }), c.refused) << c.json;
}

TEST(ContactAliasReadinessTest, MadeOnlyForSchemaOneWithTwoTextsKeptAsGiven)
{
    struct Case {
        const char* name;
        qint64 schema;
        QString acknowledgment;
        QString proof;
        bool made;
    };
    // Blankness is judged on the trimmed text, but the text is stored untrimmed: " ack " is
    // accepted and keeps both spaces.
    const std::vector<Case> cases{
        {"plain", 1, "ack", "proof", true},
        {"spaces around the letters", 1, " ack ", "proof", true},
        {"schema 2", 2, "ack", "proof", false},
        {"schema 0", 0, "ack", "proof", false},
        {"acknowledgment of spaces and line breaks", 1, " \n\t ", "proof", false},
        {"empty proof", 1, "ack", "", false},
        {"proof of a no-break space", 1, "ack", QString(QChar(0x00A0)), false},
        // Not white space on the platform: a text of its own.
        {"acknowledgment of a byte order mark", 1, QString(QChar(0xFEFF)), "proof", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto readiness = ContactAliasReadiness080::make(c.schema, c.acknowledgment, c.proof);
        // A wrong outcome ends the test here, before the fields are compared.
        ASSERT_EQ(readiness.has_value(), c.made);
        if (readiness) {
            EXPECT_EQ(readiness->contractAcknowledgment, c.acknowledgment);
            EXPECT_EQ(readiness->deployedContractProof, c.proof);
        }
    }
    // Texts that differ only by surrounding spaces are two switch states.
    EXPECT_NE(ContactAliasReadiness080::make(1, "ack", "proof"), ContactAliasReadiness080::make(1, " ack", "proof"));
    EXPECT_EQ(ContactAliasReadiness080::make(1, "ack", "proof"), ContactAliasReadiness080::make(1, "ack", "proof"));
}
