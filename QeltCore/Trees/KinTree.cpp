/*
 * Holds the family tree as a value: byId maps ids to persons, and order keeps the sequence in
 * which ids were first put. Reading JSON goes through kinText, kinNumber and kinFlag, which turn
 * values of the wrong kind into a text, an absence or false instead of failing, and KinTree::make
 * then puts the persons one by one and adds the ego if it is absent. Lookups use the hash, while
 * lists walk order so that their results are stable. Couple queries build a KinIndex for the call
 * and map its indices back to ids through order.
 */
#include "Trees/KinTree.h"

#include "Trees/KinIndex.h"

#include "Account/User.h"
#include "Dates/DartDateTime.h"
#include "Values/Trimming.h"

#include <QtCore/QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace qelt {

// Compares whole relation words with exact case. The spouse relation is in neither list, so it
// gives unspecified like an unknown word.
QString KinGender::of(QStringView relation)
{
    static const QStringView males[] = {u"father", u"adoptedfather", u"brother", u"stepbrother", u"son", u"adoptedson"};
    static const QStringView females[] = {u"mother", u"adoptedmother", u"sister", u"stepsister", u"daughter",
                                          u"adopteddaughter"};
    for (QStringView m : males)
        if (relation == m)
            return male;
    for (QStringView f : females)
        if (relation == f)
            return female;
    return unspecified;
}

QString KinGender::opposite(QStringView gender)
{
    if (gender == male)
        return female;
    if (gender == female)
        return male;
    return unspecified;
}

// These words are matched by KinGender::of and searched by fromRawValue, so a changed spelling
// here must change there too, or gender() falls back to unspecified.
QString rawValue(KinRelation relation)
{
    switch (relation) {
    case KinRelation::father: return QStringLiteral("father");
    case KinRelation::adoptedfather: return QStringLiteral("adoptedfather");
    case KinRelation::mother: return QStringLiteral("mother");
    case KinRelation::adoptedmother: return QStringLiteral("adoptedmother");
    case KinRelation::brother: return QStringLiteral("brother");
    case KinRelation::stepbrother: return QStringLiteral("stepbrother");
    case KinRelation::sister: return QStringLiteral("sister");
    case KinRelation::stepsister: return QStringLiteral("stepsister");
    case KinRelation::son: return QStringLiteral("son");
    case KinRelation::adoptedson: return QStringLiteral("adoptedson");
    case KinRelation::daughter: return QStringLiteral("daughter");
    case KinRelation::adopteddaughter: return QStringLiteral("adopteddaughter");
    case KinRelation::spouse: return QStringLiteral("spouse");
    }
    return {};
}

QString label(KinRelation relation)
{
    switch (relation) {
    case KinRelation::father: return QStringLiteral("Отец");
    case KinRelation::adoptedfather: return QStringLiteral("Приёмный отец");
    case KinRelation::mother: return QStringLiteral("Мать");
    case KinRelation::adoptedmother: return QStringLiteral("Приёмная мать");
    case KinRelation::brother: return QStringLiteral("Брат");
    case KinRelation::stepbrother: return QStringLiteral("Сводный брат");
    case KinRelation::sister: return QStringLiteral("Сестра");
    case KinRelation::stepsister: return QStringLiteral("Сводная сестра");
    case KinRelation::son: return QStringLiteral("Сын");
    case KinRelation::adoptedson: return QStringLiteral("Приёмный сын");
    case KinRelation::daughter: return QStringLiteral("Дочь");
    case KinRelation::adopteddaughter: return QStringLiteral("Приёмная дочь");
    case KinRelation::spouse: return QStringLiteral("Супруг(а)");
    }
    return {};
}

QString gender(KinRelation relation)
{
    return KinGender::of(rawValue(relation));
}

