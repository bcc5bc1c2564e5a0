#pragma once
// One family's tree preferences of the signed-in user: default visibility in
// generations, background picture and its lightening. Kept per family under
// "familyPrefs" in the user's server-side settings.

#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

struct FamilyPrefs {
    qint64 visibilityKolen = 99;
    std::optional<QString> bgUrl;
    double bgLighten = 0.3;

    friend bool operator==(const FamilyPrefs&, const FamilyPrefs&) = default;

    static constexpr std::array<qint64, 7> visibilityChoices = {0, 1, 2, 3, 4, 5, 99};
    static constexpr double lightenMax = 0.85;
    static constexpr int lightenDivisions = 17;

    // Never fails: every unreadable field takes its default.
    static FamilyPrefs fromJSON(const JSONValue& json);
    JSONValue json() const;

    static FamilyPrefs read(const std::optional<JSONObject>& settings, const QString& familyId);
    // Replaces the family's entry whole; other families and keys stay.
    static void write(const FamilyPrefs& prefs, const QString& familyId, JSONObject& settings);

    double lightenForSlider() const;
    double overlayAlpha() const;
    QString lightenLabel() const;
};

} // namespace qelt
