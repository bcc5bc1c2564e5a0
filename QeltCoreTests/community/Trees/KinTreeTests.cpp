/*
 * Tests how a kin tree is built, queried and carried through JSON, and how a single person derives
 * names and a birth year. The helpers person and child create records holding little more than ids
 * and links, make() joins them into a tree around an ego id, and the queries are checked by the
 * ids they return. Links are plain id texts that may name nobody in the tree, and several tests
 * depend on that. The JSON tests cover both a full round trip and the lenient reading of missing,
 * mistyped or repeated data.
 */
#include "Trees/KinTree.h"

#include "Account/User.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

KinPerson person(const QString& id, const QString& gender = KinGender::unspecified)
{
    KinPerson p = KinPerson::blank(id);
    p.gender = gender;
    return p;
}

// The parents are given by id only and need no record of their own; nullopt leaves that side
// empty.
KinPerson child(const QString& id, std::optional<QString> father, std::optional<QString> mother)
{
    KinPerson p = KinPerson::blank(id);
    p.fatherId = std::move(father);
    p.motherId = std::move(mother);
    return p;
}

JSONValue parse(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// Keeps the order of the input, so comparing the result also checks the order in which a query
// answers.
QStringList ids(const std::vector<KinPerson>& persons)
{
    QStringList out;
    for (const auto& p : persons)
        out.append(p.id);
    return out;
}

} // namespace

TEST(KinTree, ConstructionKeepsFirstPlaceAndLastRecordAndAddsBlankEgo)
{
    // Even an empty list yields a tree of one, because the ego is always given a record.
    KinTree empty = KinTree::make({}, QStringLiteral("ego"));
    ASSERT_EQ(empty.order, std::vector<QString>{QStringLiteral("ego")});
    EXPECT_EQ(empty.ego().gender, KinGender::unspecified);
    EXPECT_TRUE(empty.ego().showBirthYearInTree);

    KinPerson first = person(QStringLiteral("p1"));
    first.firstName = QStringLiteral("Старый");
    KinPerson later = person(QStringLiteral("p1"));
    later.firstName = QStringLiteral("Новый");
    // The repeated p1 keeps its first place but takes the later record. The ego is missing from
    // the list and is appended at the end.
    KinTree tree = KinTree::make({first, person(QStringLiteral("p2")), later}, QStringLiteral("ego"));
    EXPECT_EQ(tree.order, (std::vector<QString>{"p1", "p2", "ego"}));
    EXPECT_EQ(tree.get(QStringLiteral("p1"))->firstName, QStringLiteral("Новый"));
    // An absent id is a valid question, so an optional link can be passed straight to get() or
    // contains().
    EXPECT_EQ(tree.get(std::nullopt), nullptr);
    EXPECT_FALSE(tree.contains(std::nullopt));

    tree.removeRecord(QStringLiteral("ego"));
    EXPECT_EQ(tree.ego().id, QStringLiteral("ego")); // still answers with a blank person
    tree.removeRecord(QStringLiteral("nobody"));
    // Three records less the ego make two. Removing an unknown id changes nothing, and the blank
    // ego returned above was not stored.
    EXPECT_EQ(tree.count(), 2);
}

TEST(KinTree, SiblingsAndChildrenMatchLinksAsText)
{
    KinTree tree = KinTree::make({child(QStringLiteral("a"), QStringLiteral("ghost"), std::nullopt),
                                  child(QStringLiteral("b"), QStringLiteral("ghost"), std::nullopt),
                                  child(QStringLiteral("c"), std::nullopt, QStringLiteral("m"))},
                                 QStringLiteral("ego"));
    // "a" and "b" are siblings because both name "ghost", who has no record. The person asked
    // about is left out, and two absent mothers do not count as a match, or the blank ego would
    // appear here too.
    EXPECT_EQ(ids(tree.siblingsOf(QStringLiteral("a"))), QStringList{"b"});
    EXPECT_TRUE(tree.siblingsOf(QStringLiteral("nobody")).empty());
    EXPECT_EQ(ids(tree.childrenOf(QStringLiteral("ghost"))), (QStringList{"a", "b"}));
}

