/*
 * Turns a server object into a change request for display, and turns a form draft into the payload
 * of such a request. The request side starts at fromJSON, which makes sure payload and author are
 * objects, so the name texts can look up keys without checking again. The draft side starts blank
 * or from an existing person, is changed through its fields and birth setters, and ends in
 * payload(). An editing id alone decides whether the draft counts as an edit or an addition.
 */
#include "Trees/TreeChangeRequest.h"

#include "Account/User.h"
#include "Dates/DartDateTime.h"
#include "Dates/HumanDate.h"
#include "Trees/TreeText.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

// An absent key and a value for which stringValue() gives none look the same to the callers.
std::optional<QString> text(const JSONValue& json, QStringView key)
{
    const JSONValue* v = json.find(key);
    return v ? v->stringValue() : std::nullopt;
}

QString composed(const JSONValue& object)
{
    return User::composeFullName(text(object, u"lastName"), text(object, u"firstName"), text(object, u"middleName"),
                                 text(object, u"maidenName"));
}

} // namespace

// Only a missing or empty "id" rejects an object; other fields fall back to none or a default, so
// a sparse entry still shows in the list.
std::optional<TreeChangeRequest> TreeChangeRequest::fromJSON(const JSONValue& json, const QTimeZone& timeZone)
{
    if (!json.object())
        return std::nullopt;
    const auto id = text(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    TreeChangeRequest r;
    r.id = *id;
    r.familyId = text(json, u"familyId");
    r.kind = text(json, u"kind").value_or(QString());
    // Anything but an object becomes an empty object, which keeps the rule that payload is an
    // object; author gets the same treatment below.
    r.payload = json[u"payload"].object() ? json[u"payload"] : JSONValue(JSONObject());
    // The default covers only a status without a string; an empty string is kept as it came.
    r.status = text(json, u"status").value_or(QStringLiteral("pending"));
    r.reviewNote = text(json, u"reviewNote");
    r.createdAt = HumanDate::parseServerDate(json.find(u"createdAt"), timeZone);
    r.decidedAt = HumanDate::parseServerDate(json.find(u"decidedAt"), timeZone);
    r.author = json[u"author"].object() ? json[u"author"] : JSONValue(JSONObject());
    if (json[u"family"].object())
        r.familyName = text(json[u"family"], u"name");
    return r;
}

// None, an empty kind and an unknown kind all end at the general label on the last line.
QString TreeChangeRequest::kindLabel(const std::optional<QString>& kind)
{
    if (kind == u"add_person")
        return QStringLiteral("Добавление человека");
    if (kind == u"edit_person")
        return QStringLiteral("Изменение данных");
    if (kind == u"delete_person")
        return QStringLiteral("Удаление человека");
    if (kind == u"add_relation")
        return QStringLiteral("Новая связь");
    if (kind == u"delete_relation")
        return QStringLiteral("Удаление связи");
    if (kind == u"link_user")
        return QStringLiteral("Привязка к пользователю");
    return QStringLiteral("Изменение древа");
}

QString TreeChangeRequest::payloadSummary() const
{
    return kind == u"add_person" || kind == u"edit_person" ? composed(payload) : QString();
}

QString TreeChangeRequest::authorText() const
{
    return QStringLiteral("от ") + composed(author);
}

// The list is built on the first call, so the TreeText strings are read then and not during static
// initialization. The reference stays valid afterwards.
const std::vector<std::pair<QString, QString>>& TreePersonDraft::genderChoices()
{
    static const std::vector<std::pair<QString, QString>> choices = {
        {QStringLiteral("male"), TreeText::male},
        {QStringLiteral("female"), TreeText::female},
        {QStringLiteral("unspecified"), TreeText::unspecified}};
    return choices;
}

// Without a person the result is a blank draft with no editing id, which makes it an addition.
TreePersonDraft TreePersonDraft::editing(const std::optional<TreePerson>& person, const QTimeZone& timeZone)
{
    TreePersonDraft d;
    if (!person)
        return d;
    d.editingId = person->id;
    d.lastName = person->lastName;
    d.firstName = person->firstName;
    d.gender = person->gender;
    d.maidenName = person->maidenName.value_or(QString());
    d.middleName = person->middleName.value_or(QString());
    d.bio = person->bio.value_or(QString());
    d.birthYearOnly = person->birthYearOnly;
    if (person->birthDate) {
        qint64 micros = person->birthDate->microsecondsSinceEpoch;
        // A local date is shifted by its zone offset before the split into fields, otherwise the
        // day could be wrong: midnight of 1 May at UTC+3 is 21:00 of 30 April in UTC. A UTC date
        // keeps its UTC day, in line with the noon UTC that payload() writes.
        if (!person->birthDate->isUtc)
            micros += DartDateTime::offsetMicroseconds(timeZone, micros);
        const auto f = DartDateTime::civilFields(micros);
        d.birth = CalendarMonth::Day::fromYearMonthDay(f.year, f.month, f.day);
    }
    return d;
}

QString TreePersonDraft::title() const
{
    return isEdit() ? TreeText::formalEditTitle : TreeText::formalAddTitle;
}

QString TreePersonDraft::submitTitle() const
{
    return isEdit() ? TreeText::sendEdit : TreeText::sendAdd;
}

// Names are trimmed here as in payload(), so a name of spaces counts as missing and a valid draft
// sends no empty name.
std::optional<QString> TreePersonDraft::lastNameError() const
{
    return trimmed(lastName).isEmpty() ? std::optional(TreeText::required) : std::nullopt;
}

std::optional<QString> TreePersonDraft::firstNameError() const
{
    return trimmed(firstName).isEmpty() ? std::optional(TreeText::required) : std::nullopt;
}

bool TreePersonDraft::isValid() const
{
    return !lastNameError() && !firstNameError();
}

QString TreePersonDraft::birthText() const
{
    if (!birth)
        return TreeText::dash;
    // The year-only case comes before the full date because birth then holds a placeholder month
    // and day. 5 March 1984 gives "05.03.1984", the year alone "1984 (год)".
    if (birthYearOnly)
        return QString::number(birth->year) + QStringLiteral(" (год)");
    return QStringLiteral("%1.%2.%3")
        .arg(birth->day, 2, 10, QLatin1Char('0'))
        .arg(birth->month, 2, 10, QLatin1Char('0'))
        .arg(birth->year);
}

void TreePersonDraft::setBirthDate(const CalendarMonth::Day& day)
{
    birth = day;
    birthYearOnly = false;
}

// 1 July is a placeholder. The flag must be set with it, or birthText() would show that day as a
// real one; setBirthDate() clears the flag for the opposite reason.
void TreePersonDraft::setBirthYear(qint64 year)
{
    birth = CalendarMonth::Day::fromYearMonthDay(year, 7, 1);
    birthYearOnly = true;
}

// Only a starting value for choosing a date: the draft's birth stays unset.
CalendarMonth::Day TreePersonDraft::initialBirthDay() const
{
    return birth.value_or(CalendarMonth::Day{defaultBirthYear, 1, 1});
}

qint64 TreePersonDraft::initialBirthYear() const
{
    return birth ? birth->year : defaultBirthYear;
}

// Does not check isValid(). Blank texts are sent as empty strings, and a maiden name is sent only
// for the female gender, though the draft keeps the typed text if the gender changes.
JSONValue TreePersonDraft::payload() const
{
    std::vector<JSONObject::Member> m{
        {QStringLiteral("firstName"), trimmed(firstName)},
        {QStringLiteral("lastName"), trimmed(lastName)},
        {QStringLiteral("middleName"), trimmed(middleName)},
        {QStringLiteral("maidenName"), gender == u"female" ? trimmed(maidenName) : QString()},
        {QStringLiteral("gender"), gender},
        {QStringLiteral("bio"), trimmed(bio)},
        {QStringLiteral("birthYearOnly"), birthYearOnly},
    };
    // Noon keeps the same calendar day in zones from UTC-12 to just short of UTC+12. Without a
    // birth the key is left out, while birthYearOnly is sent regardless.
    if (birth) {
        // Noon UTC of the day; none when that lies outside a wire date's range.
        if (const auto noon = DartDateTime::utc(birth->year, birth->month, birth->day, 12))
            m.emplace_back(QStringLiteral("birthDate"), noon->toIso8601String(QTimeZone::utc()));
    }
    if (editingId)
        m.emplace_back(QStringLiteral("personId"), *editingId);
    return JSONValue(JSONObject(std::move(m)));
}

} // namespace qelt
