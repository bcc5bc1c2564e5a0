#pragma once
// The installation's private folder: the installation identifier, made once and
// kept for the life of the installation, and the reporter's report state, each in
// a private file (0600 in a 0700 folder, excluded from backups, replaced
// atomically, never followed through a symbolic link). Every call blocks on the
// disk: run it on a worker. All file work of all containers is serialised by
// installationLock(); the public operations take it, the others expect the caller
// to hold it for that one call.

#include "Push/InstallationReportState077.h"
#include "Push/PushGenerationRecords077.h"

#include <QtCore/QString>

#include <functional>
#include <mutex>
#include <optional>

namespace qelt {

class InstallationContainer077 {
public:
    static constexpr qint64 identifierBytes = 36;
    static constexpr qint64 maxReportStateBytes = 65536;
    static inline const QString identifierName = QStringLiteral("installation-id");
    static inline const QString reportStateName = QStringLiteral("report-state.json");

    // Fills the buffer from a cryptographically secure source; false when it cannot.
    using RandomBytes = std::function<bool(unsigned char* buffer, size_t size)>;

    // Without a root: "Installation077" in the application's support folder, which is
    // made here (PrivateFileError when it cannot). Nothing inside is created.
    explicit InstallationContainer077(std::optional<QString> root = std::nullopt, RandomBytes random = systemRandomBytes077);

    const QString& root() const { return m_root; }

    static std::mutex& installationLock();

    // Under the lock for their whole run.
    QString installationID() const;
    void clearAccountState() const;

    // The caller holds installationLock(). Failures of the file system throw
    // PrivateFileError; a bad identifier file or a failing random source throws
    // InstallationValidation077 value and leaves every file as it was.
    QString loadOrCreateInstallationID() const;
    std::optional<QString> storedInstallationID() const;
    // None when there is no file, or when both expected texts are given and the file
    // belongs to another identity (the file is then deleted). bodySize beyond 64 KiB;
    // decoding and validation errors are passed on and the file stays.
    std::optional<InstallationReportState077> loadReportState(const std::optional<QString>& expectedInstallationID,
                                                              const std::optional<QString>& expectedBindingKey) const;
    // Validates first: an invalid state is never written.
    void saveReportState(const InstallationReportState077& state) const;
    void removeReportState() const;
    void ensureRoot() const;

    // A new lower-case version-4 UUID text from the random source.
    static QString newIdentifier(const RandomBytes& random);

private:
    QString path(const QString& name) const { return m_root + u'/' + name; }
    // Regular, not a link, exactly 36 bytes, UTF-8, the identifier pattern; else value.
    QString readIdentifier() const;

    QString m_root;
    RandomBytes m_random;
};

} // namespace qelt