// A mutual spouse link decides first; shared children pair up only people it leaves free. Each
// person ends up in at most one of the expected couples.
TEST(KinTree, CouplesFollowSpouseLinksThenSharedChildren)
{
    struct Case {
        const char* name;
        std::vector<KinPerson> persons;
        std::vector<KinCouple> expected;
    };
    // Both records name each other, which is what makes the link count. The man stands first in
    // the pair whichever record comes first.
    KinPerson wife = person(QStringLiteral("w"), KinGender::female);
    wife.spouseId = QStringLiteral("h");
    KinPerson husband = person(QStringLiteral("h"), KinGender::male);
    husband.spouseId = QStringLiteral("w");
    KinPerson lonelySpouse = person(QStringLiteral("s"));
    lonelySpouse.spouseId = QStringLiteral("x"); // names an existing person who picks another
    KinPerson x = person(QStringLiteral("x"));
    x.spouseId = QStringLiteral("y");
    KinPerson y = person(QStringLiteral("y"));
    y.spouseId = QStringLiteral("x");
    // In the second case "h" and "o" share two children, yet "h" stays with "w" and "o" gets no
    // partner. In the third, "q" wins with two children against one for "r", though the child of
    // "r" is listed first. In the tie, "z" beats "zz" because a prefix sorts first, not because of
    // its place in the list.
    const std::vector<Case> cases = {
        {"wife first gives husband first", {wife, husband}, {{"h", "w"}}},
        {"spouse link beats shared children",
         {husband, wife, person(QStringLiteral("o")), child(QStringLiteral("c1"), "h", "o"),
          child(QStringLiteral("c2"), "h", "o")},
         {{"h", "w"}}},
        {"most shared children wins",
         {person(QStringLiteral("p")), person(QStringLiteral("q")), person(QStringLiteral("r")),
          child(QStringLiteral("c1"), "p", "r"), child(QStringLiteral("c2"), "p", "q"),
          child(QStringLiteral("c3"), "p", "q")},
         {{"p", "q"}}},
        {"tie goes to the smaller id in UTF-16 order",
         {person(QStringLiteral("p")), person(QStringLiteral("zz")), person(QStringLiteral("z")),
          child(QStringLiteral("c1"), "p", "zz"), child(QStringLiteral("c2"), "p", "z")},
         {{"p", "z"}}},
        {"father equal to mother adds no pair",
         {person(QStringLiteral("p")), child(QStringLiteral("c"), "p", "p")},
         {}},
        {"partners must choose each other", {lonelySpouse, x, y}, {{"x", "y"}}},
    };
    for (const Case& c : cases) {
        // None of the cases holds an "ego", so make() adds a blank one; without links it cannot
        // add a couple.
        KinTree tree = KinTree::make(c.persons, QStringLiteral("ego"));
        EXPECT_EQ(tree.couples(), c.expected) << c.name;
    }
}

TEST(KinTree, CouplesCompareIdsByUtf16CodeUnits)
{
    // U+FF21 (one unit, 0xFF21) sorts after U+1F600 (surrogates 0xD83D...): code units, not scalars.
    const QString high = QString(QChar(0xFF21));
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // One child with each partner makes a tie, so the id order alone decides. 0xD83D is below
    // 0xFF21, so the emoji wins, whereas comparing whole code points would choose the other id.
    KinTree tree = KinTree::make({person(QStringLiteral("p")), person(high), person(emoji),
                                  child(QStringLiteral("c1"), "p", high), child(QStringLiteral("c2"), "p", emoji)},
                                 QStringLiteral("ego"));
    ASSERT_EQ(tree.couples().size(), 1u);
    EXPECT_EQ(tree.couples()[0].second, emoji);
}

