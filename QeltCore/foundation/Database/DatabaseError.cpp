/*
 * Tells file damage apart by primary result code and builds the readable error text.
 */
#include "Database/DatabaseError.h"

#include <sqlite3.h>

namespace qelt {

bool DatabaseError::isDamagedFile() const
{
    return m_code == SQLITE_NOTADB || m_code == SQLITE_CORRUPT;
}

QString DatabaseError::description() const
{
    // The message is substituted last, so a "%1" inside it stays literal.
    QString text = QStringLiteral("SQLite error %1 (%2): %3").arg(m_code).arg(m_extendedCode).arg(m_message);
    if (!m_sql.isEmpty())
        text += QStringLiteral(" in: ") + m_sql;
    return text;
}

} // namespace qelt
