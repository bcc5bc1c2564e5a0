#pragma once
// Why the message database could not be opened. The file is left exactly as it was
// found; the caller decides what to tell the user and what to do with it.

#include "Support/Error.h"

#include <QtCore/QString>

namespace qelt {

class ChatStoreOpenError final : public Error {
public:
    enum class Kind {
        // The folder or its outbox folder cannot be made, or is not private to this user.
        folderUnavailable,
        // The file is not a database, is cut short or its pages do not hold together.
        damagedFile,
        // A newer version of the program wrote it.
        newerSchema,
        // SQLite refused to open it for another reason (permissions, disk).
        openFailed,
        // Bringing the schema up to date failed; the file keeps the migrations before the failing one.
        migrationFailed,
    };

    ChatStoreOpenError(Kind kind, QString path, QString detail)
        : m_kind(kind)
        , m_path(std::move(path))
        , m_detail(std::move(detail))
    {
    }

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    const QString& detail() const { return m_detail; }

    // The user's text, in Russian.
    QString userMessage() const;

    QString description() const override;

    friend bool operator==(const ChatStoreOpenError& a, const ChatStoreOpenError& b)
    {
        return a.m_kind == b.m_kind && a.m_path == b.m_path && a.m_detail == b.m_detail;
    }

private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
};

} // namespace qelt