// A co-parent counts as hidden when the only tie to the tree runs through a shared child.
TEST(KinTree, HiddenCoParentsAreOnlyAttachedThroughChildren)
{
    KinPerson ego = person(QStringLiteral("ego"), KinGender::female);
    KinPerson husband = person(QStringLiteral("h"), KinGender::male);
    husband.spouseId = QStringLiteral("ego");
    ego.spouseId = QStringLiteral("h");
    // "x" fathered a child with the ego but is not her partner; "y" has a child whose other parent is missing.
    KinTree tree = KinTree::make({ego, husband, person(QStringLiteral("x"), KinGender::male),
                                  child(QStringLiteral("c1"), "x", "ego"), child(QStringLiteral("c2"), "h", "ego"),
                                  person(QStringLiteral("y")), child(QStringLiteral("c3"), "y", "gone"),
                                  person(QStringLiteral("childless"))},
                                 QStringLiteral("ego"));
    // "h" also has a child with the ego but is her spouse, and "childless" has no child to be
    // attached through, so neither is in the set.
    EXPECT_EQ(tree.hiddenCoParents(), QSet<QString>{QStringLiteral("x")});
}

TEST(KinPerson, NamesAndInitials)
{
    KinPerson p = KinPerson::blank(QStringLiteral("p1"));
    // The surrounding spaces must be trimmed. With no last name the maiden name stands alone
    // without brackets, yet it does not supply an initial.
    p.maidenName = QStringLiteral(" Иванова ");
    EXPECT_EQ(p.treeNameLines(), QStringList{"Иванова"});
    EXPECT_EQ(p.initial(), QStringLiteral("?"));
    p.lastName = QStringLiteral("Петрова");
    p.firstName = QStringLiteral("ёлка");
    // The first name gets a line of its own, and the maiden name moves into brackets behind the
    // last name.
    EXPECT_EQ(p.treeNameLines(), (QStringList{"ёлка", "Петрова (Иванова)"}));
    // The initial comes from the first name, ahead of the last name, and is put in upper case.
    EXPECT_EQ(p.initial(), QStringLiteral("Ё"));
    EXPECT_EQ(p.fio(), QStringLiteral("ёлка Петрова (Иванова)"));
    // With no first name left, the short name falls back to the last name.
    p.firstName.clear();
    EXPECT_EQ(p.shortName(), QStringLiteral("Петрова"));
    // A grapheme cluster is one character: the combining accent stays with its letter.
    p.firstName = QStringLiteral("e\u0301va");
    EXPECT_EQ(p.initial(), QStringLiteral("E\u0301"));
}

TEST(KinPerson, BirthYearReadsWallClockAndUtc)
{
    KinPerson p = KinPerson::blank(QStringLiteral("p"));
    // Tokyo is nine hours ahead of UTC, far enough for a late evening in UTC to fall on the next
    // day there.
    const QTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(p.birthYear(tokyo), std::nullopt);
    p.birthDate = QStringLiteral("не дата");
    EXPECT_EQ(p.birthYear(tokyo), std::nullopt);
    // Text without a zone is taken as the wall clock, so the year is the one written.
    p.birthDate = QStringLiteral("1950-12-31T23:30:00");
    EXPECT_EQ(p.birthYear(tokyo), 1950);
    // In Tokyo this moment is already 08:30 on 1 January 1951. The expected 1950 shows that a date
    // marked Z is read in UTC and not moved into the given zone.
    p.birthDate = QStringLiteral("1950-12-31T23:30:00Z");
    EXPECT_EQ(p.birthYear(tokyo), 1950);
}

