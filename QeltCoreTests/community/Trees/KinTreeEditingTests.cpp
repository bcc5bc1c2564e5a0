/*
 * Tests the edits that change a kin tree and the reading of a tree out of a user's settings. The
 * editing tests mostly build a small tree with treeOf, run an edit, then follow the links back
 * through ego() and get(), since one edit often has to change several records at once. Edits
 * arrive by two routes, methods of KinTree itself and KinTreeEditor functions that take the tree
 * as their last argument, and the two treat some fields differently. The fromUser tests pass JSON
 * text through userWith and check which ids, order and links come out.
 */
#include "Trees/KinTree.h"

#include "Account/User.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

// When persons holds no record for ego, make() appends a blank one, so a tree built here can be
// asked for its ego either way.
KinTree treeOf(std::initializer_list<KinPerson> persons, const QString& ego = QStringLiteral("ego"))
{
    return KinTree::make(std::vector<KinPerson>(persons), ego);
}

KinPerson withGender(const QString& id, const QString& gender)
{
    KinPerson p = KinPerson::blank(id);
    p.gender = gender;
    return p;
}

// Sets no id: the tests learn the new person's id from the record the add call returns. The
// unspecified default lets the relation choose the gender, while a gender passed in is expected to
// survive.
KinPerson data(const QString& gender = KinGender::unspecified)
{
    KinPerson p;
    p.firstName = QStringLiteral("Новый");
    p.gender = gender;
    return p;
}

} // namespace

// The next id is the highest number found behind a "p", plus one. Numbers are compared as numbers,
// so p10 beats p2 and gives p11, and p0x1F counts as 31 and gives p32.
TEST(KinTreeEditing, NextPersonIdReadsSignsHexAndSkipsTheRest)
{
    struct Case {
        std::vector<QString> ids;
        QString expected;
    };
    // In the last case the hex id is the signed 64-bit maximum, yet the twenty nines are larger,
    // so counting on in text has to carry into a new digit.
    const std::vector<Case> cases = {
        {{"ego"}, "p1"},
        {{"ego", "p2", "p10", "px", "p-3", "p 7"}, "p11"},
        {{"ego", "p2", "p10", "px", "p-3", "p 7", "p0x1F"}, "p32"},
        {{"p+5", "p٣"}, "p6"}, // ASCII digits only
        {{"p9223372036854775806"}, "p9223372036854775807"},
        // At the top of the range the next id is counted on in text, so it stays unique.
        {{"p9223372036854775807"}, "p9223372036854775808"},
        {{"p9223372036854775807", "p9223372036854775808"}, "p9223372036854775809"},
        {{"p0x7FFFFFFFFFFFFFFF", "p99999999999999999999"}, "p100000000000000000000"},
    };
    for (const Case& c : cases) {
        // Only order is filled and no records are stored, so the result has to come from the order
        // list alone.
        KinTree tree;
        tree.egoId = QStringLiteral("ego");
        tree.order = c.ids;
        // back() needs a non-empty list, so each case must hold at least one id; that last id
        // labels a failure.
        EXPECT_EQ(tree.nextPersonId(), c.expected) << c.ids.back().toStdString();
    }
}

