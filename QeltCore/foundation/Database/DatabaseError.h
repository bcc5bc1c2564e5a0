#pragma once
// A failure reported by SQLite: its result code, extended code and message, and the
// statement that failed (its text only; bound values are never part of it).

#include "Support/Error.h"

#include <QtCore/QString>

namespace qelt {

class DatabaseError final : public Error {
public:
    DatabaseError(int code, int extendedCode, QString message, QString sql = {})
        : m_code(code)
        , m_extendedCode(extendedCode)
        , m_message(std::move(message))
        , m_sql(std::move(sql))
    {
    }

    // The primary result code (SQLITE_CORRUPT, SQLITE_NOTADB, ...).
    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    const QString& message() const { return m_message; }
    const QString& sql() const { return m_sql; }

    // The file is not a database, or its pages do not hold together.
    bool isDamagedFile() const;

    QString description() const override;

    friend bool operator==(const DatabaseError& a, const DatabaseError& b)
    {
        return a.m_code == b.m_code && a.m_extendedCode == b.m_extendedCode && a.m_message == b.m_message
            && a.m_sql == b.m_sql;
    }

private:
    int m_code;
    int m_extendedCode;
    QString m_message;
    QString m_sql;
};

} // namespace qelt