TEST(KinTreeJSON, RoundTripKeepsAllTwentyFields)
{
    KinPerson full = KinPerson::blank(QStringLiteral("p7"));
    full.lastName = QStringLiteral("Л");
    full.firstName = QStringLiteral("И");
    full.middleName = QStringLiteral("О");
    full.secondName = QStringLiteral("В");
    full.maidenName = QStringLiteral("Д");
    // An unknown gender has to survive as plain text instead of being replaced by a known value.
    full.gender = QStringLiteral("weird");
    full.birthDate = QStringLiteral("1950-07-01T12:00:00.000Z");
    full.birthYearOnly = true;
    full.matchedUserId = QStringLiteral("u1");
    full.avatarUrl = QStringLiteral("/a.jpg");
    full.createdByUserId = QStringLiteral("u2");
    full.visibilityKolen = 3;
    full.fatherId = QStringLiteral("f");
    full.motherId = QStringLiteral("m");
    // An empty id is present, unlike nullopt, so it is written and counts towards the twenty keys.
    full.spouseId = QStringLiteral("");
    full.fatherAdopted = true;
    full.motherAdopted = true;
    full.placeholder = true;
    full.showBirthYearInTree = false;
    EXPECT_EQ(full.json().object()->size(), 20u);
    // The eight keys missing here are values a blank person does not have, such as fatherId; flags
    // and empty names are still written.
    EXPECT_EQ(KinPerson::blank(QStringLiteral("x")).json().object()->size(), 12u);

    KinTree tree = KinTree::make({full, KinPerson::blank(QStringLiteral("p1"))}, QStringLiteral("p1"));
    // Goes through the encoded bytes, not just the value in memory, so the written text itself
    // must be readable again.
    const KinTree back = KinTree::fromJSON(JSONValue::fromData(tree.json().encoded()));
    EXPECT_EQ(back, tree);
}

