#pragma once
// Pictures and videos of public channel posts, fetched from ordinary web servers
// under strict rules: https only (plain http only to this machine), no cookies,
// credentials or cache, a byte limit per kind enforced while the body streams in,
// a content-type check, at most five redirects and, for videos, the file signature.
// Never through the REST client and never with the user's token. Main thread; the
// video file work runs on a worker.

#include "Api/CancelToken.h"
#include "Media/MediaFileCache.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QDateTime;
#include <QCoro/QCoroTask>

#include <memory>
#include <mutex>

namespace qelt {

class ChannelMediaError final : public Error {
public:
    enum class Case { httpStatus, invalidURL, invalidResponse, unsupportedMedia, tooLarge, tooManyRedirects };
    explicit ChannelMediaError(Case c, int status = 0) : which(c), status(status) {}
    QString description() const override;
    Case which;
    int status;
    friend bool operator==(const ChannelMediaError& a, const ChannelMediaError& b)
    {
        return a.which == b.which && a.status == b.status;
    }
};

// The transfer itself failed (no answer, refused, timed out, TLS refused).
class ChannelMediaTransportError final : public Error {
public:
    explicit ChannelMediaTransportError(QString reason) : reason(std::move(reason)) {}
    QString description() const override { return QStringLiteral("transport: ") + reason; }
    QString reason;
};

class ChannelMediaLoader;

// A private temporary copy of a downloaded video, deleted once: by removeFile() or
// when the last holder lets go.
class ChannelMediaFile {
public:
    // The video at the address from the loader's cache when a valid copy is there, else
    // downloaded into it; each load gets a copy of its own.
    static QCoro::Task<std::shared_ptr<ChannelMediaFile>> load(QUrl url, ChannelMediaLoader& media,
                                                               CancelToken cancel = {});

    explicit ChannelMediaFile(QString path) : m_path(std::move(path)) {}
    ~ChannelMediaFile() { removeFile(); }
    ChannelMediaFile(const ChannelMediaFile&) = delete;
    ChannelMediaFile& operator=(const ChannelMediaFile&) = delete;

    const QString& path() const { return m_path; }
    void removeFile();

private:
    QString m_path;
    std::mutex m_mutex;
    bool m_removed = false;
};

class ChannelMediaLoader {
public:
    enum class Kind { image, video };

    // The videos already downloaded, by address, within this bound.
    static constexpr qint64 videoCacheBound = 134'217'728;
    static constexpr qint64 imageLimit = 10'485'760;
    static constexpr qint64 videoLimit = 26'214'400;
    static constexpr int maxRedirects = 5;
    static constexpr int requestTimeoutMs = 30'000;
    static constexpr int resourceTimeoutMs = 120'000;

    // The cache and the temporary copies live in private folders (0700) of the
    // caches folder unless given; never in the shared temporary folder.
    explicit ChannelMediaLoader(QString cacheFolder = {}, QString temporaryFolder = {});
    ~ChannelMediaLoader();

    // A picture's bytes: needs no cache, so no loader either.
    static QCoro::Task<QByteArray> loadChannelImageData(QUrl url, CancelToken cancel = {});

    // The shared transfer of both entries; public for the limit tests.
    static QCoro::Task<QByteArray> fetch(QUrl url, Kind kind, qint64 limitBytes, CancelToken cancel = {});

    const QString& temporaryFolder() const { return m_temporaryFolder; }
    // Deletes the copies last written before `before` (and any link) in the folder; the
    // first loader of each folder in a process does it on its worker.
    static void sweepCopies(const QString& folder, const QDateTime& before);
    MediaFileCache& cache() { return m_cache; }

private:
    friend class ChannelMediaFile;

    MediaFileCache m_cache;
    QString m_temporaryFolder;
    std::shared_ptr<SerialQueue> m_files;
};

} // namespace qelt
