#pragma once
// Decoded chat GIFs and sticker images for the views that animate them, in a small
// cache of one signed-in session: at most 12 animations cached, 8 held by views, 2
// loads at a time and 32 MiB of decoded frames in all. Main thread only, apart from
// the loads' file and decoding work, which runs on two worker threads.

#include "Api/APIRequestSession.h"
#include "Media/ChatAnimation116.h"
#include "Media/ChatGIFDecoder116.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace qelt {

// The shared media file cache, as far as GIFs use it. Called from worker threads.
class ChatGIFFileCache {
public:
    virtual ~ChatGIFFileCache() = default;
    virtual std::optional<QString> cachedFile(const QUrl& url) = 0;
    // Copies the file in; the caller deletes its own copy.
    virtual void store(const QString& file, const QUrl& url) = 0;
};

class ChatGIFMedia116 : public QObject {
    Q_OBJECT
public:
    struct Key {
        APIRequestSession session;
        QUrl url;
        bool sticker = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // Both are called on the main thread and from workers: they must be thread-safe.
    using Current = std::function<bool(const APIRequestSession&)>;
    using Wanted = std::function<bool()>;
    using Fetch = std::function<QCoro::Task<QByteArray>(QUrl)>;

    static constexpr int maxEntries = 12;
    static constexpr int maxLeases = 8;
    static constexpr int maxInFlight = 2;
    static constexpr qint64 memoryBudget = ChatAnimation116::maximumCacheBytes;
    static constexpr int downloadTimeoutMs = 60'000;

    // Without a fetch, the default download over `network` is used. Downloads pass
    // through `transferFolder` (made private), by default the caches folder's
    // "chat-gif-transfer": never the shared temporary folder.
    ChatGIFMedia116(Current current, Fetch fetch = {}, ChatGIFFileCache* files = nullptr,
                    QNetworkAccessManager* network = nullptr, QString transferFolder = {}, QObject* parent = nullptr);
    ~ChatGIFMedia116() override;

    QCoro::Task<ChatGIFDecoded116> media(Key key, QUuid lease, Wanted isWanted);
    void release(const QUuid& lease);
    void invalidate();

    bool current(const APIRequestSession& session) const { return m_current(session); }
    // Distinct frames of entries and leases, each counted once.
    qint64 decodedBytes() const;
    int inFlight() const { return m_inFlight; }
    int entryCount() const { return int(m_entries.size()); }
    int leaseCount() const { return int(m_leases.size()); }
    bool holds(const Key& key) const;

    // The trusted address of a GIF attachment: on the API's own scheme, host and
    // port, under "/uploads/", without user info and without ".." in the path as
    // the server will read it (percent-decoded).
    static std::optional<QUrl> resolveURL(const std::optional<QString>& attachmentURL, const QString& apiBaseURL);

    // The default download: 60 s, at most 8 MiB, no cookies; any failure is `invalid`.
    static QCoro::Task<QByteArray> download(QNetworkAccessManager* network, QUrl url);

Q_SIGNALS:
    // invalidate() ran: the animated views drop what they hold.
    void invalidations();

private:
    struct Entry {
        Key key;
        ChatGIFDecoded116 value;
        quint64 touch = 0;
    };
    struct Lease {
        Key key;
        ChatGIFDecoded116 value;
    };

    void purge();
    QCoro::Task<ChatGIFDecoded116> load(Key key, Wanted isWanted);

    Current m_current;
    Fetch m_fetch;
    ChatGIFFileCache* m_files;
    QString m_transferFolder;
    std::vector<Entry> m_entries;
    QHash<QUuid, Lease> m_leases;
    quint64 m_sequence = 0;
    quint64 m_revision = 0;
    int m_inFlight = 0;
    std::shared_ptr<QThreadPool> m_workers;
};

} // namespace qelt
