/*
 * Reads and writes one family's entry in the settings and derives the values shown for it. read()
 * falls back to the defaults at each missing or misshapen level, and write() rebuilds the same
 * nesting. The lightening is stored unclamped; limits are applied only where it is displayed.
 */
#include "Trees/FamilyPrefs.h"

#include "Trees/KinTree.h"

#include <algorithm>
#include <cmath>

namespace qelt {

FamilyPrefs FamilyPrefs::fromJSON(const JSONValue& json)
{
    FamilyPrefs prefs;
    if (!json.object())
        return prefs;
    if (const JSONValue* v = json.find(u"visibilityKolen")) {
        if (v->kind() == JSONValue::Kind::Int) {
            prefs.visibilityKolen = *v->intValue();
        } else if (v->kind() == JSONValue::Kind::Double) {
            // The fraction is cut off, so 2.9 becomes 2. The upper bound is exclusive because 2^63
            // is one more than the largest qint64.
            const double d = *v->doubleValue();
            // A truncation past the 64-bit range has no value: keep the default.
            if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                prefs.visibilityKolen = qint64(d);
        }
    }
    prefs.bgUrl = kinText(json.find(u"bgUrl"));
    if (const JSONValue* v = json.find(u"bgLighten")) {
        if (v->kind() == JSONValue::Kind::Int || v->kind() == JSONValue::Kind::Double)
            prefs.bgLighten = *v->doubleValue();
    }
    return prefs;
}

JSONValue FamilyPrefs::json() const
{
    std::vector<JSONObject::Member> m{{QStringLiteral("visibilityKolen"), visibilityKolen},
                                      {QStringLiteral("bgLighten"), bgLighten}};
    // Left out when absent; as write() replaces the whole entry, this is how a cleared picture
    // disappears from the settings.
    if (bgUrl)
        m.emplace_back(QStringLiteral("bgUrl"), *bgUrl);
    return JSONValue(JSONObject(std::move(m)));
}

FamilyPrefs FamilyPrefs::read(const std::optional<JSONObject>& settings, const QString& familyId)
{
    if (!settings)
        return {};
    const JSONValue* all = settings->find(u"familyPrefs");
    if (!all || !all->object())
        return {};
    const JSONValue* entry = all->find(familyId);
    if (!entry || !entry->object())
        return {};
    return fromJSON(*entry);
}

void FamilyPrefs::write(const FamilyPrefs& prefs, const QString& familyId, JSONObject& settings)
{
    const JSONValue* all = settings.find(u"familyPrefs");
    // A "familyPrefs" value that is not an object is dropped and a new map started.
    JSONObject families = all && all->object() ? *all->object() : JSONObject();
    families = families.setting(familyId, prefs.json());
    settings = settings.setting(QStringLiteral("familyPrefs"), JSONValue(std::move(families)));
}

double FamilyPrefs::lightenForSlider() const
{
    // A stored 1.2 gives 0.85 here, 1.0 in overlayAlpha() and "120%" in lightenLabel().
    return std::clamp(bgLighten, 0.0, lightenMax);
}

double FamilyPrefs::overlayAlpha() const
{
    return std::clamp(bgLighten, 0.0, 1.0);
}

QString FamilyPrefs::lightenLabel() const
{
    // Formatted from the double: no integer conversion to overflow on a huge value.
    return QString::number(std::round(bgLighten * 100), 'f', 0) + QLatin1Char('%');
}

} // namespace qelt
