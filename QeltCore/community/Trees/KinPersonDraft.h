/*
 * Holds the sheet's fields as one comparable value whose mode, Add or Edit, decides the titles,
 * the choices offered and the defaults. make() must build the draft, since the other methods read
 * the mode and fields it sets. The sheet then changes the fields, directly or through the setters
 * that keep dependent fields in step, and takes the result from makeData() or makeEdit().
 */
#pragma once
// The content of the kin person sheet: adding a relative of an anchor person or editing
// one, its rules, and what it gives the store (a new person or an edit).

#include "Dates/CalendarMonth.h"
#include "Trees/KinTree.h"
#include "Trees/KinUserMatch.h"

#include <QtCore/QTimeZone>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

struct KinPersonDraft {
    struct Add {
        // Order matters: the first entry is the relation selected at the start.
        std::vector<KinRelation> allowed;
        std::optional<QString> anchorGender;
        friend bool operator==(const Add&, const Add&) = default;
    };
    struct Edit {
        KinPerson person;
        friend bool operator==(const Edit&, const Edit&) = default;
    };
    using Mode = std::variant<Add, Edit>;

    Mode mode;
    KinRelation relation = KinRelation::spouse;
    QString lastName;
    QString maidenName;
    QString firstName;
    QString middleName;
    QString secondName;
    // While birthYearOnly is set only the year is meaningful, so change the two together through
    // setBirthDate() or setBirthYear().
    std::optional<CalendarMonth::Day> birth;
    bool birthYearOnly = false;
    QString gender = KinGender::unspecified;
    std::optional<qint64> visibilityKolen;
    bool showBirthYearInTree = true;
    // Set by pick() and cleared by no method here, so typing over the names afterwards keeps the
    // chosen account.
    std::optional<KinUserMatch> picked;

    friend bool operator==(const KinPersonDraft&, const KinPersonDraft&) = default;

    static constexpr qint64 birthFirstYear = 1900;
    static const std::array<std::optional<qint64>, 8>& visibilityChoices();

    static KinPersonDraft make(Mode mode, const QTimeZone& timeZone);
    static KinPersonDraft make(Mode mode) { return make(std::move(mode), QTimeZone::systemTimeZone()); }
    static QString defaultGender(KinRelation relation, const std::optional<QString>& anchorGender);

    bool isEdit() const { return std::holds_alternative<Edit>(mode); }
    QString title() const;
    QString submitTitle() const;
    std::vector<KinRelation> allowedRelations() const;
    // When adding, a relation other than spouse already determines the gender, so there is nothing
    // to choose.
    bool showsGenderChoice() const { return isEdit() || relation == KinRelation::spouse; }
    bool showsMaidenName() const { return gender == KinGender::female; }
    bool isAccount() const;
    bool canSubmit() const;
    QString birthLabel() const;
    std::optional<QString> searchQuery() const;

    void selectRelation(KinRelation relation);
    void setBirthDate(const CalendarMonth::Day& day);
    void setBirthYear(qint64 year);
    void pick(const KinUserMatch& match);
    CalendarMonth::Day initialBirthDay(const CalendarMonth::Day& today) const;
    qint64 initialBirthYear(qint64 currentYear) const;

    std::optional<QString> birthDateText() const;
    KinPerson makeData() const;
    KinPersonEdit makeEdit() const;
};

} // namespace qelt
