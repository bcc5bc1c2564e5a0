#pragma once
// Remote media files kept on disk under names made from their address, in one
// private folder within a byte budget; after every store the least recently used
// files go first (a file's modification time is its last use). Only regular files
// of this user count: folders, links and the ".part" files being written are never
// counted or deleted, and nothing is written through a link. Blocking: call from a
// worker. Safe from several threads at once: a file appears only by a rename.

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

namespace qelt {

class MediaFileCache {
public:
    // A file being written into the cache; removed unless committed.
    class Part {
    public:
        ~Part();
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

        bool write(const char* data, qint64 size);
        qint64 size() const { return m_size; }
        // Where it is written; empty once committed or removed.
        const QString& path() const { return m_path; }
        const QString& target() const { return m_target; }
        // The errno of the first failed write, 0 when none failed.
        int error() const { return m_error; }
        // Puts the part in place of the address's file and, unless told not to, trims
        // the cache around it. None (and the part removed) when a write failed, nothing
        // was written or the rename failed.
        std::optional<QString> commit(bool trimAfter = true);

    private:
        friend class MediaFileCache;
        Part(const MediaFileCache& cache, QString path, QString target, int fd);
        void discard();

        const MediaFileCache& m_cache;
        QString m_path;
        QString m_target;
        int m_fd = -1;
        qint64 m_size = 0;
        int m_error = 0;
    };

    // Makes the folder (0700) when missing; an unusable folder makes every later call fail quietly.
    MediaFileCache(QString root, qint64 maxBytes);

    const QString& root() const { return m_root; }
    qint64 maxBytes() const { return m_maxBytes; }

    // 40 lower-case hexadecimal digits of the SHA-256 of the address, then "." and
    // the path's extension in lower case when it has 1-5 letters or digits.
    static QString fileName(const QUrl& url);
    QString filePath(const QUrl& url) const;

    // The file of a remote address when it is there (its use time set to now). Local
    // "file:" addresses are never answered: a server's address must not reach the
    // user's own files.
    std::optional<QString> cachedFile(const QUrl& url) const;
    // Copies a finished local file in as the address's file, replacing an older one;
    // the source stays. False when it is empty, not a regular file or cannot be copied.
    bool store(const QString& source, const QUrl& url) const;
    // The same copy left as a part, for a caller that commits it later; none when the
    // source is empty, not a regular file or cannot be copied.
    std::unique_ptr<Part> copyToPart(const QString& source, const QUrl& url) const;
    // A new private ".part" file beside the address's file; none when it cannot be made.
    // Given a folder, the part is "<UUID>.part" directly in it instead (the folder made
    // private when missing); it must lie on the cache's file system, as the commit is a rename.
    std::unique_ptr<Part> beginPart(const QUrl& url, const QString& partFolder = {}) const;
    // Deletes the least recently used files until the folder fits the budget, never `keeping`;
    // answers the names of the files it deleted.
    QStringList trim(const std::optional<QString>& keeping = std::nullopt) const;
    // The names of the files the folder answers now (no parts, folders or links).
    QSet<QString> fileNames() const;
    // Deletes the ".part" files last written before `before` (a run that ended without
    // committing or removing them); answers how many. Never a folder or a link, and never
    // a part written since, which may be in flight.
    int sweepParts(const QDateTime& before) const;
    // Deletes the "<UUID>.part" files of a parts folder last written more than an hour
    // before `started`: a run that ended mid-transfer left them, and no transfer lasts that
    // long. Looks at no more than the folder's first 64 entries, whatever they are, so a
    // start pays little; never descends, and never takes a hidden file, a folder or a link.
    // Answers how many it deleted.
    static int sweepStaleParts(const QString& folder, const QDateTime& started);
    static constexpr int sweptEntries = 64;
    static constexpr qint64 staleSeconds = 3600;
    // Deletes every file of the folder (a sign-out: nothing one account fetched is
    // answered to the next); answers how many. Never a folder, and a link is removed, not
    // followed.
    int clear() const;
    // Claims the folder for the signed-in account: when its files were fetched for
    // another one, or for one nobody recorded, they are deleted first (a sign-in the
    // server ended wipes nothing, and the next account must not be answered them).
    // The owner is kept beside the folder ("<folder>.owner"); false when it cannot be.
    bool claim(const QString& owner) const;

private:
    bool usable() const;

    QString m_root;
    qint64 m_maxBytes;
};

} // namespace qelt
