#pragma once
// The strict readers that every wire body and stored file of the installation
// binding goes through: a byte limit first, then an exact key set, then type-exact
// values. Nothing is repaired or defaulted; each failure throws
// InstallationValidation077 (or the JSON reader's own parse error).

#include "Push/InstallationSession077.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <optional>

namespace qelt {

// bodySize beyond maxBytes; a parse error passed on (a top-level scalar included);
// fields unless the top level is an object.
JSONObject decodeJSONObject077(const QByteArray& bytes, qsizetype maxBytes);
// fields unless every required key is present and every present key is required or optional.
void requireExactKeys077(const JSONObject& object, const QStringList& required, const QStringList& optional = {});
// A finite, whole JSON number (not a boolean) of magnitude at most 2^53 - 1; 1.0 reads as 1.
// value otherwise, a missing member included.
qint64 jsonSafeInteger077(const JSONValue* value);
// Null gives none, a string itself; value otherwise, a missing member included.
std::optional<QString> jsonNullableString077(const JSONValue* value);
// True when the first match of the pattern starts at the text's start and ends at its
// end, so a trailing line end fails a pattern that ends in "$".
bool matchesWholePattern077(const QString& text, const QRegularExpression& pattern);

} // namespace qelt
