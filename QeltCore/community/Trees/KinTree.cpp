/*
 * Builds, queries and serialises a kin tree whose records sit in the hash byId while the vector
 * `order` keeps their sequence. put() and removeRecord() change the two together; the queries walk
 * `order` and look each id up in byId. Reading runs from KinTree::fromJSON() through readPerson()
 * and kinText() into put(), and json() writes the records back in the same sequence. Relatives are
 * linked by id text alone, so a link may name a person who has no record.
 */
#include "Trees/KinTree.h"

#include "Trees/KinIndex.h"

#include "Account/User.h"
#include "Dates/DartDateTime.h"
#include "Values/JSONStream.h"
#include "Values/Trimming.h"

#include <QtCore/QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace qelt {

QString KinGender::of(QStringView relation)
{
    // Adoptive and step relations count like the plain ones. "spouse" is in neither list and ends
    // as unspecified.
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

QString rawValue(KinRelation relation)
{
    // With no default case, a compiler can warn when a new relation lacks its text. fromRawValue()
    // and KinGender::of() both depend on these exact words.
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
    // Goes by the text form, so the male and female lists are kept in one place: stepsister
    // becomes "stepsister", then female.
    return KinGender::of(rawValue(relation));
}

std::optional<KinRelation> KinRelations::fromRawValue(QStringView raw)
{
    // Inverts rawValue() by trying each relation, so no second table has to be kept in step. The
    // match is exact: "son" is found, "Son" is not. A relation left out of allCases could not be
    // read back.
    for (KinRelation r : allCases)
        if (raw == rawValue(r))
            return r;
    return std::nullopt;
}

namespace {

// kinText with the document's texts cut from `texts` when given.
std::optional<QString> kinText(const JSONValue* value, JSONStreamTexts* texts)
{
    if (!value || value->isNull())
        return std::nullopt;
    switch (value->kind()) {
    case JSONValue::Kind::String:
        // Empty texts and the gender words come up in every person: no new text for them.
        if (const auto utf8 = value->documentUTF8()) {
            // A filled optional holding an empty text, so an empty "fatherId" stays distinct from
            // an absent one.
            if (utf8->empty())
                return QString();
            if (*utf8 == "male")
                return KinGender::male;
            if (*utf8 == "female")
                return KinGender::female;
            if (*utf8 == "unspecified")
                return KinGender::unspecified;
        }
        return texts ? texts->string(*value) : value->stringValue();
    case JSONValue::Kind::Array: return QStringLiteral("[]");
    case JSONValue::Kind::Object: return QStringLiteral("{}");
    default: return value->stringValue();
    }
}

} // namespace

std::optional<QString> kinText(const JSONValue* value)
{
    return kinText(value, nullptr);
}

QString firstCharacterUpper(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Steps by grapheme, not by UTF-16 unit, so a surrogate pair or a letter with a combining
    // accent is not cut apart.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // toNextBoundary() gives -1 when there is no further boundary; one unit is taken then.
    // Upper-casing can lengthen the text, as "ß" becomes "SS".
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

QString surnamePart(const KinPerson& p)
{
    // Trimmed first, so a name of blanks counts as missing. "Ivanova" with maiden name "Petrova"
    // gives "Ivanova (Petrova)"; if only one is filled, it stands alone without brackets.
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

std::optional<qint64> KinPerson::birthYear(const QTimeZone& timeZone) const
{
    if (!birthDate)
        return std::nullopt;
    const auto parsed = DartDateTime::tryParse(*birthDate, timeZone);
    if (!parsed)
        return std::nullopt;
    qint64 micros = parsed->microsecondsSinceEpoch;
    // A UTC time keeps its UTC year. Any other is shifted by the zone's offset at that moment, so
    // the fields come out local: 1999-12-31 21:00 UTC at +3 hours becomes 2000-01-01 00:00, year
    // 2000.
    if (!parsed->isUtc)
        micros += DartDateTime::offsetMicroseconds(timeZone, micros);
    return DartDateTime::civilFields(micros).year;
}

namespace {

// Takes integers as they are and cuts fractions toward zero: 3.9 gives 3, -3.9 gives -3. Numbers
// inside strings, booleans and null count as absent.
std::optional<qint64> kinNumber(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    if (value->kind() == JSONValue::Kind::Int)
        return value->intValue();
    if (value->kind() == JSONValue::Kind::Double) {
        // The bounds differ because -2^63 fits in qint64 and 2^63 does not. The check must precede
        // the cast, since casting NaN or an out-of-range double is undefined behaviour.
        const double d = *value->doubleValue();
        // Outside the 64-bit range the truncation has no value: read as absent.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

bool kinFlag(const JSONValue* value)
{
    // Only a real boolean true counts; the number 1 or the text "true" reads as false.
    return value && value->kind() == JSONValue::Kind::Bool && value->isTrue();
}

} // namespace

JSONValue KinPerson::json() const
{
    std::vector<JSONObject::Member> m;
    // Twelve members are written for each person and up to eight optional ones follow, so the
    // vector does not regrow.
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
    // An absent value leaves its key out, while a present but empty text is written. readPerson()
    // leaves a missing key as none, so the difference survives a save.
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

namespace {

// personKey() casts an index of personKeys straight to this enum, so both must keep the same
// order: index 8 is "id" there and PersonKey::id here. `other` must stay last, past the indices of
// the real keys. A new key also needs its case in readPerson().
enum class PersonKey {
    avatarUrl,
    birthDate,
    birthYearOnly,
    createdByUserId,
    fatherAdopted,
    fatherId,
    firstName,
    gender,
    id,
    lastName,
    maidenName,
    matchedUserId,
    middleName,
    motherAdopted,
    motherId,
    placeholder,
    secondName,
    showBirthYearInTree,
    spouseId,
    visibilityKolen,
    other,
};
constexpr std::array<std::u16string_view, 20> personKeys = {
    u"avatarUrl",     u"birthDate",     u"birthYearOnly", u"createdByUserId",     u"fatherAdopted",
    u"fatherId",      u"firstName",     u"gender",        u"id",                  u"lastName",
    u"maidenName",    u"matchedUserId", u"middleName",    u"motherAdopted",       u"motherId",
    u"placeholder",   u"secondName",    u"showBirthYearInTree", u"spouseId",      u"visibilityKolen",
};

PersonKey personKey(QStringView name)
{
    const std::u16string_view text(reinterpret_cast<const char16_t*>(name.data()), std::size_t(name.size()));
    for (std::size_t k = 0; k < personKeys.size(); ++k)
        if (personKeys[k] == text)
            return PersonKey(k);
    return PersonKey::other;
}

// The keys of one read's records by where their texts lie. The parser keeps one text per
// key name, so after the first record a key is told by its pointer, whatever place it
// holds in its object; a text met for the first time (or pushed out of its slot) is
// compared. Keys live as long as the document read, so within one read a pointer names
// one text.
struct PersonKeyPlaces {
    struct Seen {
        const QChar* text = nullptr;
        // No text has size -1, so an unused slot cannot match.
        qsizetype size = -1;
        PersonKey key = PersonKey::other;
    };
    // Two keys that land in one slot push each other out. That costs another personKey() scan but
    // gives no wrong key, because at() checks both pointer and size.
    std::array<Seen, 64> seen;

    // The shift by 58 keeps the top six of 64 bits, a number from 0 to 63, so the index stays
    // inside `seen`. Resizing the array means changing the shift too.
    PersonKey at(const QString& name)
    {
        // The pointer spread over the 64 slots: texts of a pool lie a few bytes apart.
        Seen& s = seen[(quint64(quintptr(name.constData())) * 0x9E3779B97F4A7C15ull) >> 58];
        if (s.text != name.constData() || s.size != name.size())
            s = {name.constData(), name.size(), personKey(name)};
        return s.key;
    }
};

// One person object read into `p` (a default record); `texts`, when given, holds the texts.
void readPerson(const JSONObject& object, JSONStreamTexts* texts, PersonKeyPlaces* places, KinPerson& p)
{
    // Set before the loop so that an object without an "id" key still gets an id. Such persons
    // share the key "null" in a tree, so put() keeps just the last of them.
    p.id = QStringLiteral("null");
    for (const auto& [name, value] : object) {
        const JSONValue* v = &value;
        switch (places ? places->at(name) : personKey(name)) {
        case PersonKey::id: p.id = kinText(v, texts).value_or(QStringLiteral("null")); break;
        case PersonKey::gender: p.gender = kinText(v, texts).value_or(KinGender::unspecified); break;
        case PersonKey::lastName: p.lastName = kinText(v, texts).value_or(QString()); break;
        case PersonKey::fatherId: p.fatherId = kinText(v, texts); break;
        case PersonKey::motherId: p.motherId = kinText(v, texts); break;
        case PersonKey::spouseId: p.spouseId = kinText(v, texts); break;
        case PersonKey::firstName: p.firstName = kinText(v, texts).value_or(QString()); break;
        case PersonKey::birthDate: p.birthDate = kinText(v, texts); break;
        case PersonKey::avatarUrl: p.avatarUrl = kinText(v, texts); break;
        case PersonKey::middleName: p.middleName = kinText(v, texts).value_or(QString()); break;
        case PersonKey::secondName: p.secondName = kinText(v, texts).value_or(QString()); break;
        case PersonKey::maidenName: p.maidenName = kinText(v, texts).value_or(QString()); break;
        case PersonKey::placeholder: p.placeholder = kinFlag(v); break;
        case PersonKey::birthYearOnly: p.birthYearOnly = kinFlag(v); break;
        case PersonKey::matchedUserId: p.matchedUserId = kinText(v, texts); break;
        case PersonKey::fatherAdopted: p.fatherAdopted = kinFlag(v); break;
        case PersonKey::motherAdopted: p.motherAdopted = kinFlag(v); break;
        case PersonKey::createdByUserId: p.createdByUserId = kinText(v, texts); break;
        case PersonKey::visibilityKolen: p.visibilityKolen = kinNumber(v); break;
        // The default is the reverse of kinFlag(): only a real false hides the year, while null, a
        // number or a text leaves it shown.
        case PersonKey::showBirthYearInTree: p.showBirthYearInTree = !(v->kind() == JSONValue::Kind::Bool) || v->isTrue(); break;
        case PersonKey::other: break;
        }
    }
}

} // namespace

KinPerson KinPerson::fromJSON(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        return KinPerson::blank(QStringLiteral("null"));
    KinPerson p;
    readPerson(*object, nullptr, nullptr, p);
    return p;
}

// ---- Tree ----

KinTree KinTree::make(const std::vector<KinPerson>& persons, const QString& egoId)
{
    return make(std::vector<KinPerson>(persons), egoId);
}

KinTree KinTree::make(std::vector<KinPerson>&& persons, const QString& egoId)
{
    KinTree tree;
    tree.egoId = egoId;
    tree.order.reserve(persons.size() + 1);
    tree.byId.reserve(qsizetype(persons.size()) + 1);
    for (KinPerson& p : persons)
        tree.put(std::move(p));
    // Must follow the loop: checked earlier, a blank ego would take the front place even when the
    // list holds the real one.
    if (!tree.byId.contains(egoId))
        tree.put(KinPerson::blank(egoId));
    return tree;
}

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

// The pointer leads into byId and lasts only until the hash changes: put() or removeRecord() can
// move, overwrite or destroy the record. Copy what is needed before editing the tree.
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
        // An empty optional never equals an id, so persons without parents do not match. One who
        // names `id` as both father and mother is added once.
        if (it->fatherId == id || it->motherId == id)
            out.push_back(*it);
    }
    return out;
}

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
        // Both sides must name the parent, since two empty optionals compare equal and would make
        // siblings of all fatherless persons. One shared parent is enough: father F with mothers M
        // and N still matches.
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
    // The index speaks in positions in `order`, so the pair (0, 2) becomes the ids order[0] and
    // order[2].
    for (const auto& [a, b] : index.couples())
        out.push_back({order[size_t(a)], order[size_t(b)]});
    return out;
}

QSet<QString> KinTree::hiddenCoParents() const
{
    const KinIndex index(*this);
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

void KinTree::put(KinPerson&& person)
{
    // One hash lookup: a new key grows the table; the record moves in once.
    const qsizetype before = byId.size();
    // The key is copied from person.id before the record moves in, so the move cannot empty it.
    // For a known id emplace() replaces the record, the size stays the same and `order` keeps the
    // old place.
    const auto it = byId.emplace(person.id, std::move(person));
    if (byId.size() != before)
        order.push_back(it.key());
}

void KinTree::removeRecord(const QString& id)
{
    // An unknown id changes nothing. Only the record and its place go; the fatherId, motherId and
    // spouseId of others may still name the id.
    if (!byId.remove(id))
        return;
    std::erase(order, id);
}

JSONValue KinTree::json() const
{
    JSONArray persons;
    persons.reserve(order.size());
    // QHash iterates in no fixed order, so the sequence is taken from `order`; fromJSON() rebuilds
    // it from the array.
    for (const QString& id : order) {
        const auto it = byId.constFind(id);
        if (it != byId.cend())
            persons.push_back(it->json());
    }
    return JSONValue(JSONObject{{QStringLiteral("egoId"), egoId}, {QStringLiteral("persons"), JSONValue(std::move(persons))}});
}

KinTree KinTree::fromJSON(const JSONValue& json)
{
    // As make() over the persons read, each put as it is read; the tree's texts share
    // buffers, as its records are kept together.
    KinTree tree;
    // Read by kinText() like the persons' own ids, so a numeric 7 in both places becomes "7" and
    // still matches.
    tree.egoId = kinText(json.find(u"egoId")).value_or(QStringLiteral("ego"));
    if (const JSONArray* list = json[u"persons"].array()) {
        tree.order.reserve(list->size() + 1);
        tree.byId.reserve(qsizetype(list->size()) + 1);
        // Both helpers serve the whole list and end with this call. `places` must not outlive the
        // document, as another one's keys could lie at the same addresses.
        JSONStreamTexts texts;
        PersonKeyPlaces places;
        for (const JSONValue& element : *list)
            if (const JSONObject* object = element.object()) {
                KinPerson p;
                readPerson(*object, &texts, &places, p);
                tree.put(std::move(p));
            }
    }
    // As in make(), checked only once all the persons are in. Without a "persons" list the blank
    // ego is the whole tree.
    if (!tree.byId.contains(tree.egoId))
        tree.put(KinPerson::blank(tree.egoId));
    return tree;
}

} // namespace qelt
