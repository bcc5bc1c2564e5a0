#pragma once
// One WebRTC statistics object handed by the media layer to the core's link
// measurement; the one-line text of JSON values in call log lines; and two call values
// that the core declares for the application.

#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstddef>
#include <optional>

namespace qelt {

struct CallStatsReport {
    QString id;
    QString type;                    // the W3C statistics type, such as "inbound-rtp"
    QHash<QString, JSONValue> values; // members under their W3C names

    friend bool operator==(const CallStatsReport&, const CallStatsReport&) = default;
};
// Covers id, type, then the entries of values independently of their order.
std::size_t qHash(const CallStatsReport& report, std::size_t seed = 0);

// A JSON integer or double of a report as a double; anything else (texts included) is none.
std::optional<double> statsNumber(const JSONValue* value);
inline std::optional<double> statsNumber(const std::optional<JSONValue>& value)
{
    return statsNumber(value ? &*value : nullptr);
}

// One JSON value on one line: strings without quotes, containers recursively as
// "[a, b]" and "{key: value}", null as "null".
QString callLogText(const JSONValue& value);

struct CallUser {
    QString id;
    QString name;
    friend bool operator==(const CallUser&, const CallUser&) = default;
};
std::size_t qHash(const CallUser& user, std::size_t seed = 0);

enum class CallCameraAccess { granted, denied, blocked };

} // namespace qelt
