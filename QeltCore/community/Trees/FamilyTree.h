#pragma once
// A family's formal tree as the server keeps it: persons, relations and the display
// values of a person card. Plain values, readable on any thread.

#include "Dates/DartDateTime.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

struct TreePerson {
    QString id;
    QString firstName;
    QString lastName;
    std::optional<QString> middleName;
    std::optional<QString> maidenName;
    QString gender = QStringLiteral("unspecified");
    std::optional<DartDateTime> birthDate;
    bool birthYearOnly = false;
    std::optional<DartDateTime> deathDate;
    std::optional<QString> avatarUrl;
    std::optional<QString> bio;
    std::optional<QString> userId;

    friend bool operator==(const TreePerson&, const TreePerson&) = default;

    // None without a non-empty "id" or for a value that is not an object.
    static std::optional<TreePerson> fromJSON(const JSONValue& json, const QTimeZone& timeZone);
    static std::optional<TreePerson> fromJSON(const JSONValue& json)
    {
        return fromJSON(json, QTimeZone::systemTimeZone());
    }

    QString shortName() const { return firstName + QLatin1Char('\n') + lastName; }
    // Surname first, both upper-cased.
    QString initials() const;
    bool isDeceased() const { return deathDate.has_value(); }
    std::optional<QString> yearsText(const QTimeZone& timeZone) const;
    std::optional<QString> yearsText() const { return yearsText(QTimeZone::systemTimeZone()); }
    std::optional<quint32> accentColor() const;
};

struct TreeRelation {
    QString id;
    QString type;
    QString fromId;
    QString toId;

    friend bool operator==(const TreeRelation&, const TreeRelation&) = default;
    static std::optional<TreeRelation> fromJSON(const JSONValue& json);
};

struct FamilyTree {
    std::vector<TreePerson> persons;
    // Shared, not copied, by a layout's lines.
    QList<TreeRelation> relations;

    friend bool operator==(const FamilyTree&, const FamilyTree&) = default;
    static FamilyTree fromJSON(const JSONValue& json, const QTimeZone& timeZone);
    static FamilyTree fromJSON(const JSONValue& json) { return fromJSON(json, QTimeZone::systemTimeZone()); }
};

} // namespace qelt
