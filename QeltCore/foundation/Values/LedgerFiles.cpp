/*
 * Reads and replaces small files whole, and picks required members out of parsed JSON, throwing
 * DecodingError when one is absent or of another kind.
 */
#include "Values/LedgerFiles.h"

#include "Values/DecodingError.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace qelt::LedgerFiles {

// The reference points into `json`, so it must not outlive it. A `json` that is not an object
// counts as a missing key.
const JSONValue& member(const JSONValue& json, const char* key, JSONValue::Kind kind, const char* expected)
{
    const JSONValue* value = json.find(QString::fromLatin1(key));
    if (!value)
        throw DecodingError(DecodingError::Kind::keyNotFound, {},
                            QStringLiteral("No value associated with key %1.").arg(QLatin1String(key)));
    // Kinds must match exactly: an Int where Double is asked for throws.
    if (value->kind() != kind)
        throw DecodingError::mismatch({QString::fromLatin1(key)}, expected, *value);
    return *value;
}

QString text(const JSONValue& json, const char* key) { return *member(json, key, JSONValue::Kind::String, "String").stringValue(); }
bool flag(const JSONValue& json, const char* key) { return *member(json, key, JSONValue::Kind::Bool, "Bool").boolValue(); }

// None means the file could not be opened; an empty file gives empty bytes.
std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool write(const QString& path, const QByteArray& bytes)
{
    // Bytes go to a temporary file that replaces `path` only on commit, so a failed or short write
    // leaves the old contents.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.commit())
        return true;
    file.cancelWriting();
    return false;
}

} // namespace qelt::LedgerFiles