TEST(KinTreeEditing, AddRelativeAppliesEachRelationsRule)
{
    // The ego is male, so a spouse added with an unspecified gender becomes female. The link must
    // be set on both records.
    KinPerson man = withGender(QStringLiteral("ego"), KinGender::male);
    KinTree tree = treeOf({man});
    auto wife = tree.addRelative(QStringLiteral("ego"), KinRelation::spouse, data());
    ASSERT_TRUE(wife);
    EXPECT_EQ(wife->gender, KinGender::female);
    EXPECT_EQ(tree.ego().spouseId, wife->id);
    EXPECT_EQ(wife->spouseId, QStringLiteral("ego"));

    // Only the link to the anchor is marked as adopted. The anchor's wife fills the mother's place
    // as well, but without the flag.
    auto son = tree.addRelative(QStringLiteral("ego"), KinRelation::adoptedson, data());
    EXPECT_EQ(son->fatherId, QStringLiteral("ego"));
    EXPECT_TRUE(son->fatherAdopted);
    EXPECT_EQ(son->motherId, wife->id);
    EXPECT_FALSE(son->motherAdopted);

    // The anchor's gender picks the parent slot: a female ego becomes the mother. An unknown
    // anchor yields nullopt.
    KinTree hers = treeOf({withGender(QStringLiteral("ego"), KinGender::female)});
    EXPECT_EQ(hers.addRelative(QStringLiteral("ego"), KinRelation::son, data())->motherId, QStringLiteral("ego"));
    EXPECT_EQ(hers.addRelative(QStringLiteral("nobody"), KinRelation::son, data()), std::nullopt);

    // A spouse added later takes the other parent's place in the anchor's children.
    KinTree remarried = treeOf({withGender(QStringLiteral("ego"), KinGender::male), KinPerson::blank("old")});
    KinPerson kid = KinPerson::blank(QStringLiteral("kid"));
    kid.fatherId = QStringLiteral("ego");
    kid.motherId = QStringLiteral("old");
    // Set so that the last check can show the flag stays with the slot when the person in it is
    // replaced.
    kid.motherAdopted = true;
    remarried.put(kid);
    // The given gender wins over the one the relation would choose. Although male, the new spouse
    // goes into motherId, because the ego already holds the father's slot of the child.
    auto second = remarried.addRelative(QStringLiteral("ego"), KinRelation::spouse, data(KinGender::male));
    EXPECT_EQ(second->gender, KinGender::male);
    EXPECT_EQ(remarried.get(QStringLiteral("kid"))->motherId, second->id);
    EXPECT_TRUE(remarried.get(QStringLiteral("kid"))->motherAdopted);
}

// Siblings are linked through a shared parent, so without any parent one has to be created first.
TEST(KinTreeEditing, SiblingsGetAPlaceholderFatherOnlyWithoutParents)
{
    KinTree orphan = treeOf({KinPerson::blank("ego")});
    auto brother = KinTreeEditor::add(KinRelation::brother, QStringLiteral("ego"), data(), orphan);
    ASSERT_TRUE(brother);
    const KinPerson* father = orphan.get(brother->fatherId);
    ASSERT_TRUE(father);
    EXPECT_TRUE(father->placeholder);
    EXPECT_EQ(father->gender, KinGender::male);
    // The ego must receive the same father, otherwise the two would share no parent. The mother's
    // side stays empty on the brother.
    EXPECT_EQ(orphan.ego().fatherId, father->id);
    EXPECT_EQ(brother->motherId, std::nullopt);

    // One known parent is enough to share. The count of 3 is the ego, "m" and the sister, so no
    // placeholder father was made.
    KinPerson withMother = KinPerson::blank(QStringLiteral("ego"));
    withMother.motherId = QStringLiteral("m");
    KinTree half = treeOf({withMother, KinPerson::blank("m")});
    auto sister = KinTreeEditor::add(KinRelation::stepsister, QStringLiteral("ego"), data(), half);
    EXPECT_EQ(half.count(), 3);
    EXPECT_EQ(sister->motherId, QStringLiteral("m"));
    EXPECT_EQ(sister->fatherId, std::nullopt);
}

// The same input goes through both routes: the editor keeps the value 3, while addRelative drops
// it.
TEST(KinTreeEditing, VisibilityComesOnlyThroughTheEditor)
{
    KinPerson d = data();
    d.visibilityKolen = 3;
    KinTree a = treeOf({KinPerson::blank("ego")});
    EXPECT_EQ(KinTreeEditor::add(KinRelation::son, QStringLiteral("ego"), d, a)->visibilityKolen, 3);
    KinTree b = treeOf({KinPerson::blank("ego")});
    EXPECT_EQ(b.addRelative(QStringLiteral("ego"), KinRelation::son, d)->visibilityKolen, std::nullopt);
}