// Tries the raw word of the listed relations in turn; the match is exact, so "Father" gives no
// relation.
std::optional<KinRelation> KinRelations::fromRawValue(QStringView raw)
{
    for (KinRelation r : allCases)
        if (raw == rawValue(r))
            return r;
    return std::nullopt;
}

// Reads a JSON value as text. An absent value and a JSON null both give nullopt, while an empty
// string gives an empty text, so callers can tell "not set" from "set to nothing". Arrays and
// objects shrink to "[]" and "{}" and lose their content.
std::optional<QString> kinText(const JSONValue* value)
{
    if (!value || value->isNull())
        return std::nullopt;
    switch (value->kind()) {
    case JSONValue::Kind::String:
        // Empty texts and the gender words come up in every person: no new text for them.
        if (const auto utf8 = value->documentUTF8()) {
            if (utf8->empty())
                return QString();
            if (*utf8 == "male")
                return KinGender::male;
            if (*utf8 == "female")
                return KinGender::female;
            if (*utf8 == "unspecified")
                return KinGender::unspecified;
        }
        return value->stringValue();
    case JSONValue::Kind::Array: return QStringLiteral("[]");
    case JSONValue::Kind::Object: return QStringLiteral("{}");
    default: return value->stringValue();
    }
}

// Cuts at a grapheme boundary, so a letter with a combining mark or a surrogate pair stays whole.
// The result can be longer than one character, as upper-casing may expand it: "ß" becomes "SS".
QString firstCharacterUpper(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // The finder returns -1 when it has no boundary to give; one code unit is then taken.
    return text.left(end > 0 ? end : 1).toUpper();
}

// ---- Person ----

KinPerson KinPerson::blank(const QString& id)
{
    KinPerson p;
    p.id = id;
    return p;
}

namespace {

// Last name A with maiden name B gives "A (B)"; when just one of them is filled, it stands alone
// without brackets. Both are trimmed first, so a name of spaces counts as empty.
QString surnamePart(const KinPerson& p)
{
    const QString last = trimmed(p.lastName);
    const QString maiden = trimmed(p.maidenName);
    if (!last.isEmpty() && !maiden.isEmpty())
        return last + QStringLiteral(" (") + maiden + QLatin1Char(')');
    return last.isEmpty() ? maiden : last;
}

} // namespace

QString KinPerson::fio() const
{
    return User::composeFullName(lastName, firstName, middleName, maidenName);
}

QString KinPerson::shortName() const
{
    return firstName.isEmpty() ? lastName : firstName;
}

// Gives up to three lines: first name, middle name, surname. Blank parts are dropped rather than
// kept as empty lines, so the front line is the most personal name there is; the card uses just
// that one at low detail. The list is empty for a nameless person.
QStringList KinPerson::treeNameLines() const
{
    QStringList lines;
    for (const QString& part : {trimmed(firstName), trimmed(middleName), surnamePart(*this)})
        if (!part.isEmpty())
            lines.append(part);
    return lines;
}

QString KinPerson::initial() const
{
    if (!firstName.isEmpty())
        return firstCharacterUpper(firstName);
    if (!lastName.isEmpty())
        return firstCharacterUpper(lastName);
    return QStringLiteral("?");
}

// Gives nullopt both for a missing date and for one that cannot be parsed.
std::optional<qint64> KinPerson::birthYear(const QTimeZone& timeZone) const
{
    if (!birthDate)
        return std::nullopt;
    const auto parsed = DartDateTime::tryParse(*birthDate, timeZone);
    if (!parsed)
        return std::nullopt;
    qint64 micros = parsed->microsecondsSinceEpoch;
    // A date without a UTC mark was parsed in the given zone, so the zone's offset is added back
    // before the year is read. Midnight on 1 January 1980 at UTC+3 is 21:00 on 31 December 1979 in
    // UTC; without this step the year would be 1979.
    if (!parsed->isUtc)
        micros += DartDateTime::offsetMicroseconds(timeZone, micros);
    return DartDateTime::civilFields(micros).year;
}

