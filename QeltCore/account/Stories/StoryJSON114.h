#pragma once
// The exact reading rules every strict reader of the stories contract shares: a
// value's JSON case taken exactly (an integer is never a double, a boolean never a
// number), exact key sets, the identifier and timestamp forms, and the strict date
// that must write back to the very text it was read from.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <initializer_list>
#include <optional>

namespace qelt::story114 {

// The largest count the contract carries: 2^53 - 1.
inline constexpr qint64 maxCount = 9007199254740991;

std::optional<QString> text(const JSONValue* value);
std::optional<qint64> integer(const JSONValue* value);
std::optional<bool> boolean(const JSONValue* value);
// Present and the boolean true.
bool isTrue(const JSONValue* value);
// An integer from 0 to maxCount.
std::optional<qint64> count(const JSONValue* value);

// The object's keys are exactly these (none missing, none more).
bool hasExactKeys(const JSONObject& object, std::initializer_list<QStringView> keys);

// 1 to maxLength of A-Z, a-z, 0-9, "_" and "-".
bool hasIdentifierCharacters(QStringView text, qsizetype maxLength);
// 1 to 191 of A-Z, a-z, 0-9, "_" and "-": what the pattern [A-Za-z0-9_-]{1,191} matches.
bool isIdentifier(QStringView text);
// 0, or 1 to 19 digits without a leading zero, within a signed 64-bit integer.
std::optional<qint64> revision(QStringView text);
// YYYY-MM-DDTHH:MM:SS.mmmZ read as UTC and written back unchanged (no normalised
// days, hours or seconds); nothing otherwise.
std::optional<Date> strictDate(QStringView text);
std::optional<Date> strictDate(const JSONValue* value);

} // namespace qelt::story114
