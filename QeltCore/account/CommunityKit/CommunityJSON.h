#pragma once
// How the community records read the server's members: texts and integers as the JSON
// value's own readers give them, dates as server dates in the given zone, and the rule
// that only an object with a non-empty "id" makes a record.

#include "Values/Date.h"
#include "Values/JSONMembers.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace qelt::CommunityJSON {

std::optional<QString> text(const JSONValue& json, QStringView key);
std::optional<qint64> integer(const JSONValue& json, QStringView key);
// A string or an integer read as a server date; anything else gives none.
std::optional<Date> date(const JSONValue& json, QStringView key, const QTimeZone& timeZone);
// The record's "id": an object with at least one member and a non-empty text id.
std::optional<QString> recordId(const JSONValue& json);

// The same reads for the records of a list, their members looked up where the record
// before had them.
const JSONValue* member(const JSONValue& json, QStringView key, JSONMemberPlaces& places);
std::optional<QString> text(const JSONValue& json, QStringView key, JSONMemberPlaces& places);
std::optional<qint64> integer(const JSONValue& json, QStringView key, JSONMemberPlaces& places);
std::optional<Date> date(const JSONValue& json, QStringView key, const QTimeZone& timeZone, JSONMemberPlaces& places);
std::optional<QString> recordId(const JSONValue& json, JSONMemberPlaces& places);

} // namespace qelt::CommunityJSON