namespace {

// Integers pass unchanged and doubles lose their fraction towards zero, 2.9 to 2 and -2.9 to -2.
// Other kinds, such as a string of digits, count as absent.
std::optional<qint64> kinNumber(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    if (value->kind() == JSONValue::Kind::Int)
        return value->intValue();
    if (value->kind() == JSONValue::Kind::Double) {
        // The bounds below are -2^63 and 2^63. The lower one fits in 64 bits and is allowed; the
        // upper one does not, hence the >= in that test.
        const double d = *value->doubleValue();
        // Outside the 64-bit range the truncation has no value: read as absent.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

// Nothing but a JSON true counts: the number 1, the text "true" and an absent value all give
// false.
bool kinFlag(const JSONValue* value)
{
    return value && value->kind() == JSONValue::Kind::Bool && value->isTrue();
}

} // namespace

// Names, gender and flags are written even when empty or false, but an optional that is not set is
// left out instead of written as null. fromJSON leaves such a field unset, so the difference
// between unset and empty survives a round trip.
JSONValue KinPerson::json() const
{
    std::vector<JSONObject::Member> m;
    // Twelve fixed members and up to eight optional ones.
    m.reserve(20);
    m.emplace_back(QStringLiteral("id"), id);
    m.emplace_back(QStringLiteral("lastName"), lastName);
    m.emplace_back(QStringLiteral("firstName"), firstName);
    m.emplace_back(QStringLiteral("middleName"), middleName);
    m.emplace_back(QStringLiteral("secondName"), secondName);
    m.emplace_back(QStringLiteral("maidenName"), maidenName);
    m.emplace_back(QStringLiteral("gender"), gender);
    m.emplace_back(QStringLiteral("birthYearOnly"), birthYearOnly);
    m.emplace_back(QStringLiteral("fatherAdopted"), fatherAdopted);
    m.emplace_back(QStringLiteral("motherAdopted"), motherAdopted);
    m.emplace_back(QStringLiteral("placeholder"), placeholder);
    m.emplace_back(QStringLiteral("showBirthYearInTree"), showBirthYearInTree);
    auto text = [&](const char* key, const std::optional<QString>& v) {
        if (v)
            m.emplace_back(QString::fromLatin1(key), *v);
    };
    text("birthDate", birthDate);
    text("matchedUserId", matchedUserId);
    text("avatarUrl", avatarUrl);
    text("createdByUserId", createdByUserId);
    if (visibilityKolen)
        m.emplace_back(QStringLiteral("visibilityKolen"), *visibilityKolen);
    text("fatherId", fatherId);
    text("motherId", motherId);
    text("spouseId", spouseId);
    return JSONValue(JSONObject(std::move(m)));
}

// Accepts any JSON value. One that is not an object gives a blank person with the id "null", and
// an object without an id gets that same id. Unknown keys are ignored.
KinPerson KinPerson::fromJSON(const JSONValue& json)
{
    KinPerson p;
    const JSONObject* object = json.object();
    if (!object)
        return KinPerson::blank(QStringLiteral("null"));
    // One pass over the members: an object holds each key once.
    p.id = QStringLiteral("null");
    for (const auto& [key, value] : *object) {
        const JSONValue* v = &value;
        // The key's length picks a few candidates, which saves comparing it with all the names. A
        // new key must go under the case of its exact length, or it will not be read.
        switch (key.size()) {
        case 2:
            if (key == u"id")
                p.id = kinText(v).value_or(QStringLiteral("null"));
            break;
        case 6:
            if (key == u"gender")
                p.gender = kinText(v).value_or(KinGender::unspecified);
            break;
        case 8:
            // A null name becomes an empty text, but null ids and dates stay nullopt, because
            // other code tests whether they are set.
            if (key == u"lastName")
                p.lastName = kinText(v).value_or(QString());
            else if (key == u"fatherId")
                p.fatherId = kinText(v);
            else if (key == u"motherId")
                p.motherId = kinText(v);
            else if (key == u"spouseId")
                p.spouseId = kinText(v);
            break;
        case 9:
            if (key == u"firstName")
                p.firstName = kinText(v).value_or(QString());
            else if (key == u"birthDate")
                p.birthDate = kinText(v);
            else if (key == u"avatarUrl")
                p.avatarUrl = kinText(v);
            break;
        case 10:
            if (key == u"middleName")
                p.middleName = kinText(v).value_or(QString());
            else if (key == u"secondName")
                p.secondName = kinText(v).value_or(QString());
            else if (key == u"maidenName")
                p.maidenName = kinText(v).value_or(QString());
            break;
        case 11:
            if (key == u"placeholder")
                p.placeholder = kinFlag(v);
            break;
        case 13:
            if (key == u"birthYearOnly")
                p.birthYearOnly = kinFlag(v);
            else if (key == u"matchedUserId")
                p.matchedUserId = kinText(v);
            else if (key == u"fatherAdopted")
                p.fatherAdopted = kinFlag(v);
            else if (key == u"motherAdopted")
                p.motherAdopted = kinFlag(v);
            break;
        case 15:
            if (key == u"createdByUserId")
                p.createdByUserId = kinText(v);
            else if (key == u"visibilityKolen")
                p.visibilityKolen = kinNumber(v);
            break;
        case 19:
            // Unlike the other flags, this one leans to true: when the key is present, nothing but
            // a JSON false switches it off, so null or 0 leaves the year shown.
            if (key == u"showBirthYearInTree")
                p.showBirthYearInTree = !(v->kind() == JSONValue::Kind::Bool) || v->isTrue();
            break;
        default: break;
        }
    }
    return p;
}

// ---- Tree ----

KinTree KinTree::make(const std::vector<KinPerson>& persons, const QString& egoId)
{
    // The explicit copy selects the overload that takes an rvalue; passing persons itself would
    // call this function again without end.
    return make(std::vector<KinPerson>(persons), egoId);
}

// Persons sharing an id collapse into one record: the last one's data, at the first one's place in
// the order. The ego is present in the result in any case, as a blank record at the end if the
// list lacked it.
KinTree KinTree::make(std::vector<KinPerson>&& persons, const QString& egoId)
{
    KinTree tree;
    tree.egoId = egoId;
    // The extra place is for an ego that may have to be added.
    tree.order.reserve(persons.size() + 1);
    tree.byId.reserve(qsizetype(persons.size()) + 1);
    for (KinPerson& p : persons)
        tree.put(std::move(p));
    if (!tree.byId.contains(egoId))
        tree.put(KinPerson::blank(egoId));
    return tree;
}

// The ego's record can be taken out later by removeRecord; a blank person with the same id then
// stands in, and the tree itself is not changed.
KinPerson KinTree::ego() const
{
    const auto it = byId.constFind(egoId);
    return it == byId.cend() ? KinPerson::blank(egoId) : *it;
}

std::vector<KinPerson> KinTree::all() const
{
    std::vector<KinPerson> out;
    out.reserve(order.size());
    for (const QString& id : order) {
        const auto it = byId.constFind(id);
        if (it != byId.cend())
            out.push_back(*it);
    }
    return out;
}

// The pointer leads into the hash, so it must not be kept across put or removeRecord, which may
// move or drop the record.
const KinPerson* KinTree::get(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    const auto it = byId.constFind(*id);
    return it == byId.cend() ? nullptr : &*it;
}

bool KinTree::contains(const std::optional<QString>& id) const
{
    return id && byId.contains(*id);
}

std::vector<KinPerson> KinTree::childrenOf(const QString& id) const
{
    std::vector<KinPerson> out;
    for (const QString& pid : order) {
        const auto it = byId.constFind(pid);
        if (it == byId.cend())
            continue;
        // An unset parent id equals no id, so persons without parents do not match. The adoption
        // flags are not consulted, and a person naming this id as both parents is listed once.
        if (it->fatherId == id || it->motherId == id)
            out.push_back(*it);
    }
    return out;
}

// One shared parent is enough, so half-siblings are included. An id without a record gives an
// empty list.
std::vector<KinPerson> KinTree::siblingsOf(const QString& id) const
{
    std::vector<KinPerson> out;
    const KinPerson* self = get(id);
    if (!self)
        return out;
    for (const QString& pid : order) {
        const auto it = byId.constFind(pid);
        if (it == byId.cend() || it->id == self->id)
            continue;
        // Both sides must be set before they are compared: two unset optionals are equal, and
        // without the test all persons lacking a father would become siblings.
        const bool sameFather = it->fatherId && self->fatherId && *it->fatherId == *self->fatherId;
        const bool sameMother = it->motherId && self->motherId && *it->motherId == *self->motherId;
        if (sameFather || sameMother)
            out.push_back(*it);
    }
    return out;
}

std::vector<KinCouple> KinTree::couples() const
{
    const KinIndex index(*this);
    std::vector<KinCouple> out;
    // The index numbers members by their place in order, so order turns its results back into ids.
    for (const auto& [a, b] : index.couples())
        out.push_back({order[size_t(a)], order[size_t(b)]});
    return out;
}

QSet<QString> KinTree::hiddenCoParents() const
{
    const KinIndex index(*this);
    // The couples are passed in because their members are never hidden; both results must come
    // from the same index for the numbers to agree.
    const std::vector<char> hidden = index.hiddenCoParents(index.couples());
    QSet<QString> out;
    for (int i = 0; i < index.size(); ++i)
        if (hidden[size_t(i)])
            out.insert(order[size_t(i)]);
    return out;
}

void KinTree::put(const KinPerson& person)
{
    put(KinPerson(person));
}

// Adds or replaces a person and keeps order and byId in step. A replaced person keeps its old
// place in the order.
void KinTree::put(KinPerson&& person)
{
    // One hash lookup: a new key grows the table.
    const qsizetype before = byId.size();
    // The lookup inserts an empty record when the id is new, and the grown size then tells a new
    // id from a known one, so order gets no duplicate.
    KinPerson& slot = byId[person.id];
    if (byId.size() != before)
        order.push_back(person.id);
    // The move comes last: person.id is still needed for the order above, and would be unreliable
    // once moved from.
    slot = std::move(person);
}

// Removes the record and its place in the order, but leaves the ids by which others name this
// person. KinIndex resolves such leftover links to -1, and get returns nullptr for them.
void KinTree::removeRecord(const QString& id)
{
    if (!byId.remove(id))
        return;
    std::erase(order, id);
}

// Writes persons in order, so that reading them back restores the same sequence.
JSONValue KinTree::json() const
{
    JSONArray persons;
    persons.reserve(order.size());
    for (const QString& id : order) {
        const auto it = byId.constFind(id);
        if (it != byId.cend())
            persons.push_back(it->json());
    }
    return JSONValue(JSONObject{{QStringLiteral("egoId"), egoId}, {QStringLiteral("persons"), JSONValue(std::move(persons))}});
}

// List elements that are not objects are skipped. Without a list of persons the result holds just
// a blank ego, whose id is "ego" when none is given.
KinTree KinTree::fromJSON(const JSONValue& json)
{
    std::vector<KinPerson> persons;
    if (const JSONArray* list = json[u"persons"].array()) {
        persons.reserve(list->size());
        for (const JSONValue& element : *list)
            if (element.object())
                persons.push_back(KinPerson::fromJSON(element));
    }
    const QString ego = kinText(json.find(u"egoId")).value_or(QStringLiteral("ego"));
    return make(std::move(persons), ego);
}

} // namespace qelt
