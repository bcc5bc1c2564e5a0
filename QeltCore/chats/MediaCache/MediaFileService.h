#pragma once
// MediaFiles over a MediaFileCache: downloads from the server's media addresses only,
// with the bearer to the server's own origin and never to another host, redirects
// followed by hand within the same rules, bounded in bytes while the body streams in.
// The body goes to a ".part" file on the "media-files" worker chunk by chunk; pictures
// decode on the "media-decode" worker. Main thread.

#include "Api/AccountLifetime.h"
#include "Media/MediaFileCache.h"
#include "MediaCache/MediaAutoDownloadEngine090.h"
#include "MediaCache/MediaFiles.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

namespace qelt {

class SerialQueue;

class MediaFileService final : public MediaFiles {
    Q_OBJECT
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    struct Options {
        QUrl server;                       // its origin gets the bearer
        QStringList hosts;                 // further https media hosts, lower case
        qint64 maxDownloadBytes = 268'435'456;
        int maxRedirects = 5;
        int transferTimeoutMs = 30'000;    // without a byte arriving
    };

    // The cache folder defaults to "qelt-media-cache" in the caches folder, 300 MiB.
    static std::shared_ptr<MediaFileCache> defaultCache();

    MediaFileService(QNetworkAccessManager& network, std::shared_ptr<MediaFileCache> cache, TokenSource token,
                     Options options, QObject* parent = nullptr);
    ~MediaFileService() override;

    std::optional<QUrl> address(const QString& text) const override;
    QCoro::Task<QString> file(QUrl address) override;
    QCoro::Task<std::optional<QString>> cachedFile(QUrl address) override;
    QCoro::Task<QImage> image(QUrl address, int maxSide) override;
    QCoro::Task<QImage> localImage(QString path, int maxSide) override;
    QCoro::Task<bool> store(QString file, QUrl address) override;
    void prefetch(QUrl address) override;
    // With the bearer to the server's own origin, no redirect followed, nothing cached
    // reused or kept; the first use of a folder removes the parts a run left there an hour
    // ago and more.
    QCoro::Task<bool> readOnce(QUrl address, qint64 cap, QString folder,
                               std::function<void(const QString& path)> read) override;
    static constexpr int readOnceTimeoutMs = 60'000;

    // Runs the placing of a sent file when the send still belongs to the signed-in
    // account, and says whether it ran.
    using Admit = std::function<QCoro::Task<bool>(std::function<void()> place)>;
    // A file the user just sent, placed under each of its server addresses so that it
    // shows and plays without a download: copied on the worker first, then put in place
    // by one rename inside `admit`. Refused, or after a sign-out meanwhile, it leaves
    // nothing. True when every address got it.
    QCoro::Task<bool> seed(QString file, QList<QUrl> addresses, Admit admit);

    // Automatic download through the same path: one request as given (its own bearer,
    // no redirect followed, nothing cached reused), at most `cap` bytes, into a
    // "<UUID>.part" file directly in `transferFolder()`, kept until it is prepared and
    // published or discarded. The token ends it as cancelled.
    QCoro::Task<MediaAutoDownloadTransfer090> transfer(MediaAutoDownloadRequest090 request, qint64 cap,
                                                       CancelToken cancel);
    // The download engine's four ports over this cache.
    MediaAutoDownloadEngine090::Ports autoDownloadPorts();

    // The signed-in account's scope: what is started from now on belongs to it, and once
    // the scope is gone its running downloads stop and write nothing, what they would have
    // answered is a cancellation, and a file asked for again is fetched anew.
    void followAccount(AccountLifetime account) { m_account = std::move(account); }
    // The account signed out: every cached file is deleted on the files worker, after
    // what was queued there.
    void wipe();
    // An account signed in: the cache is claimed for it on the files worker, before
    // whatever is asked of it after this, dropping files fetched for another account.
    void claim(const QString& accountId);

    // Whether the address's file is on disk, answered at once from an index on this
    // thread (no disk is touched): filled by one scan of the folder on the files worker
    // at start and after a claim, by every file placed here, and emptied with the cache.
    bool holds(const QUrl& address) const;

    // The automatic downloads' parts: "auto-download090" inside the cache's folder, so that
    // publishing one is a rename. Those a run left behind go once they are an hour old.
    const QString& transferFolder() const { return m_transfers; }

    int downloadsStarted() const { return m_downloads; }
    const MediaFileCache& cache() const { return *m_cache; }

private:
    struct Flight;
    // One GET into the part: its answer, the body written on the worker while it is 2xx
    // and within `limit` bytes (a part of the file, when only the whole will do, ends it).
    struct Answer {
        int status = 0;
        QUrl location;
        qint64 received = 0;
        qint64 total = -1;
        bool tooLarge = false;
        bool ranged = false;
        bool cancelled = false;
        int error = 0;
    };
    struct Staged {
        QUrl address;
        std::shared_ptr<MediaFileCache::Part> part;
    };
    // One capped GET into a "<UUID>.part" directly in `folder`: its outcome, and the part
    // while it holds what came (none after a failure, whose part is already gone).
    struct Capped {
        MediaAutoDownloadTransfer090 outcome;
        std::shared_ptr<MediaFileCache::Part> part;
    };
    QCoro::Task<Capped> capped(QNetworkRequest request, qint64 cap, QString folder, CancelToken cancel,
                               int deadlineMs);
    // A deadline above 0 ends the exchange after that many milliseconds, as a network failure.
    QCoro::Task<Answer> get(QNetworkRequest request, QUrl address, std::shared_ptr<MediaFileCache::Part> part,
                            qint64 limit, CancelToken cancel, bool wholeOnly, int deadlineMs = 0);
    QCoro::Task<QString> download(QUrl address, AccountLifetime account);
    // Fills the index from the folder, after what was queued on the files worker; `claiming`
    // claims the folder first. A wipe or a later claim meanwhile makes it a no-op.
    QCoro::Task<void> scan(std::optional<QString> claiming);
    void notePlaced(const QString& path, const QStringList& trimmed);

    QNetworkAccessManager& m_network;
    std::shared_ptr<MediaFileCache> m_cache;
    QString m_transfers;
    TokenSource m_token;
    Options m_options;
    std::unique_ptr<SerialQueue> m_files;
    std::unique_ptr<SerialQueue> m_decoder;
    QHash<QString, std::shared_ptr<Flight>> m_flights;
    QHash<QString, Staged> m_staged; // by the part's path
    AccountLifetime m_account = AccountLifetime::unended();
    int m_downloads = 0;
    QSet<QString> m_onDisk; // cache file names
    QSet<QString> m_sweptFolders;
    int m_indexEpoch = 0;
};

} // namespace qelt
