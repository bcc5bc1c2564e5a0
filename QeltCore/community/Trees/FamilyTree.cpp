/*
 * Builds persons and relations from the server's JSON and derives the texts and colour of a person
 * card. FamilyTree::fromJSON() walks two arrays and drops each element that its type rejects, so
 * one bad entry does not cost the whole tree. The two lists are not checked against each other: a
 * relation may name a person that is not in the tree.
 */
#include "Trees/FamilyTree.h"

#include "Trees/KinTree.h"

namespace qelt {

namespace {

std::optional<QString> text(const JSONValue& json, QStringView key)
{
    const JSONValue* v = json.find(key);
    return v ? v->stringValue() : std::nullopt;
}

std::optional<DartDateTime> date(const JSONValue& json, QStringView key, const QTimeZone& zone)
{
    const JSONValue* v = json.find(key);
    return v ? DartDateTime::tryParseJSON(*v, zone) : std::nullopt;
}

// A local value is moved by the zone's offset before its year is taken. Midnight of 1 January 2000
// at UTC+3 is 21:00 UTC on 31 December 1999; without the three hours added the year would read
// 1999.
qint64 yearOf(const DartDateTime& value, const QTimeZone& zone)
{
    qint64 micros = value.microsecondsSinceEpoch;
    if (!value.isUtc)
        micros += DartDateTime::offsetMicroseconds(zone, micros);
    return DartDateTime::civilFields(micros).year;
}

} // namespace

std::optional<TreePerson> TreePerson::fromJSON(const JSONValue& json, const QTimeZone& timeZone)
{
    if (!json.object())
        return std::nullopt;
    const auto id = text(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    TreePerson p;
    p.id = *id;
    p.firstName = text(json, u"firstName").value_or(QString());
    p.lastName = text(json, u"lastName").value_or(QString());
    p.middleName = text(json, u"middleName");
    p.maidenName = text(json, u"maidenName");
    // Other words are kept as they come; only a missing or unreadable value becomes "unspecified".
    p.gender = text(json, u"gender").value_or(QStringLiteral("unspecified"));
    p.birthDate = date(json, u"birthDate", timeZone);
    const JSONValue* yearOnly = json.find(u"birthYearOnly");
    p.birthYearOnly = yearOnly && yearOnly->boolValue().value_or(false);
    p.deathDate = date(json, u"deathDate", timeZone);
    p.avatarUrl = text(json, u"avatarUrl");
    p.bio = text(json, u"bio");
    p.userId = text(json, u"userId");
    return p;
}

QString TreePerson::initials() const
{
    return firstCharacterUpper(lastName) + firstCharacterUpper(firstName);
}

std::optional<QString> TreePerson::yearsText(const QTimeZone& timeZone) const
{
    if (!birthDate && !deathDate)
        return std::nullopt;
    // Born 1950 and died 2010 gives "1950–2010", a birth alone "1950" and a death alone "–2010",
    // so the dash marks a death.
    QString out = birthDate ? QString::number(yearOf(*birthDate, timeZone)) : QString();
    if (deathDate)
        out += QChar(0x2013) + QString::number(yearOf(*deathDate, timeZone));
    return out;
}

std::optional<quint32> TreePerson::accentColor() const
{
    // The comparison is exact, case included: "Male" gets no colour, just like "unspecified".
    if (gender == u"male")
        return 0xFF9FC1E8u;
    if (gender == u"female")
        return 0xFFF2B6CEu;
    return std::nullopt;
}

std::optional<TreeRelation> TreeRelation::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    TreeRelation r;
    const std::pair<QStringView, QString*> fields[] = {
        {u"id", &r.id}, {u"type", &r.type}, {u"fromId", &r.fromId}, {u"toId", &r.toId}};
    // All four fields are required, and the first one missing or empty rejects the relation. The
    // type's word is not checked here, so unknown types are kept.
    for (const auto& [key, field] : fields) {
        const auto value = text(json, key);
        if (!value || value->isEmpty())
            return std::nullopt;
        *field = *value;
    }
    return r;
}

FamilyTree FamilyTree::fromJSON(const JSONValue& json, const QTimeZone& timeZone)
{
    FamilyTree tree;
    // A missing or misshapen array leaves its list empty without affecting the other. Persons
    // sharing an id are all kept.
    if (const JSONArray* persons = json[u"persons"].array()) {
        tree.persons.reserve(persons->size());
        for (const JSONValue& p : *persons)
            if (auto person = TreePerson::fromJSON(p, timeZone))
                tree.persons.push_back(std::move(*person));
    }
    if (const JSONArray* relations = json[u"relations"].array()) {
        tree.relations.reserve(relations->size());
        for (const JSONValue& r : *relations)
            if (auto relation = TreeRelation::fromJSON(r))
                tree.relations.push_back(std::move(*relation));
    }
    return tree;
}

} // namespace qelt
