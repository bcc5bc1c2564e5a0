#pragma once
// A change of a family's formal tree proposed by a member, as the server lists it for
// the family's moderators and for its author; and the form behind such a proposal.

#include "Dates/CalendarMonth.h"
#include "Trees/FamilyTree.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

struct TreeChangeRequest {
    QString id;
    std::optional<QString> familyId;
    QString kind;
    JSONValue payload; // always an object
    QString status = QStringLiteral("pending");
    std::optional<QString> reviewNote;
    std::optional<Date> createdAt;
    std::optional<Date> decidedAt;
    JSONValue author; // always an object
    std::optional<QString> familyName;

    friend bool operator==(const TreeChangeRequest&, const TreeChangeRequest&) = default;

    // None for a value that is not an object or has no non-empty "id".
    static std::optional<TreeChangeRequest> fromJSON(const JSONValue& json, const QTimeZone& timeZone);
    static std::optional<TreeChangeRequest> fromJSON(const JSONValue& json)
    {
        return fromJSON(json, QTimeZone::systemTimeZone());
    }

    static QString kindLabel(const std::optional<QString>& kind);
    QString kindLabel() const { return kindLabel(kind); }
    // The person's composed name for "add_person" and "edit_person", else empty.
    QString payloadSummary() const;
    // "от " and the author's composed name.
    QString authorText() const;
};

// The formal person form: a new person for the family's tree, or changes to one.
struct TreePersonDraft {
    std::optional<QString> editingId;
    QString lastName;
    QString maidenName;
    QString firstName;
    QString middleName;
    QString bio;
    QString gender = QStringLiteral("unspecified");
    std::optional<CalendarMonth::Day> birth;
    bool birthYearOnly = false;

    friend bool operator==(const TreePersonDraft&, const TreePersonDraft&) = default;

    static const std::vector<std::pair<QString, QString>>& genderChoices();
    static constexpr qint64 firstBirthYear = 1850;
    static constexpr qint64 defaultBirthYear = 1980;

    static TreePersonDraft editing(const std::optional<TreePerson>& person, const QTimeZone& timeZone);
    static TreePersonDraft editing(const std::optional<TreePerson>& person)
    {
        return editing(person, QTimeZone::systemTimeZone());
    }

    bool isEdit() const { return editingId.has_value(); }
    QString title() const;
    QString submitTitle() const;
    bool showsMaidenName() const { return gender == u"female"; }
    std::optional<QString> lastNameError() const;
    std::optional<QString> firstNameError() const;
    bool isValid() const;
    QString birthText() const;
    void setBirthDate(const CalendarMonth::Day& day);
    void setBirthYear(qint64 year);
    CalendarMonth::Day initialBirthDay() const;
    qint64 initialBirthYear() const;
    QString kind() const { return isEdit() ? QStringLiteral("edit_person") : QStringLiteral("add_person"); }
    JSONValue payload() const;
};

} // namespace qelt
