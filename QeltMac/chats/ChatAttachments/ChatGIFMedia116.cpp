#include "ChatAttachments/ChatGIFMedia116.h"

#include "Media/WorkerJob.h"
#include "Support/AppPaths.h"
#include "Support/Error.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <exception>

namespace qelt {

namespace {

using Failure = ChatGIFDecoder116::Failure;

// Runs the job on a worker; its exception comes back on the awaiting thread.
template<typename T>
QCoro::Task<T> onWorker(std::shared_ptr<QThreadPool> pool, std::function<T()> job)
{
    return awaitWorkerJob<T>([pool](std::function<void()> work) { pool->start(std::move(work)); }, std::move(job));
}

// Counts the load as running from construction until it leaves, however it leaves.
struct InFlight {
    QPointer<QObject> owner;
    int* counter;
    InFlight(QObject* owner, int* counter) : owner(owner), counter(counter) { ++*counter; }
    ~InFlight()
    {
        if (owner)
            --*counter;
    }
};

// The scheme and host as written: QUrl lowers their case, and the origin must match the
// API's exactly.
struct RawOrigin {
    QString scheme;
    QString host;
};

std::optional<RawOrigin> rawOrigin(const QString& address, int port)
{
    const qsizetype colon = address.indexOf(QLatin1String("://"));
    if (colon < 0)
        return std::nullopt;
    const QStringView rest = QStringView(address).mid(colon + 3);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    QStringView authority = rest.first(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (port >= 0) {
        const qsizetype portColon = authority.lastIndexOf(u':');
        if (portColon >= 0)
            authority = authority.first(portColon);
    }
    return RawOrigin{address.left(colon), authority.toString()};
}

} // namespace

ChatGIFMedia116::ChatGIFMedia116(Current current, Fetch fetch, ChatGIFFileCache* files, QNetworkAccessManager* network,
                                 QString transferFolder, QObject* parent)
    : QObject(parent)
    , m_current(std::move(current))
    , m_fetch(std::move(fetch))
    , m_files(files)
    , m_transferFolder(transferFolder.isEmpty() ? AppPaths::cachesDirectory() + QStringLiteral("/chat-gif-transfer")
                                                : std::move(transferFolder))
    , m_workers(std::make_shared<QThreadPool>())
{
    m_workers->setMaxThreadCount(maxInFlight);
    m_workers->setObjectName(QStringLiteral("chat-gif"));
    if (!m_fetch) {
        QPointer<QNetworkAccessManager> manager(network);
        m_fetch = [manager](QUrl url) -> QCoro::Task<QByteArray> {
            if (!manager)
                throw ChatGIFDecoder116::Error(Failure::invalid);
            co_return co_await download(manager, std::move(url));
        };
    }
}

ChatGIFMedia116::~ChatGIFMedia116() = default;

void ChatGIFMedia116::purge()
{
    std::erase_if(m_entries, [this](const Entry& entry) { return !m_current(entry.key.session); });
    for (auto it = m_leases.begin(); it != m_leases.end();)
        it = m_current(it->key.session) ? std::next(it) : m_leases.erase(it);
}

bool ChatGIFMedia116::holds(const Key& key) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.key == key; });
}

QCoro::Task<ChatGIFDecoded116> ChatGIFMedia116::media(Key key, QUuid lease, Wanted isWanted)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_current(key.session) || !isWanted() || !key.session.scope.user || key.session.scope.user->isEmpty())
        throw CancellationError();
    purge();
    const std::optional<Lease> previous = m_leases.contains(lease) ? std::optional(m_leases.value(lease)) : std::nullopt;
    if (!previous && m_leases.size() >= maxLeases)
        throw ChatGIFDecoder116::Error(Failure::tooLarge);
    for (Entry& entry : m_entries) {
        if (entry.key == key) {
            entry.touch = ++m_sequence;
            m_leases.insert(lease, Lease{key, entry.value});
            co_return ChatGIFDecoded116(entry.value);
        }
    }
    if (m_inFlight >= maxInFlight)
        throw ChatGIFDecoder116::Error(Failure::tooLarge);
    QPointer<ChatGIFMedia116> self(this);
    InFlight running(this, &m_inFlight);
    const quint64 startRevision = m_revision;

    ChatGIFDecoded116 decoded = co_await load(key, isWanted);
    if (!self || m_revision != startRevision || !m_current(key.session) || !isWanted())
        throw CancellationError();
    if (!m_leases.contains(lease) && m_leases.size() >= maxLeases)
        throw CancellationError();
    const std::optional<Lease> before = m_leases.contains(lease) ? std::optional(m_leases.value(lease)) : std::nullopt;
    m_leases.insert(lease, Lease{key, decoded});
    while (decodedBytes() > memoryBudget && !m_entries.empty()) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                             [](const Entry& a, const Entry& b) { return a.touch < b.touch; });
        m_entries.erase(oldest);
    }
    if (decodedBytes() > memoryBudget) {
        if (before)
            m_leases.insert(lease, *before);
        else
            m_leases.remove(lease);
        throw ChatGIFDecoder116::Error(Failure::tooLarge);
    }
    const quint64 touch = ++m_sequence;
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.key == key; });
    m_entries.push_back(Entry{key, decoded, touch});
    while (m_entries.size() > std::size_t(maxEntries))
        m_entries.erase(m_entries.begin());
    co_return decoded;
}

