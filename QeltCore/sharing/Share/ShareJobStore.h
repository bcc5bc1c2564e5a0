#pragma once
// The share folder both programs use: the share program stages the items of a share
// under "staging", then writes each job with its files under "jobs"; the application
// imports and removes the jobs and purges what was abandoned. Synchronous file work,
// any thread; no state beyond the root. Folders are 0700 and records 0600, written
// without following links, so other local users read nothing of a share.

#include "Share/ShareJob.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class ShareJobStore {
public:
    static constexpr qint64 stagingMaxAge = 86'400; // seconds
    static constexpr qint64 jobMaxAge = 604'800;

    explicit ShareJobStore(QString root) : m_root(std::move(root)) {}

    // $XDG_DATA_HOME/qelt/Share; not created here.
    static QString defaultRoot();
    // True when the root is absent or a folder of this user that is no link: a share
    // folder someone else could reach into is never used.
    static bool isUsableRoot(const QString& root);

    const QString& root() const { return m_root; }
    QString stagingRoot() const { return m_root + QStringLiteral("/staging"); }
    QString jobsRoot() const { return m_root + QStringLiteral("/jobs"); }

    // A new private staging folder; throws PrivateFileError when it cannot be made.
    QString makeStaging() const;
    // Moves the job's files from the staging folder into the job's folder (a file already
    // there stays), then saves the record. Throws; a failure writes no record.
    void create(const ShareJob& job, const QString& stagingFolder) const;
    // Replaces the record atomically; throws.
    void save(const ShareJob& job) const;
    std::optional<ShareJob> load(const QString& id) const;
    // Every readable job, oldest first.
    std::vector<ShareJob> all() const;
    void remove(const QString& id) const;
    // Deletes a folder directly under the staging folder; anything else stays.
    void dropStaging(const QString& folder) const;
    QString directory(const QString& id) const { return jobsRoot() + u'/' + id; }
    QString fileURL(const QString& id, const QString& file) const { return directory(id) + u'/' + file; }
    // Staging folders unchanged for more than a day, unreadable job folders unchanged for
    // more than a day and jobs created more than seven days ago go.
    void purge(Date now) const;

private:
    QString m_root;
};

} // namespace qelt
