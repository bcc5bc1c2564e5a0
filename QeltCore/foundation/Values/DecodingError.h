#pragma once
// A JSON value that does not read as the record asked for: a required key is
// missing or null, a present value has another JSON kind than the one read, or
// a value of the right kind holds no valid value (a date out of range).

#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>

namespace qelt {

class DecodingError final : public Error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, QStringList codingPath, QString debugDescription)
        : m_kind(kind)
        , m_codingPath(std::move(codingPath))
        , m_debugDescription(std::move(debugDescription))
    {
    }

    // typeMismatch: "Expected <expected> but found <kind of found> instead."
    static DecodingError mismatch(QStringList codingPath, const char* expected, const JSONValue& found);

    Kind kind() const { return m_kind; }
    // The keys from the decoded value down to the failing one ("Index 2" for array elements).
    const QStringList& codingPath() const { return m_codingPath; }
    const QString& debugDescription() const { return m_debugDescription; }

    QString description() const override
    {
        return m_codingPath.join(u'.') + QStringLiteral(": ") + m_debugDescription;
    }

    friend bool operator==(const DecodingError& a, const DecodingError& b)
    {
        return a.m_kind == b.m_kind && a.m_codingPath == b.m_codingPath
            && a.m_debugDescription == b.m_debugDescription;
    }

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
};

} // namespace qelt
