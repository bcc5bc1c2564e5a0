#include "MessageSounds/MessageSoundLedger.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelt {

namespace {

// Seconds from 1970 to 2001-01-01 00:00 UTC, the file's epoch.
constexpr double referenceEpochSeconds = 978'307'200;

double fileTime(Date time) { return double(time.microsecondsSinceEpoch) / 1e6 - referenceEpochSeconds; }
Date fromFileTime(double seconds)
{
    return Date::fromMicroseconds(qint64(std::llround((seconds + referenceEpochSeconds) * 1e6)));
}
bool isNumber(const JSONValue& v) { return v.kind() == JSONValue::Kind::Int || v.kind() == JSONValue::Kind::Double; }

} // namespace

std::optional<MessageSoundLedger> MessageSoundLedger::fromJSON(const JSONValue& json)
{
    const JSONValue* entries = json.find(u"entries");
    if (!entries || !entries->object())
        return std::nullopt;
    MessageSoundLedger out;
    for (const auto& [id, value] : *entries->object()) {
        const JSONValue* delivery = value.find(u"delivery");
        const JSONValue* time = value.find(u"time");
        const JSONValue* audible = value.find(u"audible");
        if (!delivery || delivery->kind() != JSONValue::Kind::String || !time || !isNumber(*time) || !audible
            || audible->kind() != JSONValue::Kind::Bool)
            return std::nullopt;
        const double seconds = *time->doubleValue();
        if (!std::isfinite(seconds))
            return std::nullopt;
        out.entries.insert(id, Entry{*delivery->stringValue(), fromFileTime(seconds), *audible->boolValue()});
    }
    if (const JSONValue* last = json.find(u"lastSound")) {
        if (!isNumber(*last))
            return std::nullopt;
        out.lastSound = fromFileTime(*last->doubleValue());
    }
    return out;
}

JSONValue MessageSoundLedger::toJSON() const
{
    std::vector<JSONObject::Member> members;
    members.reserve(size_t(entries.size()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        members.push_back({it.key(), JSONValue::object({{"delivery", it->delivery},
                                                        {"time", fileTime(it->time)},
                                                        {"audible", it->audible}})});
    }
    std::vector<JSONObject::Member> top{{QStringLiteral("entries"), JSONValue(JSONObject(std::move(members)))}};
    if (lastSound)
        top.push_back({QStringLiteral("lastSound"), fileTime(*lastSound)});
    return JSONValue(JSONObject(std::move(top)));
}

bool MessageSoundLedger::claim(const QString& messageId, const QString& deliveryId, Date now, bool allowed)
{
    // A day either way: entries dated far ahead of a clock set back would otherwise
    // fill the ledger and push every new claim out at once, so that each delivery sounds.
    for (auto it = entries.begin(); it != entries.end();) {
        const qint64 age = now.microsecondsSinceEpoch - it->time.microsecondsSinceEpoch;
        if (age >= lifetimeMicroseconds || -age > lifetimeMicroseconds)
            it = entries.erase(it);
        else
            ++it;
    }
    if (entries.contains(messageId))
        return false;
    bool audible = allowed;
    if (audible && lastSound) {
        const qint64 since = now.microsecondsSinceEpoch - lastSound->microsecondsSinceEpoch;
        audible = since < 0 || since >= minGapMicroseconds;
    }
    entries.insert(messageId, Entry{deliveryId, now, audible});
    if (audible)
        lastSound = now;
    if (entries.size() > limit) {
        std::vector<std::pair<QString, Entry>> ordered;
        ordered.reserve(size_t(entries.size()));
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            ordered.emplace_back(it.key(), it.value());
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.second.time.microsecondsSinceEpoch > b.second.time.microsecondsSinceEpoch;
        });
        ordered.resize(size_t(limit));
        entries.clear();
        for (auto& [id, entry] : ordered)
            entries.insert(id, entry);
    }
    return audible;
}

} // namespace qelt