TEST(KinTreeEditing, ChangeParentDropsTheFormerParentOnlyWhenNothingHoldsIt)
{
    struct Case {
        const char* name;
        // Alters the former father before the tree is built, so each case differs from the bare
        // one in a single field.
        std::function<void(KinPerson& former)> shape;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"bare former father", [](KinPerson&) {}, true},
        {"linked to an account", [](KinPerson& f) { f.matchedUserId = QStringLiteral("u"); }, false},
        {"has a spouse", [](KinPerson& f) { f.spouseId = QStringLiteral("x"); }, false},
    };
    for (const Case& c : cases) {
        KinPerson ego = KinPerson::blank(QStringLiteral("ego"));
        ego.fatherId = QStringLiteral("f");
        // The flag belongs to the old link, so changing the father must reset it along with
        // fatherId.
        ego.fatherAdopted = true;
        KinPerson former = KinPerson::blank(QStringLiteral("f"));
        c.shape(former);
        KinTree tree = treeOf({ego, former});
        auto added = KinTreeEditor::changeParent(QStringLiteral("ego"), true, KinRelation::father, data(), tree);
        ASSERT_TRUE(added) << c.name;
        EXPECT_EQ(tree.ego().fatherId, added->id) << c.name;
        EXPECT_FALSE(tree.ego().fatherAdopted) << c.name;
        // A spouse id alone is enough to keep the former father, even though "x" has no record in
        // this tree.
        EXPECT_EQ(!tree.contains(QStringLiteral("f")), c.dropped) << c.name;
    }
    // An ego without any links would count as unattached, but it must stay in the tree.
    KinTree ego = treeOf({KinPerson::blank("ego")});
    ego.dropIfUnattached(QStringLiteral("ego"));
    EXPECT_EQ(ego.count(), 1);
}

TEST(KinTreeEditing, RemoveClearsLinksAndNeverTheEgo)
{
    KinPerson ego = KinPerson::blank(QStringLiteral("ego"));
    ego.fatherId = QStringLiteral("gone");
    ego.fatherAdopted = true;
    ego.spouseId = QStringLiteral("s");
    KinTree tree = treeOf({ego, KinPerson::blank("s")});
    // A request to remove the ego changes nothing, so both records remain.
    tree.removePerson(QStringLiteral("ego"));
    EXPECT_EQ(tree.count(), 2);
    tree.removePerson(QStringLiteral("gone")); // no record, links still cleared
    EXPECT_EQ(tree.ego().fatherId, std::nullopt);
    EXPECT_FALSE(tree.ego().fatherAdopted);
    // Only the ego's side of this marriage is set, so the clearing has to look at the links of the
    // others, not just at those of the removed person.
    tree.removePerson(QStringLiteral("s"));
    EXPECT_EQ(tree.ego().spouseId, std::nullopt);
    EXPECT_EQ(tree.count(), 1);
}