TEST(KinTreeJSON, ReadsLenientlyWithItsRules)
{
    struct Case {
        const char* json;
        std::function<void(const KinPerson&)> check;
    };
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, not -3. The signed 64-bit
    // minimum is about -9.22e18, which puts -9.3e18 just out of range. Numbers in text and
    // booleans are not converted to a visibility.
    const std::vector<Case> cases = {
        {R"({})", [](const KinPerson& p) {
             EXPECT_EQ(p.id, QStringLiteral("null")); // kept under "null", the reading rule
             EXPECT_TRUE(p.showBirthYearInTree);
             EXPECT_FALSE(p.birthYearOnly);
         }},
        {R"({"id":5,"birthYearOnly":1,"showBirthYearInTree":0,"placeholder":"true"})", [](const KinPerson& p) {
             EXPECT_EQ(p.id, QStringLiteral("5"));
             // Only real JSON booleans set a flag. The 1, the 0 and the text "true" are ignored,
             // which leaves the defaults false, true and false.
             EXPECT_FALSE(p.birthYearOnly);
             EXPECT_TRUE(p.showBirthYearInTree);
             EXPECT_FALSE(p.placeholder);
         }},
        {R"({"fatherId":null,"motherId":17,"spouseId":"","lastName":[1],"firstName":{"a":1}})",
         [](const KinPerson& p) {
             // A null link is absent, a number becomes its text, and an empty text stays present
             // as an empty id.
             EXPECT_EQ(p.fatherId, std::nullopt);
             EXPECT_EQ(p.motherId, QStringLiteral("17"));
             EXPECT_EQ(p.spouseId, QString());
             // Arrays and objects in a name field turn into bare brackets, without their contents.
             EXPECT_EQ(p.lastName, QStringLiteral("[]"));
             EXPECT_EQ(p.firstName, QStringLiteral("{}"));
         }},
        {R"({"visibilityKolen":2.9})", [](const KinPerson& p) { EXPECT_EQ(p.visibilityKolen, 2); }},
        {R"({"visibilityKolen":-2.9})", [](const KinPerson& p) { EXPECT_EQ(p.visibilityKolen, -2); }},
        {R"({"visibilityKolen":"3"})", [](const KinPerson& p) { EXPECT_EQ(p.visibilityKolen, std::nullopt); }},
        // Past the 64-bit range a truncation means nothing: read as absent, no crash.
        {R"({"visibilityKolen":1e300})", [](const KinPerson& p) { EXPECT_EQ(p.visibilityKolen, std::nullopt); }},
        {R"({"visibilityKolen":-9.3e18})", [](const KinPerson& p) { EXPECT_EQ(p.visibilityKolen, std::nullopt); }},
        {R"({"visibilityKolen":true})", [](const KinPerson& p) { EXPECT_EQ(p.visibilityKolen, std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(KinPerson::fromJSON(parse(c.json)));
    }

    // The entries "x" and 3 are not objects and are skipped. The two records for "a" follow the
    // rule of make(), and the numeric ego id becomes "12" and gets a blank record at the end.
    const KinTree tree =
        KinTree::fromJSON(parse(R"({"egoId":12,"persons":["x",3,{"id":"a"},{"id":"a","firstName":"B"}]})"));
    EXPECT_EQ(tree.egoId, QStringLiteral("12"));
    EXPECT_EQ(tree.order, (std::vector<QString>{"a", "12"}));
    EXPECT_EQ(tree.get(QStringLiteral("a"))->firstName, QStringLiteral("B"));
    // Anything but an object at the top gives a tree with just a blank person under the default id
    // "ego".
    const KinTree notObject = KinTree::fromJSON(parse("[1,2]"));
    EXPECT_EQ(notObject.order, std::vector<QString>{QStringLiteral("ego")});
}

TEST(KinTreeJSON, ReadsEachRecordOfAListAsAlone)
{
    // Records of changing shapes in one list: keys at other places than the record
    // before, keys of no field, numbers for texts. Each reads as it does alone.
    const std::vector<std::string> records = {
        R"({"id":"a","firstName":"А","gender":"male","fatherId":"b"})",
        R"({"id":"b","avatarUrl":"/x.jpg","birthDate":"1950","firstName":"Б","gender":"female"})",
        R"({"aaa":1,"id":"c","lastName":"В","spouseId":"a","zzz":"q"})",
        R"({"id":"d","motherId":17,"placeholder":true,"visibilityKolen":2.9,"showBirthYearInTree":false})",
        R"({"id":"e","firstName":"Г","gender":"male","fatherId":"d"})",
    };
    std::string list;
    for (const std::string& r : records)
        list += (list.empty() ? "" : ",") + r;
    const KinTree tree = KinTree::fromJSON(parse((R"({"egoId":"a","persons":[)" + list + "]}").c_str()));
    // Must stop the test on a mismatch, because the loop below indexes order by the number of
    // records.
    ASSERT_EQ(tree.order, (std::vector<QString>{"a", "b", "c", "d", "e"}));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i]);
        // Comparing whole records would reveal a value carried over from a neighbour, such as the
        // avatar of "b" turning up in "c".
        EXPECT_EQ(tree.byId.value(tree.order[i]), KinPerson::fromJSON(parse(records[i].c_str())));
    }
    // Fixed values are checked as well, since the comparison above would also hold if both ways of
    // reading lost the same field.
    EXPECT_EQ(tree.get(QStringLiteral("d"))->motherId, QStringLiteral("17"));
    EXPECT_EQ(tree.get(QStringLiteral("b"))->avatarUrl, QStringLiteral("/x.jpg"));
}

TEST(KinTreeJSON, PersonsWithoutIdsCollapseUnderNull)
{
    // Kept as read: two id-less persons become one, the later one.
    const KinTree tree =
        KinTree::fromJSON(parse(R"({"egoId":"ego","persons":[{"firstName":"A"},{"firstName":"B"}]})"));
    EXPECT_EQ(tree.get(QStringLiteral("null"))->firstName, QStringLiteral("B"));
    // The two are the merged person under "null" and the blank ego that make() adds.
    EXPECT_EQ(tree.count(), 2);
}

} // namespace qelt
