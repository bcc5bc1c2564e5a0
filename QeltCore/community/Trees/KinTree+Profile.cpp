/*
 * Builds a family tree from an account: either the tree saved in the settings, with the ego's data
 * renewed from the profile, or one assembled from a flat list of relatives. The list path runs in
 * two steps: LegacyMigration::fromUser places the people and links parents, children and
 * grandparents, then linkSiblingsAndSpouse adds the links that wait for the finished parents.
 * Between the steps the migration object carries the tree, the sibling ids and the spouse id.
 * People read from the list get their ids from one running counter.
 */
#include "Trees/KinTree.h"

#include "Account/User.h"
#include "Values/Trimming.h"

namespace qelt {

// Overwrites the personal fields, so a missing optional name becomes empty and a missing birth
// date clears the old one. Family links are left alone, which lets refreshEgo use it on a person
// who is already linked.
void KinPerson::takeProfile(const User& user)
{
    lastName = user.lastName;
    firstName = user.firstName;
    middleName = user.middleName.value_or(QString());
    secondName = user.secondName.value_or(QString());
    maidenName = user.maidenName.value_or(QString());
    gender = user.gender;
    // The account keeps a calendar day: noon UTC of it names that day in every zone.
    birthDate = user.birthDate ? user.birthDate->wireString() : std::nullopt;
    birthYearOnly = user.birthYearOnly;
    matchedUserId = user.id;
    avatarUrl = user.avatarUrl;
}

KinTree KinTree::fromUser(const User& user)
{
    if (user.settings) {
        const JSONValue* stored = user.settings->find(u"relativesTree");
        // Only a JSON object is taken as a saved tree; with any other kind of value the list of
        // relatives is used.
        if (stored && stored->object()) {
            KinTree tree = fromJSON(*stored);
            tree.refreshEgo(user);
            return tree;
        }
    }
    LegacyMigration m = LegacyMigration::fromUser(user);
    // Has to follow the migration, since only then are the ego's parents final, a placeholder
    // father included.
    m.linkSiblingsAndSpouse(m.tree);
    // A member of a local object is not moved on return by itself, so std::move spares a copy of
    // the tree.
    return std::move(m.tree);
}

void KinTree::refreshEgo(const User& user)
{
    auto it = byId.find(egoId);
    if (it != byId.end())
        it->takeProfile(user);
}

namespace {

QString entryText(const JSONValue& entry, const char* key)
{
    return kinText(entry.find(QString::fromLatin1(key))).value_or(QString());
}

// Takes the number after the counter without advancing it. That works because it is needed at most
// once, after the last entry was read: with p1 to p3 in use the placeholder is p4.
KinPerson placeholderFather(qint64 counter)
{
    KinPerson p = KinPerson::blank(QStringLiteral("p") + QString::number(counter + 1));
    p.gender = KinGender::male;
    p.placeholder = true;
    return p;
}

} // namespace

KinPerson KinTree::LegacyMigration::person(const JSONValue& entry, const QString& relation, qint64& counter)
{
    KinPerson p;
    p.lastName = trimmed(entryText(entry, "lastName"));
    p.firstName = trimmed(entryText(entry, "firstName"));
    p.middleName = trimmed(entryText(entry, "middleName"));
    // The full name is consulted only when both names are empty, and then its middle name replaces
    // the separate one too.
    if (p.lastName.isEmpty() && p.firstName.isEmpty()) {
        const Names names = splitFullName(entryText(entry, "fullName"));
        p.lastName = names.lastName;
        p.firstName = names.firstName;
        p.middleName = names.middleName;
    }
    // Counting up first makes the first id p1. Entries with an unknown relation do not get here
    // and use no number.
    ++counter;
    p.id = QStringLiteral("p") + QString::number(counter);
    p.secondName = trimmed(entryText(entry, "secondName"));
    p.maidenName = trimmed(entryText(entry, "maidenName"));
    p.gender = KinGender::of(relation);
    p.birthDate = kinText(entry.find(u"birthDate"));
    const JSONValue* yearOnly = entry.find(u"birthYearOnly");
    // Only a JSON true counts; the string "true" or the number 1 leaves the flag off.
    p.birthYearOnly = yearOnly && yearOnly->kind() == JSONValue::Kind::Bool && yearOnly->isTrue();
    p.matchedUserId = kinText(entry.find(u"matchedUserId"));
    return p;
}

namespace {

// The word separators of a full name: the trimming set without U+0085.
bool isNameSeparator(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

} // namespace

// Splits by position: last name, first name, and the remaining words joined as the middle name.
// "Orlova (Belova) Anna Maria Lee" gives "Orlova", "Anna" and "Maria Lee"; a single word is a last
// name only.
KinTree::LegacyMigration::Names KinTree::LegacyMigration::splitFullName(const QString& fullName)
{
    QString text = trimmed(fullName);
    if (text.isEmpty())
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Looks for the first bracketed part with content; "()" and a bracket that is not closed
        // are passed over.
        if (text[i] != u'(' || (i + 1 < text.size() && text[i + 1] == u')'))
            continue;
        const qsizetype close = text.indexOf(u')', i + 1);
        if (close < 0)
            continue;
        // The space keeps the neighbours apart: "Ann(Lee)Bo" turns into "Ann Bo" and not "AnnBo".
        text.replace(i, close - i + 1, QStringLiteral(" "));
        break;
    }
    QStringList words;
    QString word;
    const auto scalars = text.toUcs4();
    for (char32_t c : scalars) {
        if (isNameSeparator(c)) {
            // The check makes a run of separators count as one, with no empty words.
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word += QString::fromUcs4(&c, 1);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    Names names;
    if (words.size() > 0)
        names.lastName = words[0];
    if (words.size() > 1)
        names.firstName = words[1];
    if (words.size() > 2)
        names.middleName = words.mid(2).join(u' ');
    return names;
}

KinTree::LegacyMigration KinTree::LegacyMigration::fromUser(const User& user)
{
    LegacyMigration m;
    const QString ego = QStringLiteral("ego");
    m.tree = KinTree::make({}, ego);
    KinPerson self = KinPerson::blank(ego);
    self.takeProfile(user);
    self.avatarUrl.reset();
    // The ego has to be stored before the loop, because parent entries write their links into its
    // record.
    m.tree.put(self);

    qint64 counter = 0;
    std::optional<KinPerson> lastFather;
    std::optional<KinPerson> lastSpouse;
    std::vector<QString> children;
    std::vector<KinPerson> grandfathers, grandmothers, greatGrandfathers, greatGrandmothers;
    const bool egoFemale = user.gender == KinGender::female;

    const JSONValue* list = user.settings ? user.settings->find(u"relatives") : nullptr;
    const JSONArray* entries = list ? list->array() : nullptr;
    if (entries) {
        // Entries may come in any order, so links that need another entry are collected here and
        // made later. Of several father or mother entries, the last one holds the ego's link.
        for (const JSONValue& entry : *entries) {
            if (!entry.object())
                continue;
            const QString r = entryText(entry, "relation");
            if (r == u"father") {
                KinPerson p = person(entry, r, counter);
                m.tree.put(p);
                m.tree.byId[ego].fatherId = p.id;
                lastFather = p;
            } else if (r == u"mother") {
                KinPerson p = person(entry, r, counter);
                m.tree.put(p);
                m.tree.byId[ego].motherId = p.id;
            } else if (r == u"brother" || r == u"sister" || r == u"stepbrother" || r == u"stepsister") {
                KinPerson p = person(entry, r, counter);
                m.tree.put(p);
                m.siblingIds.push_back(p.id);
            } else if (r == u"son" || r == u"daughter" || r == u"adoptedson" || r == u"adopteddaughter") {
                KinPerson p = person(entry, r, counter);
                if (egoFemale)
                    p.motherId = ego;
                else
                    p.fatherId = ego;
                m.tree.put(p);
                children.push_back(p.id);
            } else if (r == u"spouse") {
                KinPerson p = person(entry, r, counter);
                m.tree.put(p);
                lastSpouse = p;
            } else if (r == u"grandfather") {
                grandfathers.push_back(person(entry, QStringLiteral("father"), counter));
            } else if (r == u"grandmother") {
                grandmothers.push_back(person(entry, QStringLiteral("mother"), counter));
            } else if (r == u"greatgrandfather") {
                greatGrandfathers.push_back(person(entry, QStringLiteral("father"), counter));
            } else if (r == u"greatgrandmother") {
                greatGrandmothers.push_back(person(entry, QStringLiteral("mother"), counter));
            }
        }
    }

    // The spouse takes the parent slot of the children that the ego does not hold. With several
    // spouse entries the last one counts.
    if (lastSpouse) {
        for (const QString& id : children) {
            auto it = m.tree.byId.find(id);
            if (it == m.tree.byId.end())
                continue;
            if (egoFemale)
                it->fatherId = lastSpouse->id;
            else
                it->motherId = lastSpouse->id;
        }
    }

    // Grandparents hang on the ego's father, so one must exist. If a grandmother is the only
    // entry, as p1, a placeholder p2 is stored, the ego's fatherId becomes p2 and p2's motherId
    // becomes p1. Only the first grandfather and the first grandmother are placed.
    if (!grandfathers.empty() || !grandmothers.empty()) {
        const KinPerson father = lastFather ? *lastFather : placeholderFather(counter);
        if (!m.tree.byId.contains(father.id)) {
            m.tree.put(father);
            m.tree.byId[ego].fatherId = father.id;
        }
        if (!grandfathers.empty()) {
            m.tree.put(grandfathers.front());
            m.tree.byId[father.id].fatherId = grandfathers.front().id;
        }
        if (!grandmothers.empty()) {
            m.tree.put(grandmothers.front());
            m.tree.byId[father.id].motherId = grandmothers.front().id;
        }
    }
    // Great-grandparents are placed only above the first grandfather, so without one they stay out
    // of the tree.
    if (!grandfathers.empty()) {
        const QString g = grandfathers.front().id;
        if (!greatGrandfathers.empty()) {
            m.tree.put(greatGrandfathers.front());
            m.tree.byId[g].fatherId = greatGrandfathers.front().id;
        }
        if (!greatGrandmothers.empty()) {
            m.tree.put(greatGrandmothers.front());
            m.tree.byId[g].motherId = greatGrandmothers.front().id;
        }
    }
    m.spouseId = lastSpouse ? std::optional<QString>(lastSpouse->id) : std::nullopt;
    return m;
}

// Gives the siblings the ego's parents and joins ego and spouse in both directions. A parent may
// be listed after a sibling, which is why this waits until the whole list is read.
void KinTree::LegacyMigration::linkSiblingsAndSpouse(KinTree& tree) const
{
    const KinPerson ego = tree.ego();
    for (const QString& id : siblingIds) {
        auto it = tree.byId.find(id);
        if (it == tree.byId.end())
            continue;
        it->fatherId = ego.fatherId;
        it->motherId = ego.motherId;
    }
    // Without the contains check, operator[] would add an empty record for a spouse id the tree
    // does not hold.
    if (spouseId && tree.byId.contains(*spouseId)) {
        tree.byId[tree.egoId].spouseId = spouseId;
        tree.byId[*spouseId].spouseId = tree.egoId;
    }
}

} // namespace qelt
