/*
 * Fetches media from allowed addresses, keeps it in a disk cache and hands out file paths and
 * decoded images. A request looks in the cache, then joins or starts a download that streams into
 * a part and commits it under the address's name. Queued disk work runs in order on one serial
 * worker and decoding on another, while the name index, running downloads and staged parts belong
 * to the service. Coroutines test a QPointer after suspending, because the service may have gone
 * meanwhile. Automatic downloads take their own path: a capped transfer is staged first, then
 * published or discarded through the ports.
 */
#include "MediaCache/MediaFileService.h"

#include "Api/PrivateNetworkManager.h"
#include "Api/SecureAddress.h"
#include "Media/CacheTrim.h"
#include "Media/MediaFileCache.h"
#include "Media/MediaProbe.h"
#include "MediaCache/MediaAddress.h"
#include "Support/AppPaths.h"
#include "Support/AwaitOnWorker.h"
#include "Support/PrivateFiles.h"
#include "Support/SerialQueue.h"
#include "Support/SharedTask.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

#include <cerrno>
#include <climits>
#include <exception>
#include <tuple>

Q_LOGGING_CATEGORY(lcMediaFiles, "ru.soluvan.qelt.media-files")

namespace qelt {

using Case = MediaFileError::Case;

namespace {

// The bearer for the server's own addresses; none when the store cannot give it. The token
// source is copied, so the read outlives a service that goes meanwhile.
QCoro::Task<std::optional<QString>> readToken(MediaFileService::TokenSource token)
{
    // The call that makes the task stands inside the try as well, so a source that throws before
    // returning one also ends as no token, and the request goes out without it.
    try {
        auto reading = token();
        co_return co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Rounds to the nearest whole 1,048,576 bytes by adding half of it before the integer division:
// 1,572,864 bytes give 2,097,152 / 1,048,576 = 2, and one byte less gives 1.
QString megabytes(qint64 bytes) { return QString::number((bytes + 524'288) / 1'048'576); }

} // namespace

QString MediaFileError::description() const
{
    // Indexed by the enumerator's number, so the order here must follow the declaration of Case,
    // and a new case needs its name at the same position.
    static const char* names[] = {"refusedAddress", "notFound", "httpStatus", "tooLarge",
                                  "empty",          "network",  "disk",       "undecodable"};
    return QString::fromLatin1(names[int(which)]) + QLatin1Char(' ') + QString::number(detail);
}

QString MediaFileError::userMessage() const
{
    // There is no default, so a compiler that checks switches over enums can point out a case
    // added without a text. What detail means depends on the case: an HTTP status, a byte limit or
    // an errno value.
    switch (which) {
    case Case::refusedAddress:
        return QStringLiteral("Этот файл не загружается: его адрес не принадлежит серверу.");
    case Case::notFound:
        return QStringLiteral("Файла больше нет на сервере.");
    case Case::httpStatus:
        return QStringLiteral("Сервер не отдал файл (код %1). Попробуйте позже.").arg(detail);
    case Case::tooLarge:
        // For this case detail is the limit that was passed, not the size of the file.
        return QStringLiteral("Файл слишком большой: больше %1 МБ.").arg(megabytes(detail));
    case Case::empty:
        return QStringLiteral("Сервер прислал пустой файл.");
    case Case::network:
        return QStringLiteral("Не удалось загрузить файл. Проверьте подключение к интернету.");
    case Case::disk:
        return detail == ENOSPC ? QStringLiteral("Не удалось сохранить файл: на диске нет места.")
                                : QStringLiteral("Не удалось сохранить файл в папку кэша на этом компьютере.");
    case Case::undecodable:
        return QStringLiteral("Не удалось открыть изображение: файл повреждён или слишком большой.");
    }
    return {};
}

// One running download shared by the callers who want the same address. The table, the download's
// coroutine and its waiters hold it by shared_ptr, so removing it from the table takes nothing
// from those still waiting. Either path or error is filled in before done finishes; waiters read
// them after that.
struct MediaFileService::Flight {
    // The account the download was begun under. A caller who finds this one ended replaces the
    // flight instead of joining it.
    AccountLifetime account;
    SharedTask done;
    QString path;
    // Kept as an exception_ptr so that several waiters can each rethrow the same failure.
    std::exception_ptr error;
};

std::shared_ptr<MediaFileCache> MediaFileService::defaultCache()
{
    return std::make_shared<MediaFileCache>(AppPaths::cachesDirectory() + QStringLiteral("/qelt-media-cache"),
                                            CacheTrim::mediaMaxBytes);
}

// m_transfers is built from m_cache, and members are initialised in the order of their
// declaration, so m_cache has to be declared ahead of it. Without a cache the transfers folder is
// an empty string and neither the sweep nor the first scan is started.
MediaFileService::MediaFileService(QNetworkAccessManager& network, std::shared_ptr<MediaFileCache> cache,
                                   TokenSource token, Options options, QObject* parent)
    : MediaFiles(parent)
    , m_network(network)
    , m_cache(std::move(cache))
    , m_transfers(m_cache ? m_cache->root() + QStringLiteral("/auto-download090") : QString())
    , m_token(std::move(token))
    , m_options(std::move(options))
    , m_files(std::make_unique<SerialQueue>(QStringLiteral("media-files"), SerialQueue::Priority::utility))
    // Pictures decode for someone looking at the screen: not below ordinary threads, where
    // a loaded machine would leave them waiting behind every other program.
    , m_decoder(std::make_unique<SerialQueue>(QStringLiteral("media-decode")))
{
    // Parts a crash left behind go first on the worker every part is begun on, and only
    // those written before now, so that none of this run's is touched; of the automatic
    // downloads' parts only those an hour old, bounded, as their folder has no other owner.
    if (m_cache) {
        // The time is taken here, when the job is queued, not when the worker reaches it. Read on
        // the worker it could be later than a part of this run.
        m_files->submit([cache = m_cache, transfers = m_transfers, started = QDateTime::currentDateTimeUtc()] {
            cache->sweepParts(started);
            MediaFileCache::sweepStaleParts(transfers, started);
        });
        scan(std::nullopt);
    }
}

MediaFileService::~MediaFileService() = default;

// Forgets the running downloads without stopping them: their coroutines hold their own flights and
// still answer their waiters, while a new request for the same address starts afresh. The raised
// epoch makes a scan already under way drop its names, which would otherwise bring deleted files
// back into the index. The deletion itself waits its turn behind the disk work already queued.
void MediaFileService::wipe()
{
    m_flights.clear();
    m_onDisk.clear();
    ++m_indexEpoch;
    m_files->submit([cache = m_cache] { cache->clear(); });
}

void MediaFileService::claim(const QString& accountId)
{
    // Another account's files may go: the index is taken again from what stays.
    m_onDisk.clear();
    // The returned task is not awaited; the scan runs on by itself. Until it ends, holds() answers
    // false for files that have not been noted again.
    scan(accountId);
}

// Lists the cache's file names on the files worker and merges them into the index. With an account
// given, the cache is claimed for it in the same worker step, so the list shows what is left after
// the claim.
QCoro::Task<void> MediaFileService::scan(std::optional<QString> claiming)
{
    QPointer<MediaFileService> self(this);
    // The newest scan wins. If one runs with epoch 4 and a claim starts another with 5, the first
    // finds 5 on its return and drops a list taken before the claim.
    const int epoch = ++m_indexEpoch;
    auto cache = m_cache;
    auto listing = awaitOnWorker(*m_files, [cache, claiming] {
        if (claiming)
            cache->claim(*claiming);
        return cache->fileNames();
    });
    const QSet<QString> names = co_await std::move(listing);
    // What was placed while the scan ran is in it too, or came after it here.
    if (self && self->m_indexEpoch == epoch)
        self->m_onDisk.unite(names);
}

// Brings the index up to date after a commit and its trim. The placed name goes in last, so it
// stays even if it is also among the trimmed ones. The index holds bare names: "/cache/a.jpg" is
// entered as "a.jpg", and a path without a slash is entered whole, since lastIndexOf gives -1 and
// mid starts at 0.
void MediaFileService::notePlaced(const QString& path, const QStringList& trimmed)
{
    for (const QString& name : trimmed)
        m_onDisk.remove(name);
    m_onDisk.insert(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// Answers from the index alone, without touching the disk, so it can be called while drawing. The
// answer is a hint: it may be false before the first scan ends, and true for a file removed behind
// the index until cachedFile() looks for it.
bool MediaFileService::holds(const QUrl& address) const
{
    if (!m_cache || !address.isValid() || address.isLocalFile()
        || !MediaAddress::isAllowed(address, m_options.server, m_options.hosts))
        return false;
    return m_onDisk.contains(MediaFileCache::fileName(address));
}

std::optional<QUrl> MediaFileService::address(const QString& text) const
{
    return MediaAddress::resolve(text, m_options.server, m_options.hosts);
}

// Looks on the disk itself and corrects the index either way. An address that is not allowed gives
// the same empty answer as a file that is not there, so a caller who must tell them apart checks
// the address first, as file() does.
QCoro::Task<std::optional<QString>> MediaFileService::cachedFile(QUrl address)
{
    if (!MediaAddress::isAllowed(address, m_options.server, m_options.hosts))
        co_return std::nullopt;
    QPointer<MediaFileService> self(this);
    auto cache = m_cache;
    auto lookUp = awaitOnWorker(*m_files, [cache, address] { return cache->cachedFile(address); });
    std::optional<QString> hit = co_await std::move(lookUp);
    // The disk has the last word: a file trimmed or removed behind the index leaves it here.
    if (self) {
        if (hit)
            notePlaced(*hit, {});
        else
            m_onDisk.remove(MediaFileCache::fileName(address));
    }
    co_return hit;
}

// Gives the path of the address's file, from the disk if it is there and otherwise by a download
// shared with the other callers. Throws MediaFileError for a failure, and a cancellation when the
// service goes or the account ends while waiting.
QCoro::Task<QString> MediaFileService::file(QUrl address)
{
    if (!MediaAddress::isAllowed(address, m_options.server, m_options.hosts))
        throw MediaFileError(Case::refusedAddress);
    // Taken before the first suspension, so the checks below concern the account that asked, not
    // one that signed in during the wait.
    const AccountLifetime account = m_account;
    QPointer<MediaFileService> self(this);
    auto lookUp = cachedFile(address);
    const std::optional<QString> hit = co_await std::move(lookUp);
    if (!self)
        throw CancellationError();
    account.check();
    if (hit)
        co_return *hit;

    const QString key = address.toString(QUrl::FullyEncoded);
    // Nothing suspends between this lookup and the insert below, so two callers returning from
    // their disk lookups cannot both start a download for one key.
    std::shared_ptr<Flight> flight = m_flights.value(key);
    // An ended account's download answers a cancellation; the next one starts its own.
    if (!flight || !flight->account.alive()) {
        flight = std::make_shared<Flight>();
        flight->account = account;
        m_flights.insert(key, flight);
        ++m_downloads;
        // Takes all it needs as parameters and captures nothing. Parameters are copied into the
        // coroutine's frame, while captures would live in this local closure, which is gone before
        // the download ends.
        auto run = [](MediaFileService* service, QUrl address, AccountLifetime account, QString key,
                      std::shared_ptr<Flight> flight) -> QCoro::Task<void> {
            QPointer<MediaFileService> self(service);
            try {
                auto fetching = service->download(address, account);
                flight->path = co_await std::move(fetching);
            } catch (...) {
                flight->error = std::current_exception();
            }
            // Removes its own flight only. After a wipe or an account change the key may already
            // belong to a newer download, which must stay joinable.
            if (self && self->m_flights.value(key) == flight)
                self->m_flights.remove(key);
            // Comes after the result is stored and the table is tidied, and runs even if the
            // service has gone; without it the waiters would never resume.
            flight->done.finish();
        };
        run(this, address, account, key, flight); // runs on; the flight tells its end
    }
    co_await flight->done;
    if (flight->error)
        std::rethrow_exception(flight->error);
    if (!self)
        throw CancellationError();
    account.check();
    co_return QString(flight->path);
}

// Sends one request and streams an accepted body into the part, up to limit bytes. It judges
// nothing beyond that: status, redirect target, error and byte count go back in the Answer for
// download() or capped() to interpret. Writes are only queued here, so a caller learns of their
// result through a later job on the same worker.
QCoro::Task<MediaFileService::Answer> MediaFileService::get(QNetworkRequest request, QUrl address,
                                                            std::shared_ptr<MediaFileCache::Part> part, qint64 limit,
                                                            CancelToken cancel, bool wholeOnly, int deadlineMs)
{
    QPointer<MediaFileService> self(this);
    SerialQueue& files = *m_files;
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(m_network.get(request));
    QNetworkReply* raw = reply.get();
    // Bound to the reply: it goes with it.
    if (deadlineMs > 0)
        QTimer::singleShot(deadlineMs, raw, [raw] { raw->abort(); });
    Answer answer;
    bool accepted = false;
    int lastPercent = -1;
    qint64 lastAnnounced = 0;

    // Drains what the reply has ready. It runs on readyRead and once more after the end, and its
    // references point into this coroutine's frame, which stays alive while suspended.
    const auto take = [&, raw] {
        if (!raw->isOpen())
            return;
        // Read before the tests, so the body of an answer that was not accepted, such as an error
        // page, is taken out of the reply and dropped rather than written.
        const QByteArray chunk = raw->readAll();
        if (!accepted || answer.tooLarge || chunk.isEmpty())
            return;
        // Tested before writing, so the part never grows past the limit. With a limit of 100 and
        // 90 bytes received, a chunk of 20 brings the count to 110 and is not written. The flag is
        // set before abort(), which can emit signals at once.
        if (answer.received + chunk.size() > limit) {
            answer.received += chunk.size();
            answer.tooLarge = true;
            raw->abort();
            return;
        }
        answer.received += chunk.size();
        // The chunk is captured by value because the write happens later on the worker; the serial
        // queue keeps the chunks in the order they came.
        files.submit([part, chunk] { part->write(chunk.constData(), chunk.size()); });
        const qint64 total = answer.total;
        // With a known total this is a whole percent: 512,000 of 2,048,000 bytes give 25. With an
        // unknown one it stays -1, equal to lastPercent, so the test below announces after 262,144
        // further bytes instead. Either way listeners are spared a signal for each small chunk.
        const int percent = total > 0 ? int(answer.received * 100 / total) : -1;
        if (self && (percent != lastPercent || (total <= 0 && answer.received - lastAnnounced >= 262'144))) {
            lastPercent = percent;
            lastAnnounced = answer.received;
            // Announced under the address the caller passed, not the request's own, so listeners
            // still recognise the download after a redirect.
            Q_EMIT self->progress(address, answer.received, total);
        }
    };
    // The headers decide whether the body is kept. accepted turns true only for a success status
    // that passes the checks below, so redirect and error bodies never reach the part.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&, raw] {
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299)
            return;
        answer.ranged = status == 206 || raw->hasRawHeader("Content-Range");
        // A whole file comes only as a plain 200: any other success carries nothing to keep,
        // whatever length it declares.
        if (wholeOnly && (answer.ranged || status != 200)) {
            raw->abort();
            return;
        }
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            // A declared length over the limit ends the request before any of its body is written.
            // A missing length is no obstacle, as take counts the bytes itself.
            answer.total = length.toLongLong();
            if (answer.total > limit) {
                answer.tooLarge = true;
                raw->abort();
                return;
            }
        }
        accepted = true;
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    // Queued: the reply must not finish inside the canceller's call.
    const CancelToken::Registration stopping = cancel.onCancel([raw] {
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    if (!self)
        throw CancellationError();
    // Picks up bytes still buffered when the reply finished; without this the end of a file could
    // be lost.
    take();
    // The handlers refer to locals of this frame, so they are cut off before it ends, whenever the
    // reply itself is deleted.
    raw->disconnect();
    answer.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    answer.error = raw->error();
    // Read from the token because an abort leaves the same kind of error whether the canceller,
    // the deadline or the limit caused it.
    answer.cancelled = cancel.isCancelled();
    co_return answer;
}

// Downloads an address into the cache and returns the committed path. Redirects are followed here
// one by one, so that each target is checked before anything is sent to it. Failures are collected
// in the loop and thrown after it, once the part has been given up.
QCoro::Task<QString> MediaFileService::download(QUrl address, AccountLifetime account)
{
    QPointer<MediaFileService> self(this);
    std::optional<QString> accessToken;
    if (m_token && MediaAddress::isServerOrigin(address, m_options.server)) {
        accessToken = co_await readToken(m_token);
        if (!self)
            throw CancellationError();
        account.check();
    }

    auto cache = m_cache;
    auto beginning = awaitOnWorker(*m_files, [cache, address]() -> std::shared_ptr<MediaFileCache::Part> {
        return cache->beginPart(address);
    });
    std::shared_ptr<MediaFileCache::Part> part = co_await std::move(beginning);
    if (!self)
        throw CancellationError();
    SerialQueue& files = *m_files;
    // No errno is at hand at this point, so EACCES stands in; userMessage() turns it into the
    // general text about the cache folder.
    if (!part)
        throw MediaFileError(Case::disk, EACCES);

    QUrl hop = address;
    std::optional<MediaFileError> failure;
    bool cancelled = false;
    // Each pass is one request, and redirects counts those already followed. With maxRedirects at
    // 3, three are followed and a fourth is refused. The same part serves all passes, since a
    // redirect's body is never written to it.
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request = privateNetworkRequest(hop);
        request.setTransferTimeout(m_options.transferTimeoutMs);
        // Decided anew for each hop: a redirect from the server to another allowed host goes on
        // without the token.
        if (accessToken && MediaAddress::isServerOrigin(hop, m_options.server))
            request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
        auto getting = get(request, address, part, m_options.maxDownloadBytes, CancelToken(), false);
        const Answer answer = co_await std::move(getting);
        if (!self)
            throw CancellationError(); // its worker has run every write; the part goes here
        // Tested with alive() rather than check(), which would throw past the discarding of the
        // part below.
        if (!account.alive()) {
            cancelled = true;
            break;
        }
        if (answer.tooLarge) {
            // detail is an int, so a larger limit is clamped: 3,221,225,472 becomes 2,147,483,647,
            // which userMessage() shows as 2048.
            failure = MediaFileError(Case::tooLarge, int(std::min<qint64>(m_options.maxDownloadBytes, INT_MAX)));
            break;
        }
        const int status = answer.status;
        if (status >= 300 && status < 400 && answer.location.isValid()) {
            // Location may be relative, so it is resolved against the hop that sent it, not
            // against the first address.
            const QUrl next = hop.resolved(answer.location);
            if (redirects >= m_options.maxRedirects || !SecureAddress::allowsRedirect(hop, next)
                || !MediaAddress::isAllowed(next, m_options.server, m_options.hosts)) {
                qCDebug(lcMediaFiles) << "redirect refused";
                failure = MediaFileError(Case::refusedAddress);
                break;
            }
            hop = next;
            continue;
        }
        // The status is judged before the reply's error, because Qt also reports an error for 4xx
        // and 5xx answers, and these would otherwise all read as network trouble. Status 0 means
        // no HTTP answer came. A success with an error, such as a body cut short, counts as a
        // network failure, not as a file. A 3xx without a Location ends as httpStatus.
        if (status == 404 || status == 410)
            failure = MediaFileError(Case::notFound, status);
        else if (status != 0 && (status < 200 || status > 299))
            failure = MediaFileError(Case::httpStatus, status);
        else if (answer.error != QNetworkReply::NoError || status == 0) {
            qCDebug(lcMediaFiles) << "download failed" << answer.error;
            failure = MediaFileError(Case::network);
        } else if (answer.received == 0)
            failure = MediaFileError(Case::empty);
        break;
    }
    if (failure || cancelled) {
        // The part is gone before the failure is told.
        auto discarding = awaitOnWorker(files, [part = std::move(part)]() mutable { part.reset(); });
        co_await std::move(discarding);
        if (cancelled)
            throw CancellationError();
        throw *failure;
    }

    // Queued behind the body's writes, so the commit comes after the last of them. The trim
    // follows in the same worker step, and the names it removed come back for the index.
    auto committing = awaitOnWorker(files, [part, cache]() -> std::tuple<std::optional<QString>, int, QStringList> {
        const auto path = part->commit(false);
        return {path, part->error(), path ? cache->trim(path) : QStringList()};
    });
    const auto [path, error, trimmed] = co_await std::move(committing);
    if (!path)
        throw MediaFileError(Case::disk, error);
    if (!self)
        throw CancellationError();
    account.check();
    notePlaced(*path, trimmed);
    co_return QString(*path);
}

// Downloads a whole file of at most cap bytes into a part in the given folder and leaves it
// unpublished. Success hands the part to the caller, who then decides its fate; a null part means
// failure, with the reason in the outcome. Redirects are not followed and any Authorization header
// is the caller's business. Failures are returned rather than thrown, but the CancellationError
// from get() when the service goes passes through.
QCoro::Task<MediaFileService::Capped> MediaFileService::capped(QNetworkRequest request, qint64 cap, QString folder,
                                                               CancelToken cancel, int deadlineMs)
{
    using Transfer = MediaAutoDownloadTransfer090;
    using Failure = MediaAutoDownloadFailure090;
    if (cap < 1 || cancel.isCancelled())
        co_return Capped{Transfer::failed(Failure::cancelled, 0), nullptr};
    QPointer<MediaFileService> self(this);
    const AccountLifetime account = m_account;
    const QUrl address = request.url();
    auto cache = m_cache;
    auto beginning = awaitOnWorker(*m_files, [cache, address, folder]() -> std::shared_ptr<MediaFileCache::Part> {
        return cache->beginPart(address, folder);
    });
    std::shared_ptr<MediaFileCache::Part> part = co_await std::move(beginning);
    if (!self)
        co_return Capped{Transfer::failed(Failure::cancelled, 0), nullptr};
    if (!part)
        co_return Capped{Transfer::failed(Failure::transport, 0), nullptr};

    Answer answer;
    // The cancel may have come while the part was being begun; then no request is sent at all.
    if (!cancel.isCancelled()) {
        auto getting = get(request, address, part, cap, cancel, true, deadlineMs);
        answer = co_await std::move(getting);
    } else {
        answer.cancelled = true;
    }
    if (!self)
        co_return Capped{Transfer::failed(Failure::cancelled, answer.received), nullptr};
    // Every write has run once this answers; a failed one fails the transfer.
    auto flushing = awaitOnWorker(*m_files, [part] { return part->error(); });
    const int writeError = co_await std::move(flushing);

    const int status = answer.status;
    std::optional<Failure> failure;
    // The order matters. A cancelled or oversized transfer was aborted and may still carry status
    // 200 with an error, so both are recognised before the status is looked at; otherwise they
    // would be reported as transport failures.
    if (answer.cancelled || !account.alive() || !self)
        failure = Failure::cancelled;
    else if (answer.tooLarge)
        failure = Failure::tooLarge;
    else if (status == 200 && !answer.ranged)
        failure = answer.error != QNetworkReply::NoError || writeError ? std::optional(Failure::transport)
                  : answer.received == 0                               ? std::optional(Failure::invalidResponse)
                                                                       : std::nullopt;
    else if (status == 0 || status >= 500)
        failure = Failure::transport;
    else if (status == 401)
        failure = Failure::unauthorized;
    else if (status == 403 || status == 404)
        failure = Failure::forbidden;
    else // a redirect (never followed), a range or any other answer
        failure = Failure::invalidResponse;

    if (failure) {
        if (self) {
            auto discarding = awaitOnWorker(*m_files, [part = std::move(part)]() mutable { part.reset(); });
            co_await std::move(discarding);
        }
        co_return Capped{Transfer::failed(*failure, answer.received), nullptr};
    }
    const QString file = part->path();
    co_return Capped{Transfer::downloaded(file, answer.received), std::move(part)};
}

// Runs a capped transfer for the automatic downloads and stages its part under the part's path.
// The engine gets just the outcome with that path, and names the file by it in prepare and
// discard.
QCoro::Task<MediaAutoDownloadTransfer090> MediaFileService::transfer(MediaAutoDownloadRequest090 request, qint64 cap,
                                                                    CancelToken cancel)
{
    QPointer<MediaFileService> self(this);
    const QUrl address = request.url;
    QNetworkRequest asked = privateNetworkRequest(address);
    asked.setTransferTimeout(MediaAutoDownloadRequest090::timeoutMs);
    asked.setRawHeader("Authorization", "Bearer " + request.bearer.toUtf8());
    auto transferring = capped(asked, cap, m_transfers, std::move(cancel), request.wholeTimeoutMs);
    Capped got = co_await std::move(transferring);
    if (!got.part)
        co_return got.outcome;
    if (!self)
        co_return MediaAutoDownloadTransfer090::failed(MediaAutoDownloadFailure090::cancelled, got.outcome.bytes);
    const QString file = got.part->path();
    // The staged entry keeps the unpublished part alive between the engine's calls. The address is
    // stored with it so that prepare can refuse a file fetched for a different one.
    m_staged.insert(file, Staged{address, std::move(got.part)});
    co_return got.outcome;
}

// Downloads a file, lets read look at it once and deletes it, without entering it in the cache or
// the index. read runs on the files worker, so it must not touch objects of the caller's thread,
// and other disk work waits until it returns. True means that the download succeeded and the
// reading step has run.
QCoro::Task<bool> MediaFileService::readOnce(QUrl address, qint64 cap, QString folder,
                                             std::function<void(const QString& path)> read)
{
    if (!m_cache || folder.isEmpty() || !MediaAddress::isAllowed(address, m_options.server, m_options.hosts))
        co_return false;
    QPointer<MediaFileService> self(this);
    const AccountLifetime account = m_account;
    std::optional<QString> accessToken;
    if (m_token && MediaAddress::isServerOrigin(address, m_options.server)) {
        accessToken = co_await readToken(m_token);
        if (!self || !account.alive())
            co_return false;
    }
    // Ahead of the folder's first part on the same worker; a folder not privately ours is
    // left alone, and no part is begun in it either.
    if (!m_sweptFolders.contains(folder)) {
        // Entered before the sweep is queued, so a second call for the same folder does not queue
        // another.
        m_sweptFolders.insert(folder);
        m_files->submit([folder, started = QDateTime::currentDateTimeUtc()] {
            if (isPrivateFolder(folder))
                MediaFileCache::sweepStaleParts(folder, started);
        });
    }

    QNetworkRequest asked = privateNetworkRequest(address);
    asked.setTransferTimeout(readOnceTimeoutMs);
    if (accessToken)
        asked.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    Capped got;
    try {
        auto transferring = capped(asked, cap, folder, CancelToken(), readOnceTimeoutMs);
        got = co_await std::move(transferring);
    } catch (...) {
        co_return false; // the service went meanwhile
    }
    if (!got.part || !self)
        co_return false; // the part goes with this frame
    // Read and deleted in one step, so the file never outlives its reading.
    auto reading = awaitOnWorker(*m_files, [part = std::move(got.part), read = std::move(read)]() mutable {
        if (read)
            read(part->path());
        part.reset();
    });
    co_await std::move(reading);
    co_return true;
}

// Builds the functions through which the engine uses this service. They hold it by QPointer, so an
// engine that outlives it gets empty or cancelled answers.
MediaAutoDownloadEngine090::Ports MediaFileService::autoDownloadPorts()
{
    using Kind = MediaAutoDownloadKind090;
    QPointer<MediaFileService> self(this);
    MediaAutoDownloadEngine090::Ports ports;
    // Captures of a coroutine lambda live in the stored function, not in the coroutine's frame. So
    // self is used here only before the suspension, and a change that needs it afterwards must
    // copy it into a local first.
    ports.cached = [self](QUrl url, Kind) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto lookUp = self->cachedFile(url);
        const std::optional<QString> hit = co_await std::move(lookUp);
        co_return hit.has_value();
    };
    ports.transfer = [self](MediaAutoDownloadRequest090 request, qint64 cap,
                            CancelToken cancel) -> QCoro::Task<MediaAutoDownloadTransfer090> {
        if (!self)
            co_return MediaAutoDownloadTransfer090::failed(MediaAutoDownloadFailure090::cancelled, 0);
        auto running = self->transfer(std::move(request), cap, std::move(cancel));
        co_return co_await std::move(running);
    };
    // The part already lies inside the cache's folder: publishing it is one rename, to
    // where the feed, the viewer and the player look for the address's file.
    ports.prepare = [self](QUrl url, Kind, QString file) -> QCoro::Task<std::optional<MediaAutoDownloadPrepared090>> {
        if (!self)
            co_return std::nullopt;
        const auto staged = self->m_staged.constFind(file);
        if (staged == self->m_staged.constEnd() || staged->address != url)
            co_return std::nullopt;
        // Held until the preparation is discarded, then let go on the files worker: an
        // unpublished part's removal is disk work, and the engine drops its copy here.
        auto held = std::make_shared<std::shared_ptr<MediaFileCache::Part>>(staged->part);
        const QString target = staged->part->target();
        MediaAutoDownloadPrepared090 prepared;
        // Commits on the calling thread and enters the name at once, so holds() is true as soon as
        // this returns. The trim is left to afterPublish, since it walks the folder.
        prepared.publish = [self, held, target] {
            const bool published = *held && (*held)->commit(false).has_value();
            if (published && self)
                self->notePlaced(target, {});
            return published;
        };
        prepared.afterPublish = [self, target] {
            if (!self)
                return;
            // Takes the pointer and path as parameters, so they live in its own frame and stay
            // valid after afterPublish has returned.
            auto run = [](QPointer<MediaFileService> self, QString kept) -> QCoro::Task<void> {
                auto cache = self->m_cache;
                auto trimming = awaitOnWorker(*self->m_files, [cache, kept] { return cache->trim(kept); });
                const QStringList trimmed = co_await std::move(trimming);
                if (self)
                    self->notePlaced(kept, trimmed);
            };
            run(self, target);
        };
        prepared.discard = [self, held] {
            if (self && *held)
                self->m_files->submit([part = std::move(*held)]() mutable { part.reset(); });
            // Does the releasing itself when the service has gone and there is no worker to pass
            // the part to; otherwise the reference has already been moved out.
            held->reset();
        };
        co_return prepared;
    };
    ports.discard = [self](QString file) {
        if (!self)
            return;
        // take() gives an empty entry for an unknown file, so discarding twice, or discarding a
        // file never staged, does nothing.
        Staged staged = self->m_staged.take(file);
        if (staged.part)
            self->m_files->submit([part = std::move(staged.part)]() mutable { part.reset(); });
    };
    return ports;
}

// Gives the address's picture decoded for maxSide: from the kept file if there is one, otherwise
// after fetching it through file().
QCoro::Task<QImage> MediaFileService::image(QUrl address, int maxSide)
{
    if (!MediaAddress::isAllowed(address, m_options.server, m_options.hosts))
        throw MediaFileError(Case::refusedAddress);
    QPointer<MediaFileService> self(this);
    const AccountLifetime account = m_account;
    // A file already kept is found and decoded in one step on the decoder (the cache is
    // safe from any thread): one hand-over instead of two.
    auto cache = m_cache;
    // The two optionals answer different questions. An empty outer one means that no file is kept
    // and a download should follow; an empty inner one means that the file is there but cannot be
    // decoded, which is reported as undecodable without fetching it again.
    std::function<std::optional<std::optional<QImage>>()> fromCache =
        [cache, address, maxSide]() -> std::optional<std::optional<QImage>> {
        const std::optional<QString> path = cache->cachedFile(address);
        if (!path)
            return std::nullopt;
        return MediaProbe::imageThumbnail(*path, maxSide);
    };
    auto kept = awaitOnWorker(*m_decoder, std::move(fromCache));
    const std::optional<std::optional<QImage>> hit = co_await std::move(kept);
    if (!self)
        throw CancellationError();
    account.check();
    if (hit) {
        if (!*hit)
            throw MediaFileError(Case::undecodable);
        co_return QImage(**hit);
    }
    // file() asks the disk again before downloading, so a file placed since the lookup above is
    // used.
    auto fetching = file(address);
    const QString path = co_await std::move(fetching);
    if (!self)
        throw CancellationError();
    auto decoding = localImage(path, maxSide);
    co_return co_await std::move(decoding);
}

// Decodes any local path, with no address check and no cache involved. No member is touched after
// the suspension, so it needs no QPointer.
QCoro::Task<QImage> MediaFileService::localImage(QString path, int maxSide)
{
    auto decoding = awaitOnWorker(*m_decoder, [path, maxSide] { return MediaProbe::imageThumbnail(path, maxSide); });
    const std::optional<QImage> image = co_await std::move(decoding);
    if (!image)
        throw MediaFileError(Case::undecodable);
    co_return QImage(*image);
}

// Places a copy of a local file in the cache under the address, as if it had been downloaded.
// Copy, commit and trim form one worker step, so a part that fails to commit is also released
// there. False covers a refused address as well as a failed copy or commit.
QCoro::Task<bool> MediaFileService::store(QString file, QUrl address)
{
    if (!MediaAddress::isAllowed(address, m_options.server, m_options.hosts))
        co_return false;
    QPointer<MediaFileService> self(this);
    auto cache = m_cache;
    auto storing = awaitOnWorker(*m_files, [cache, file, address]() -> std::pair<std::optional<QString>, QStringList> {
        std::unique_ptr<MediaFileCache::Part> part = cache->copyToPart(file, address);
        const std::optional<QString> path = part ? part->commit(false) : std::nullopt;
        return {path, path ? cache->trim(path) : QStringList()};
    });
    const auto [path, trimmed] = co_await std::move(storing);
    if (self && path)
        notePlaced(*path, trimmed);
    co_return path.has_value();
}

// Places a local file under several addresses, with admit deciding whether each commit takes
// place. One failure does not stop the rest: with three addresses and one refused, the other two
// are still tried and the answer is false. An empty list also gives false.
QCoro::Task<bool> MediaFileService::seed(QString file, QList<QUrl> addresses, Admit admit)
{
    QPointer<MediaFileService> self(this);
    const AccountLifetime account = m_account;
    auto cache = m_cache;
    bool all = !addresses.isEmpty();
    for (const QUrl& address : addresses) {
        if (!MediaAddress::isAllowed(address, m_options.server, m_options.hosts)) {
            all = false;
            continue;
        }
        auto copying = awaitOnWorker(*m_files, [cache, file, address]() -> std::shared_ptr<MediaFileCache::Part> {
            return cache->copyToPart(file, address);
        });
        std::shared_ptr<MediaFileCache::Part> part = co_await std::move(copying);
        if (!self)
            co_return false;
        std::optional<QString> placed;
        if (part && account.alive()) {
            MediaFileCache::Part* copy = part.get();
            try {
                // The commit is handed over as a function, and placed stays empty if admit never
                // calls it. The function points at locals of this frame, so admit must not keep it
                // beyond the task it returns.
                auto admitting = admit([copy, &placed] { placed = copy->commit(false); });
                co_await std::move(admitting);
            } catch (...) {
                // An admit that throws counts as not placed, even if the commit had already run.
                placed.reset();
            }
            if (!self)
                co_return false;
        }
        all = all && placed.has_value();
        // What was not placed goes with its part; the trim is a folder walk, so not here.
        auto finishing = awaitOnWorker(*m_files, [cache, part = std::move(part), placed]() mutable {
            part.reset();
            return placed ? cache->trim(placed) : QStringList();
        });
        const QStringList trimmed = co_await std::move(finishing);
        if (!self)
            co_return false;
        if (placed)
            notePlaced(*placed, trimmed);
    }
    co_return all;
}

// Starts file() and lets it run on unawaited, so the file is there when it is wanted; a request
// made meanwhile joins the same download. Failures are swallowed, as nobody waits for them, and a
// later file() tries again and reports its own.
void MediaFileService::prefetch(QUrl address)
{
    auto run = [](QPointer<MediaFileService> self, QUrl address) -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            auto fetching = self->file(address);
            co_await std::move(fetching);
        } catch (...) {
        }
    };
    run(QPointer<MediaFileService>(this), std::move(address));
}

} // namespace qelt