TEST(KinTreeEditing, ApplyKeepsAccountWithoutAPickAndClearsPlaceholder)
{
    KinPerson p = KinPerson::blank(QStringLiteral("p1"));
    p.placeholder = true;
    p.matchedUserId = QStringLiteral("u1");
    p.avatarUrl = QStringLiteral("/a.jpg");
    p.visibilityKolen = 2;
    KinTree tree = treeOf({KinPerson::blank("ego"), p});
    // pickedUserId and the visibility are left unset. The missing pick keeps the account, whereas
    // the missing visibility overwrites the stored 2 with nothing.
    KinPersonEdit edit;
    edit.firstName = QStringLiteral("Имя");
    edit.gender = KinGender::female;
    KinTreeEditor::apply(edit, QStringLiteral("p1"), tree);
    const KinPerson* after = tree.get(QStringLiteral("p1"));
    EXPECT_EQ(after->matchedUserId, QStringLiteral("u1"));
    EXPECT_EQ(after->avatarUrl, QStringLiteral("/a.jpg"));
    EXPECT_EQ(after->visibilityKolen, std::nullopt);
    EXPECT_FALSE(after->placeholder);
    // The same edit is applied again with a pick, which replaces the account link but leaves the
    // avatar as it was.
    edit.pickedUserId = QStringLiteral("u2");
    KinTreeEditor::apply(edit, QStringLiteral("p1"), tree);
    EXPECT_EQ(tree.get(QStringLiteral("p1"))->matchedUserId, QStringLiteral("u2"));
    EXPECT_EQ(tree.get(QStringLiteral("p1"))->avatarUrl, QStringLiteral("/a.jpg"));
}

namespace {

// A null settingsJSON leaves the settings at their default. Other text must parse to a JSON
// object, because the result of object() is dereferenced without a check.
User userWith(const char* settingsJSON, const QString& gender = KinGender::male)
{
    User u;
    u.id = QStringLiteral("u-anna");
    u.firstName = QStringLiteral("Анна");
    u.lastName = QStringLiteral("Смирнова");
    u.gender = gender;
    u.avatarUrl = QStringLiteral("/me.jpg");
    u.birthDate = BirthDay{1990, 3, 5};
    if (settingsJSON)
        u.settings = *JSONValue::fromData(QByteArray(settingsJSON)).object();
    return u;
}

} // namespace

TEST(KinTreeFromUser, WithoutListTheEgoAloneFromTheProfile)
{
    const KinTree tree = KinTree::fromUser(userWith(nullptr));
    ASSERT_EQ(tree.count(), 1);
    const KinPerson ego = tree.ego();
    EXPECT_EQ(ego.id, QStringLiteral("ego"));
    EXPECT_EQ(ego.firstName, QStringLiteral("Анна"));
    EXPECT_EQ(ego.matchedUserId, QStringLiteral("u-anna"));
    // The profile's picture is not copied here, whereas a stored tree does take it in the next
    // test.
    EXPECT_EQ(ego.avatarUrl, std::nullopt);
    // The day is written as noon UTC, so it stays the same calendar day in zones less than twelve
    // hours away.
    EXPECT_EQ(ego.birthDate, QStringLiteral("1990-03-05T12:00:00.000Z"));
    EXPECT_TRUE(ego.showBirthYearInTree);
}

TEST(KinTreeFromUser, StoredTreeKeepsLinksAndRefreshesTheProfile)
{
    const KinTree tree = KinTree::fromUser(userWith(
        R"({"relativesTree":{"egoId":"me","persons":[{"id":"me","firstName":"Старое","fatherId":"p1","visibilityKolen":2,"showBirthYearInTree":false},{"id":"p1"}]},"relatives":[{"relation":"son"}]})"));
    // Just "me" and "p1": the son in the flat list would make three, so that list is ignored once
    // a stored tree is an object.
    EXPECT_EQ(tree.count(), 2);
    const KinPerson ego = tree.ego();
    // The stored first name gives way to the profile's, while links, visibility and the year flag
    // below keep their stored values.
    EXPECT_EQ(ego.firstName, QStringLiteral("Анна"));
    EXPECT_EQ(ego.avatarUrl, QStringLiteral("/me.jpg"));
    EXPECT_EQ(ego.fatherId, QStringLiteral("p1"));
    EXPECT_EQ(ego.visibilityKolen, 2);
    EXPECT_FALSE(ego.showBirthYearInTree);
    // A stored tree that is not an object takes the legacy road.
    EXPECT_EQ(KinTree::fromUser(userWith(R"({"relativesTree":[1],"relatives":[{"relation":"son"}]})")).count(), 2);
}