QCoro::Task<ChatGIFDecoded116> ChatGIFMedia116::load(Key key, Wanted isWanted)
{
    // Holds nothing of the cache's state: only the closures, the folder and the workers.
    const Current current = m_current;
    const Fetch fetch = m_fetch;
    ChatGIFFileCache* files = m_files;
    const QString transferFolder = m_transferFolder;
    const std::shared_ptr<QThreadPool> workers = m_workers;
    const auto stillWanted = [current, isWanted, session = key.session] { return current(session) && isWanted(); };
    const auto cancelled = [stillWanted] { return !stillWanted(); };
    if (!stillWanted())
        throw CancellationError();
    const bool sticker = key.sticker;

    if (key.url.isLocalFile() || files) {
        const QUrl url = key.url;
        const auto local = [url, files, cancelled, sticker]() -> std::optional<ChatGIFDecoded116> {
            const std::optional<QString> path
                = url.isLocalFile() ? std::optional(url.toLocalFile()) : files->cachedFile(url);
            if (!path)
                return std::nullopt;
            const QByteArray bytes = ChatGIFDecoder116::readFile(QUrl::fromLocalFile(*path));
            if (cancelled())
                throw CancellationError();
            return ChatGIFDecoder116::decode(bytes, sticker, cancelled);
        };
        auto job = onWorker<std::optional<ChatGIFDecoded116>>(workers, local);
        std::optional<ChatGIFDecoded116> found = co_await std::move(job);
        if (found)
            co_return std::move(*found);
        if (key.url.isLocalFile())
            throw ChatGIFDecoder116::Error(Failure::invalid);
    }

    const QByteArray bytes = co_await fetch(key.url);
    if (!stillWanted())
        throw CancellationError();
    const QUrl url = key.url;
    std::function<ChatGIFDecoded116()> decodeFetched = [bytes, url, files, transferFolder, cancelled, sticker] {
        if (files) {
            if (!AppPaths::makePrivateDirectory(transferFolder))
                throw std::runtime_error("transfer folder not private");
            const QString path = transferFolder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::runtime_error("transfer copy not written");
            files->store(path, url);
            QFile::remove(path);
        }
        if (cancelled())
            throw CancellationError();
        return ChatGIFDecoder116::decode(bytes, sticker, cancelled);
    };
    auto job = onWorker<ChatGIFDecoded116>(workers, std::move(decodeFetched));
    co_return co_await std::move(job);
}

void ChatGIFMedia116::release(const QUuid& lease)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_leases.remove(lease);
}

void ChatGIFMedia116::invalidate()
{
    Q_ASSERT(QThread::currentThread() == thread());
    ++m_revision;
    m_entries.clear();
    m_leases.clear();
    Q_EMIT invalidations();
}

qint64 ChatGIFMedia116::decodedBytes() const
{
    QSet<qint64> seen;
    qint64 total = 0;
    const auto count = [&](const ChatGIFDecoded116& value) {
        for (const QImage& frame : value.frames) {
            if (seen.contains(frame.cacheKey()))
                continue;
            seen.insert(frame.cacheKey());
            total += qint64(frame.bytesPerLine()) * frame.height();
        }
    };
    for (const Entry& entry : m_entries)
        count(entry.value);
    for (const Lease& lease : m_leases)
        count(lease.value);
    return total;
}

std::optional<QUrl> ChatGIFMedia116::resolveURL(const std::optional<QString>& attachmentURL, const QString& apiBaseURL)
{
    if (!attachmentURL || attachmentURL->isEmpty())
        return std::nullopt;
    const QString absolute = attachmentURL->startsWith(QLatin1String("http")) ? *attachmentURL : apiBaseURL + *attachmentURL;
    const QUrl url(absolute, QUrl::StrictMode);
    const QUrl base(apiBaseURL, QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || url.isRelative())
        return std::nullopt;
    if (url.scheme() != base.scheme() || url.host() != base.host() || url.port() != base.port())
        return std::nullopt;
    const std::optional<RawOrigin> rawURL = rawOrigin(absolute, url.port());
    const std::optional<RawOrigin> rawBase = rawOrigin(apiBaseURL, base.port());
    if (!rawURL || !rawBase || rawURL->scheme != rawBase->scheme || rawURL->host != rawBase->host)
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.userInfo() != QString())
        return std::nullopt;
    const QString encoded = url.path(QUrl::FullyEncoded);
    const QString decoded = url.path(QUrl::FullyDecoded);
    if (!encoded.startsWith(QLatin1String("/uploads/")) || encoded.contains(QLatin1String(".."))
        || decoded.contains(QLatin1String("..")) || !decoded.startsWith(QLatin1String("/uploads/")))
        return std::nullopt;
    return url;
}

QCoro::Task<QByteArray> ChatGIFMedia116::download(QNetworkAccessManager* network, QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(downloadTimeoutMs);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    QByteArray body;
    bool overCap = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &overCap] {
        body += reply->readAll();
        if (body.size() > ChatGIFDecoder116::maxInputBytes) {
            overCap = true;
            reply->abort();
        }
    });
    co_await qCoro(reply).waitForFinished();
    if (!overCap)
        body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (overCap || reply->error() != QNetworkReply::NoError || status < 200 || status > 299
        || body.size() > ChatGIFDecoder116::maxInputBytes)
        throw ChatGIFDecoder116::Error(Failure::invalid);
    co_return body;
}

} // namespace qelt
