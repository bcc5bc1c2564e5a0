/*
 * Fills a draft from an empty add or from a stored person, applies the sheet's changes to it, and
 * turns it into a new person or an edit. make() sets the starting values and selectRelation(),
 * setBirthDate(), setBirthYear() and pick() change them. canSubmit(), birthLabel() and
 * searchQuery() are worked out from the current fields at each call. makeData() and makeEdit()
 * read the same fields, so both trim names and drop a maiden name in the same way.
 */
#include "Trees/KinPersonDraft.h"

#include "Dates/DartDateTime.h"
#include "Trees/TreeText.h"
#include "Values/Trimming.h"

namespace qelt {

const std::array<std::optional<qint64>, 8>& KinPersonDraft::visibilityChoices()
{
    static const std::array<std::optional<qint64>, 8> choices = {std::nullopt, 0, 1, 2, 3, 4, 5, 99};
    return choices;
}

QString KinPersonDraft::defaultGender(KinRelation relation, const std::optional<QString>& anchorGender)
{
    // A spouse's gender is derived from the anchor's, with a missing anchor gender read as
    // unspecified; other relations carry their own gender and ignore the anchor.
    if (relation == KinRelation::spouse)
        return KinGender::opposite(anchorGender.value_or(KinGender::unspecified));
    return qelt::gender(relation);
}

KinPersonDraft KinPersonDraft::make(Mode mode, const QTimeZone& timeZone)
{
    KinPersonDraft d;
    d.mode = mode;
    if (const Add* add = std::get_if<Add>(&mode)) {
        // front() must not be called on an empty list, so an add with no allowed relations starts
        // as a spouse.
        d.relation = add->allowed.empty() ? KinRelation::spouse : add->allowed.front();
        d.gender = defaultGender(d.relation, add->anchorGender);
        return d;
    }
    // With two alternatives in the variant, a mode that is not Add is Edit here, so std::get finds
    // its person.
    const KinPerson& p = std::get<Edit>(mode).person;
    d.relation = KinRelation::spouse;
    d.lastName = p.lastName;
    d.firstName = p.firstName;
    d.middleName = p.middleName;
    d.secondName = p.secondName;
    d.maidenName = p.maidenName;
    // Gender text other than the two known words becomes unspecified, so the draft holds one of
    // three values after loading.
    d.gender = p.gender == KinGender::female ? KinGender::female
               : p.gender == KinGender::male ? KinGender::male
                                             : KinGender::unspecified;
    if (p.birthDate) {
        if (const auto parsed = DartDateTime::tryParse(*p.birthDate, timeZone)) {
            qint64 micros = parsed->microsecondsSinceEpoch;
            // A date without a UTC mark is shifted by the zone's offset before its day is read.
            // Local midnight on 1 May 1990 in a UTC+3 zone is 21:00 on 30 April in UTC; adding
            // three hours gives 1 May again.
            if (!parsed->isUtc)
                micros += DartDateTime::offsetMicroseconds(timeZone, micros);
            const auto f = DartDateTime::civilFields(micros);
            d.birth = CalendarMonth::Day::fromYearMonthDay(f.year, f.month, f.day);
        }
    }
    d.birthYearOnly = p.birthYearOnly;
    d.visibilityKolen = p.visibilityKolen;
    d.showBirthYearInTree = p.showBirthYearInTree;
    return d;
}

QString KinPersonDraft::title() const
{
    return isEdit() ? TreeText::sheetEditTitle : TreeText::sheetAddTitle;
}

QString KinPersonDraft::submitTitle() const
{
    return isEdit() ? TreeText::save : TreeText::add;
}

std::vector<KinRelation> KinPersonDraft::allowedRelations() const
{
    const Add* add = std::get_if<Add>(&mode);
    return add ? add->allowed : std::vector<KinRelation>{};
}

bool KinPersonDraft::isAccount() const
{
    if (const Edit* edit = std::get_if<Edit>(&mode))
        return edit->person.isAccount();
    return picked.has_value();
}

bool KinPersonDraft::canSubmit() const
{
    // Names of spaces alone do not count, and a middle, second or maiden name is not enough by
    // itself.
    return !trimmed(lastName).isEmpty() || !trimmed(firstName).isEmpty();
}

QString KinPersonDraft::birthLabel() const
{
    if (!birth)
        return TreeText::birthNotSet;
    if (birthYearOnly)
        return QString::number(birth->year) + QStringLiteral(" (только год)");
    // Day and month are padded to two digits: 3 May 1990 reads 03.05.1990.
    return QStringLiteral("%1.%2.%3")
        .arg(birth->day, 2, 10, QLatin1Char('0'))
        .arg(birth->month, 2, 10, QLatin1Char('0'))
        .arg(birth->year);
}

std::optional<QString> KinPersonDraft::searchQuery() const
{
    QStringList parts;
    // Empty parts are left out so that a single name gets no stray space. The joining space counts
    // towards the minimum of three: names of one letter each give a query of exactly three, while
    // a lone two-letter name gives none.
    for (const QString& part : {trimmed(lastName), trimmed(firstName)})
        if (!part.isEmpty())
            parts << part;
    const QString query = parts.join(u' ');
    return query.size() < 3 ? std::nullopt : std::optional(query);
}

void KinPersonDraft::selectRelation(KinRelation next)
{
    relation = next;
    // A new relation replaces the gender in an add, even one chosen by hand; an edit keeps its
    // gender.
    if (const Add* add = std::get_if<Add>(&mode))
        gender = defaultGender(next, add->anchorGender);
}

void KinPersonDraft::setBirthDate(const CalendarMonth::Day& day)
{
    birth = day;
    birthYearOnly = false;
}

void KinPersonDraft::setBirthYear(qint64 year)
{
    // The first of July only fills the day and month, which birthLabel() hides while birthYearOnly
    // is set.
    birth = CalendarMonth::Day::fromYearMonthDay(year, 7, 1);
    birthYearOnly = true;
}

void KinPersonDraft::pick(const KinUserMatch& match)
{
    // Only the names the match has replace typed ones; a missing name leaves the field as it was.
    picked = match;
    if (match.lastName)
        lastName = *match.lastName;
    if (match.firstName)
        firstName = *match.firstName;
    if (match.middleName)
        middleName = *match.middleName;
}

CalendarMonth::Day KinPersonDraft::initialBirthDay(const CalendarMonth::Day& today) const
{
    return birth.value_or(CalendarMonth::Day::fromYearMonthDay(today.year - 30, 1, 1));
}

qint64 KinPersonDraft::initialBirthYear(qint64 currentYear) const
{
    return birth ? birth->year : currentYear - 30;
}

std::optional<QString> KinPersonDraft::birthDateText() const
{
    if (!birth)
        return std::nullopt;
    // Noon UTC falls on the same calendar day in zones from UTC-12 to just under UTC+12, and
    // make() applies no shift to a UTC value when reading it back.
    const auto noon = DartDateTime::utc(birth->year, birth->month, birth->day, 12);
    if (!noon)
        return std::nullopt;
    return noon->toIso8601String(QTimeZone::utc());
}

KinPerson KinPersonDraft::makeData() const
{
    KinPerson p;
    p.lastName = trimmed(lastName);
    p.firstName = trimmed(firstName);
    p.middleName = trimmed(middleName);
    p.secondName = trimmed(secondName);
    // The draft itself keeps the typed maiden name, so switching the gender away and back does not
    // lose it before submitting.
    p.maidenName = gender == KinGender::female ? trimmed(maidenName) : QString();
    p.gender = gender;
    p.birthYearOnly = birthYearOnly;
    p.visibilityKolen = visibilityKolen;
    p.showBirthYearInTree = showBirthYearInTree;
    p.birthDate = birthDateText();
    if (picked) {
        p.matchedUserId = picked->id;
        p.avatarUrl = picked->avatarUrl;
    }
    return p;
}

KinPersonEdit KinPersonDraft::makeEdit() const
{
    KinPersonEdit e;
    e.lastName = trimmed(lastName);
    e.firstName = trimmed(firstName);
    e.middleName = trimmed(middleName);
    e.secondName = trimmed(secondName);
    e.maidenName = gender == KinGender::female ? trimmed(maidenName) : QString();
    e.gender = gender;
    e.visibilityKolen = visibilityKolen;
    e.birthDate = birthDateText();
    e.birthYearOnly = birthYearOnly;
    if (picked) {
        e.pickedUserId = picked->id;
        e.pickedAvatarUrl = picked->avatarUrl;
    }
    e.showBirthYearInTree = showBirthYearInTree;
    return e;
}

} // namespace qelt
