#pragma once
// What the ledgers' files share (the calls' and the desktop notices'): strict reads of their members, and the file
// kept whole: read with every failure giving an empty ledger, written atomically and
// privately with every failure dropped (the old file then stays as it was).

#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

namespace qelt::LedgerFiles {

// The member of that kind; throws DecodingError when it is missing or of another kind.
const JSONValue& member(const JSONValue& json, const char* key, JSONValue::Kind kind, const char* expected);
QString text(const JSONValue& json, const char* key);
bool flag(const JSONValue& json, const char* key);

// The file's bytes, or none when it cannot be read.
std::optional<QByteArray> read(const QString& path);
// Replaces the file atomically with mode 0600; answers whether it did.
bool write(const QString& path, const QByteArray& bytes);

// T::fromJSON of the file's JSON; a default T when the file is missing, unreadable or undecodable.
template<typename T>
T load(const QString& path)
{
    const std::optional<QByteArray> bytes = read(path);
    if (!bytes)
        return {};
    try {
        return T::fromJSON(JSONValue::fromData(*bytes));
    } catch (const Error&) {
        return {};
    }
}

// value.toJSON() written whole; an encoding or writing failure is dropped.
template<typename T>
void save(const QString& path, const T& value)
{
    try {
        write(path, value.toJSON().encoded());
    } catch (const Error&) {
    }
}

} // namespace qelt::LedgerFiles
