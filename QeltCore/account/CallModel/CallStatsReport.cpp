/*
 * Reads numbers out of WebRTC statistics, writes JSON values as log text, and hashes reports and
 * users so that equal values hash alike.
 */
#include "CallModel/CallStatsReport.h"

#include "CallModel/CallHasher.h"

namespace qelt {

std::optional<double> statsNumber(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    // intValue() is dereferenced under its own kind only. The integer 5 becomes 5.0; beyond 2^53
    // the last digits can be rounded.
    case JSONValue::Kind::Int: return double(*value->intValue());
    case JSONValue::Kind::Double: return value->doubleValue();
    default: return std::nullopt;
    }
}

namespace {

// Appends to one shared string and calls itself for each item or member, so the recursion goes as
// deep as the value is nested.
void appendLogText(QString& out, const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Null: out += QStringLiteral("null"); return;
    case JSONValue::Kind::Array: {
        out += u'[';
        bool first = true;
        for (const JSONValue& item : *value.array()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            appendLogText(out, item);
        }
        out += u']';
        return;
    }
    case JSONValue::Kind::Object: {
        out += u'{';
        bool first = true;
        for (const auto& [key, member] : *value.object()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += key;
            out += QStringLiteral(": ");
            appendLogText(out, member);
        }
        out += u'}';
        return;
    }
    // Booleans, numbers and texts end here; a value without a text adds nothing.
    default: out += value.stringValue().value_or(QString()); return;
    }
}

} // namespace

std::size_t qHash(const CallStatsReport& report, std::size_t seed)
{
    // A sum of the entries' own hashes does not depend on the order they are visited in.
    std::size_t entries = 0;
    // Each entry starts from a fresh hasher, without the seed, so its share is the same wherever
    // it is visited. The unsigned sum may wrap around without harm; the seed comes in below.
    for (auto it = report.values.cbegin(); it != report.values.cend(); ++it)
        entries += CallHasher().add(it.key()).add(it.value().hash()).value();
    return CallHasher(seed).add(report.id).add(report.type).add(entries).value();
}

QString callLogText(const JSONValue& value)
{
    QString out;
    appendLogText(out, value);
    return out;
}

std::size_t qHash(const CallUser& user, std::size_t seed)
{
    return CallHasher(seed).add(user.id).add(user.name).value();
}

} // namespace qelt