TEST(KinTreeFromUser, MigratesTheFlatListOnce)
{
    const KinTree tree = KinTree::fromUser(userWith(
        R"({"relatives":[{"relation":"son","firstName":7},"junk",{"relation":"other"},{"relation":"spouse","fullName":"Смирнов (Вася) Сергей Петрович"},{"relation":"sister"}]})",
        KinGender::female));
    // Skipped entries use up no number, so the son is p1, the spouse p2 and the sister p3. No p4
    // follows: here a sister alone brings in no placeholder father.
    EXPECT_EQ(tree.order, (std::vector<QString>{"ego", "p1", "p2", "p3"}));
    const KinPerson* son = tree.get(QStringLiteral("p1"));
    EXPECT_EQ(son->firstName, QStringLiteral("7"));
    EXPECT_EQ(son->gender, KinGender::male);
    EXPECT_EQ(son->motherId, QStringLiteral("ego"));
    // The spouse comes after the son in the list and still becomes his father, so spouses must be
    // linked to children regardless of list order.
    EXPECT_EQ(son->fatherId, QStringLiteral("p2"));
    const KinPerson* spouse = tree.get(QStringLiteral("p2"));
    // Migration leaves the spouse's gender open instead of deriving it from the ego's.
    EXPECT_EQ(spouse->gender, KinGender::unspecified);
    EXPECT_EQ(spouse->lastName, QStringLiteral("Смирнов"));
    EXPECT_EQ(spouse->firstName, QStringLiteral("Сергей"));
    EXPECT_EQ(spouse->middleName, QStringLiteral("Петрович"));
    EXPECT_EQ(spouse->spouseId, QStringLiteral("ego"));
    EXPECT_EQ(tree.ego().spouseId, QStringLiteral("p2"));
}

// Ids follow the list: p1 great-grandmother, p2 grandmother, p3 brother; the placeholder father
// then gets p4. The order of the tree is a different one, with the brother first, then the father,
// then his mother.
TEST(KinTreeFromUser, GrandparentsHangOnAPlaceholderFather)
{
    const KinTree tree = KinTree::fromUser(userWith(
        R"({"relatives":[{"relation":"greatgrandmother"},{"relation":"grandmother","firstName":"Бабушка"},{"relation":"brother"}]})"));
    // The great-grandmother used p1 and is dropped without a grandfather.
    EXPECT_EQ(tree.order, (std::vector<QString>{"ego", "p3", "p4", "p2"}));
    const KinPerson* father = tree.get(QStringLiteral("p4"));
    ASSERT_TRUE(father);
    EXPECT_TRUE(father->placeholder);
    EXPECT_EQ(father->motherId, QStringLiteral("p2"));
    EXPECT_EQ(tree.ego().fatherId, QStringLiteral("p4"));
    // The brother shares the placeholder made for the grandmother, which keeps him a sibling of
    // the ego.
    EXPECT_EQ(tree.get(QStringLiteral("p3"))->fatherId, QStringLiteral("p4"));
}

TEST(KinTreeFromUser, SplitFullName)
{
    using M = KinTree::LegacyMigration;
    struct Case {
        QString text;
        M::Names expected;
    };
    // The parts are last, first and middle name. A bracketed word is dropped, but empty brackets
    // count as a word, and words past the third are joined to it. A no-break space separates
    // words, while U+0085 does not.
    const std::vector<Case> cases = {
        {"", {}},
        {"Иванов", {"Иванов", "", ""}},
        {"Иванов () Иван", {"Иванов", "()", "Иван"}},
        {"Иванов (Ваня) Иван Иванович", {"Иванов", "Иван", "Иванович"}},
        {"А Б В Г Д", {"А", "Б", "В Г Д"}},
        {QStringLiteral("А\u00a0Б\u0085В"), {"А", "Б\u0085В", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::splitFullName(c.text), c.expected) << c.text.toStdString();
}

} // namespace qelt
