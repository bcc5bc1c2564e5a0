/*
 * Ties feature flags, diagnostic samples and uploads in flight to one signed-in account.
 * setAccount comes first: it stores the account and its ownership revision and raises the
 * generation, and isCurrent later rejects answers that belong to an earlier state. refreshFeatures
 * then fetches the flags; with diagnostics on, record buffers samples and schedules a flush, which
 * posts one batch and schedules another while samples remain. Network calls leave through Ports,
 * which livePorts binds to the API client, and sendChunk tries a direct low-delay connection
 * before falling back to that client. Cleaning of stored records is queued on m_files.
 */
#include "RuntimeClient/RuntimeClient071.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/SecureAddress.h"
#include "Push/OwnerRequests.h"
#include "RuntimeClient/LowDelayExchange.h"
#include "Session/AccountBlockRules.h"
#include "ChatsApi/FileUploadAPI.h"
#include "Support/PrivateFile.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <cmath>

namespace qelt {

Q_LOGGING_CATEGORY(lcRuntime, "ru.soluvan.qelt.runtime")

RuntimeFlags071 RuntimeFlags071::fromJSON(const JSONValue& json)
{
    const JSONValue* schema = json.find(u"schema");
    const JSONValue* flags = json.find(u"flags");
    if (!json.object() || !schema || schema->kind() != JSONValue::Kind::Int || schema->intValue() != 1 || !flags)
        return {};
    const JSONValue* uploads = flags->find(u"resumable_upload_v1");
    const JSONValue* diagnostics = flags->find(u"diagnostics_v1");
    if (!uploads || !diagnostics || uploads->kind() != JSONValue::Kind::Bool
        || diagnostics->kind() != JSONValue::Kind::Bool)
        return {};
    return RuntimeFlags071{*uploads->boolValue(), *diagnostics->boolValue()};
}

JSONValue RuntimeClient071::Record::toJSON() const
{
    std::vector<JSONObject::Member> members{
        {QStringLiteral("clientKey"), clientKey}, {QStringLiteral("account"), account},
        {QStringLiteral("path"), path},           {QStringLiteral("name"), name},
        {QStringLiteral("mime"), mime},           {QStringLiteral("size"), size},
        {QStringLiteral("sha256"), sha256},       {QStringLiteral("purpose"), purpose},
        {QStringLiteral("offset"), offset}};
    // id and result are left out while unset rather than written as null, because fromJSON rejects
    // an id that is not a string and would read a null result back as a result that is present.
    if (id)
        members.emplace_back(QStringLiteral("id"), *id);
    if (result)
        members.emplace_back(QStringLiteral("result"), *result);
    return JSONValue(JSONObject(std::move(members)));
}

// Gives nullopt for the whole record if one of the nine required members is missing or of the
// wrong kind, so a caller never gets a partly filled record. The two optional members differ: an
// id of the wrong kind also rejects the record, while a result is taken as it is, whatever its
// kind.
std::optional<RuntimeClient071::Record> RuntimeClient071::Record::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<QString> {
        const JSONValue& v = json[key];
        return v.kind() == JSONValue::Kind::String ? v.stringValue() : std::nullopt;
    };
    // The kind is tested first, so a number held as a string counts as missing instead of being
    // converted.
    const auto integer = [&](const char* key) -> std::optional<qint64> {
        const JSONValue& v = json[key];
        return v.kind() == JSONValue::Kind::Int ? v.intValue() : std::nullopt;
    };
    Record r;
    const auto clientKey = text("clientKey"), account = text("account"), path = text("path"), name = text("name"),
               mime = text("mime"), sha256 = text("sha256"), purpose = text("purpose");
    const auto size = integer("size"), offset = integer("offset");
    if (!clientKey || !account || !path || !name || !mime || !sha256 || !purpose || !size || !offset)
        return std::nullopt;
    r.clientKey = *clientKey;
    r.account = *account;
    r.path = *path;
    r.name = *name;
    r.mime = *mime;
    r.size = *size;
    r.sha256 = *sha256;
    r.purpose = *purpose;
    r.offset = *offset;
    if (const JSONValue* id = json.find(u"id")) {
        if (id->kind() != JSONValue::Kind::String)
            return std::nullopt;
        r.id = id->stringValue();
    }
    if (const JSONValue* result = json.find(u"result"))
        r.result = *result;
    return r;
}

// Two separate queues are made, one for record files and one for reads, so work waiting on one
// does not hold up the other.
RuntimeClient071::RuntimeClient071(Ports ports, std::optional<QString> directory, qint64 build,
                                   std::function<double()> now, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_directory(std::move(directory)), m_build(build),
      m_now(std::move(now)), m_files(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.runtime.files"))),
      m_reads(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.runtime.reads")))
{
    // An empty path is folded into "no directory", so the other methods need just one test of
    // m_directory before touching the disk.
    if (m_directory && m_directory->isEmpty())
        m_directory.reset();
}

// A flush still waiting is not cancelled here; it holds a QPointer, finds it null once this object
// is gone and stops.
RuntimeClient071::~RuntimeClient071()
{
    cancelAll();
}

namespace {

// Text that does not parse becomes a default JSONValue instead of an exception. sendChunk relies
// on this for error answers: an HTML error page must still surface as its HTTP status, not as a
// parse failure.
JSONValue jsonOrNull(const QByteArray& data)
{
    try {
        return JSONValue::fromData(data);
    } catch (const JSONParseError&) {
        return JSONValue();
    }
}

QCoro::Task<JSONValue> sendThroughClient(APIClient& api, APIRequest request)
{
    const APIResponse response = co_await api.send(std::move(request));
    co_return jsonOrNull(response.data());
}

// CR or LF inside a header value would end the header early and start another one, so sendChunk
// does not put such a value, or one holding a NUL, into headers it builds itself.
bool breaksLines(const QByteArray& value)
{
    return value.contains('\r') || value.contains('\n') || value.contains('\0');
}

// Sixteen redirects are followed and the seventeenth throws: the counter in sendChunk starts at 0,
// so the first redirect is seen at 0, the sixteenth at 15, and the next finds 16 >= 16.
constexpr int maxRedirects = 16;

SerialQueue& chunkBodyReads()
{
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.runtime.chunk-bodies"));
    return queue;
}

// A chunk over a low-delay connection of our own, with the signed-in session's bearer,
// checked against that session before and after every wait as the client does. Where
// the client's own rules would do more (a proxy, a missing or refused token, a ban, an
// address it refuses) the chunk goes through the client after all; nothing of it was
// stored then. A redirect is followed on the same origin as the client follows it (a
// 307 or 308 keeps the method, the body and the bearer); one to another origin is
// refused with its status, so that neither the chunk nor the bearer leaves. The body
// file is sent from memory: its bytes as read beside it, else read here on a worker.
QCoro::Task<JSONValue> sendChunk(APIClient& api, APIRequest request, std::optional<QByteArray> bodyBytes)
{
    const std::optional<QUrl> url = api.transport().address(request);
    // This pointer looks into request.body, so request must stay unmoved until the body has been
    // read. The fallbacks below move it only as their last act, which also leaves them the
    // complete original request to hand over.
    const auto* file = request.body.as<APIRequest::Body::File>();
    const std::shared_ptr<HTTPSession> http = api.transport().session;
    if (!url || !file || !request.authorized || !http || !SecureAddress::allows(*url)
        || !lowDelayAllowed(*url, http->manager()) || breaksLines(file->contentType.toUtf8())) {
        auto sending = sendThroughClient(api, std::move(request));
        co_return co_await std::move(sending);
    }
    const APIRequestSession session = api.requestSession();
    const TaskContext ctx(session, CancelToken());
    api.checkpoint(session, ctx);
    auto loading = api.broker().loadAccess();
    const std::optional<QString> token = co_await std::move(loading);
    api.checkpoint(session, ctx);
    if (!token || breaksLines(token->toUtf8())) {
        auto sending = sendThroughClient(api, std::move(request));
        co_return co_await std::move(sending);
    }
    LowDelayRequest direct;
    direct.url = *url;
    direct.method = rawValue(request.method).toLatin1();
    // Content-Type has to stay last in this list: the redirect branch removes it with pop_back
    // when the body is dropped.
    direct.headers = {{"Accept", "application/json"},
                      {"Authorization", "Bearer " + token->toUtf8()},
                      {"Content-Type", file->contentType.toUtf8()}};
    if (bodyBytes) {
        direct.body = std::move(*bodyBytes);
    } else {
        // The path is copied into the closure, so the worker does not reach into the request held
        // by this coroutine.
        auto reading = awaitOnWorker(chunkBodyReads(), [path = file->path] {
            return PrivateFile::read(path, RuntimeClient071::chunkBodyLimit);
        });
        direct.body = co_await std::move(reading);
        api.checkpoint(session, ctx);
    }
    // Seconds become milliseconds, so 5 gives 5000. The cap is applied while the value is still a
    // double, before the cast: 3,000,000 s would be 3,000,000,000 ms and is cut to 2,147,483,647.
    // Zero, negative or non-finite timeouts leave the default of LowDelayRequest in place.
    if (request.timeout > 0 && std::isfinite(request.timeout))
        direct.idleTimeout = std::chrono::milliseconds(qint64(std::min(request.timeout * 1000.0, 2147483647.0)));
    direct.wholeTimeout = http->configuration().resourceTimeout;
    for (int redirects = 0;; ++redirects) {
        auto exchanging = lowDelayExchange(direct);
        const LowDelayAnswer answer = co_await std::move(exchanging);
        api.checkpoint(session, ctx);
        // A redirect status without a Location is not followed; it falls through to the end of the
        // loop and is thrown as an HTTP error.
        if (isRedirectStatus(answer.status) && answer.location) {
            // Location may be relative, so it is resolved against the address of the current hop:
            // /b seen from /a/1 keeps the scheme and host. The origin is then compared with the
            // first address, so a chain of hops cannot drift away from it.
            const QUrl target = direct.url.resolved(QUrl::fromEncoded(*answer.location));
            if (!target.isValid() || !isSameOrigin(*url, target))
                throw APIError::http(answer.status, jsonOrNull(answer.body));
            if (redirects >= maxRedirects)
                throw APIError::transport(URLErrorCode::httpTooManyRedirects, QStringLiteral("too many HTTP redirects"));
            const RedirectedMethod next = redirectedMethod(answer.status, direct.method);
            direct.url = target;
            direct.method = next.method;
            if (!next.keepsBody) {
                direct.body.clear();
                direct.headers.pop_back(); // Content-Type
            }
            continue;
        }
        JSONValue body = jsonOrNull(answer.body);
        if (answer.status >= 200 && answer.status < 300)
            co_return body;
        // The request is sent again from its original address with its original body, even if
        // redirects were followed here, because only the copy in direct was changed.
        if (answer.status == 401 || AccountBlockRules::classify(answer.status, body)) {
            auto sending = sendThroughClient(api, std::move(request));
            co_return co_await std::move(sending);
        }
        throw APIError::http(answer.status, std::move(body));
    }
}

} // namespace

// The closures hold api by reference, so the client must outlive these ports and the object that
// owns them. owner and ownershipRevision read the scope anew at each call; comparing them with
// stored values is how a change of sign-in is noticed. wait is not set here, and runFlush sleeps
// through QCoro when it is empty.
RuntimeClient071::Ports RuntimeClient071::livePorts(APIClient& api)
{
    Ports ports;
    ports.owner = [&api]() { return api.cache().scope().user; };
    ports.ownershipRevision = [&api]() { return api.cache().scope().generation; };
    ports.request = [&api](APIRequest request) { return sendThroughClient(api, std::move(request)); };
    // The owner's road: one exchange with the present sign-in's token, checked before and
    // after; a 401 is not refreshed and no answer ends the session.
    ports.optional = [&api](APIRequest request) {
        return OwnerRequests(api).optionalRuntimeAnswer071(std::move(request));
    };
    ports.chunk = [&api](APIRequest request, std::optional<QByteArray> bodyBytes) {
        return sendChunk(api, std::move(request), std::move(bodyBytes));
    };
    ports.legacy = [&api](QString path, QString file, std::optional<QString> fileName, std::optional<QString> mime,
                          APIRequest::Progress progress, TaskContext ctx) -> QCoro::Task<JSONValue> {
        // Creating the FileUploadAPI and awaiting it must stay one expression: the temporary then
        // lives until the upload has finished.
        JSONValue answer = co_await FileUploadAPI(api).uploadWhole(std::move(path), std::move(file),
                                                                   std::move(fileName), std::move(mime),
                                                                   std::move(progress), std::move(ctx));
        co_return answer;
    };
    return ports;
}

void RuntimeClient071::cancelAll()
{
    for (auto& [key, flight] : m_uploads)
        flight->cancel.cancel();
    m_uploads.clear();
}

// Both account and revision are compared, so the same user signing in again counts as a change and
// starts from clean state. A repeated call with nothing changed returns early and leaves uploads,
// samples and flags alone.
void RuntimeClient071::setAccount(std::optional<QString> account)
{
    const quint64 revision = m_ports.ownershipRevision();
    if (account == m_account && revision == m_accountRevision)
        return;
    const std::optional<QString> previous = m_account;
    // Coroutines suspended across this point captured the old number, so their isCurrent check
    // fails when they resume and they leave the new state untouched.
    ++m_generation;
    m_account = std::move(account);
    m_accountRevision = revision;
    m_flags = {};
    m_featureFetch.reset();
    cancelAll();
    cancelFlush();
    m_lastFlush.reset();
    if (!m_samples.empty()) {
        m_samples.clear();
        Q_EMIT samplesChanged();
    }
    if (!m_directory)
        return;
    // The spool is cleaned on the worker; the uploads that follow are queued behind it.
    const std::optional<QString> keeping = m_account;
    // The closure works on copies of the two accounts, since m_account may change again before the
    // worker gets here. Switching from A to B removes the records of A and then prunes with B as
    // the one to keep; a first sign-in has no previous account and only prunes.
    m_files->submit([this, previous, keeping] {
        if (previous)
            removeRecordsOfNow(*previous);
        pruneRecords(keeping);
    });
}

void RuntimeClient071::drainFiles() const
{
    m_files->drain();
}

void RuntimeClient071::logout()
{
    setAccount(std::nullopt);
    // Queued here as well because setAccount returns early, without pruning, when no account was
    // set and the revision is unchanged.
    if (m_directory)
        m_files->submit([this] { pruneRecords(std::nullopt); });
}

// For callers that decided to log out earlier: if the sign-in has changed since they read the
// revision, nothing is touched and the result is false, so a late logout cannot hit the next
// session.
bool RuntimeClient071::logout(quint64 expectedOwnershipRevision)
{
    if (m_ports.ownershipRevision() != expectedOwnershipRevision)
        return false;
    logout();
    return true;
}

// Checks the stored account as well as the live owner and revision from the ports. The live values
// can move before setAccount is called, and in that gap the stored ones alone would still look
// valid.
bool RuntimeClient071::isCurrent(const QString& owner, qint64 generation) const
{
    return m_account && *m_account == owner && m_ports.owner() == std::optional<QString>(owner)
        && m_generation == generation && m_accountRevision == m_ports.ownershipRevision();
}

// A stale account and a cancelled token end in the same CancellationError, so callers need one
// path for both.
void RuntimeClient071::ensureCurrent(const QString& owner, qint64 generation, const CancelToken& cancel) const
{
    if (cancel.isCancelled() || !isCurrent(owner, generation))
        throw CancellationError();
}

// Concurrent callers share one request: the first stores a FeatureFetch, later ones wait on its
// future and read its result. A caller whose account or generation changed during the wait gets
// default flags. this may be destroyed while suspended, hence the checks of self before members
// are used again.
QCoro::Task<RuntimeFlags071> RuntimeClient071::refreshFeatures()
{
    QPointer<RuntimeClient071> self(this);
    const std::optional<QString> account = m_account;
    if (!account || m_ports.owner() != account || m_build <= 0) {
        m_flags = {};
        co_return RuntimeFlags071{};
    }
    const qint64 generation = m_generation;
    if (const std::shared_ptr<FeatureFetch> running = m_featureFetch) {
        QFuture<void> done = running->done->future();
        co_await done;
        if (!self || !self->isCurrent(*account, generation) || !running->result)
            co_return RuntimeFlags071{};
        co_return RuntimeFlags071(*running->result);
    }
    auto fetch = std::make_shared<FeatureFetch>();
    fetch->done = std::make_shared<QPromise<void>>();
    fetch->done->start();
    m_featureFetch = fetch;
    APIRequest request(HTTPMethod::Get, QStringLiteral("/runtime/features"),
                       {{QStringLiteral("platform"), QStringLiteral("ios")},
                        {QStringLiteral("build"), QString::number(m_build)}},
                       APIRequest::Body::none(), true, std::nullopt, 5);
    RuntimeFlags071 flags;
    try {
        auto asking = m_ports.optional(std::move(request));
        flags = RuntimeFlags071::fromJSON(co_await std::move(asking));
    } catch (...) {
        flags = {};
    }
    // The result must be set before finish(), because waiters read it as soon as they wake. Both
    // come before the check of self, so waiters are released even if this object or its account is
    // gone.
    fetch->result = flags;
    fetch->done->finish();
    if (!self || !self->isCurrent(*account, generation))
        co_return RuntimeFlags071{};
    // Cleared only if it is still this fetch, so that a newer one is not dropped by mistake.
    if (self->m_featureFetch == fetch)
        self->m_featureFetch.reset();
    self->m_flags = flags;
    if (!flags.diagnostics) {
        self->cancelFlush();
        if (!self->m_samples.empty()) {
            self->m_samples.clear();
            Q_EMIT self->samplesChanged();
        }
    }
    co_return flags;
}

void RuntimeClient071::record(const RuntimeSample071& sample, const std::optional<QString>& owner,
                              std::optional<quint64> ownershipRevision)
{
    // Nothing measured under one account or sign-in is reported under another.
    if (!owner || !m_account || *owner != *m_account || m_ports.owner() != owner || !m_flags.diagnostics)
        return;
    if (m_accountRevision != m_ports.ownershipRevision())
        return;
    if (ownershipRevision && *ownershipRevision != m_accountRevision)
        return;
    // When the buffer is full the oldest sample gives way, so the newest measurements are the ones
    // kept.
    while (int(m_samples.size()) >= maxSamples)
        m_samples.pop_front();
    m_samples.push_back(sample);
    Q_EMIT samplesChanged();
    scheduleFlush();
}

void RuntimeClient071::scheduleFlush()
{
    // m_flushTask stays set from scheduling until the batch has been sent, so samples recorded
    // meanwhile just join the buffer and no second flush starts beside the first.
    if (m_flushTask)
        return;
    // Spacing counts from the start of the last flush. With a flush at 100 s and a sample at 103
    // s, the delay is flushSpacing minus 3 s, and never below zero; the first flush has no delay.
    const double delay = m_lastFlush ? std::max(0.0, *m_lastFlush + flushSpacing - m_now()) : 0.0;
    CancelToken cancel;
    m_flushTask = cancel;
    // The returned task is not kept: a QCoro coroutine starts at once and runs on by itself. The
    // token copy is what lets cancelFlush stop it later, and the QPointer covers the destruction
    // of this object.
    runFlush(QPointer<RuntimeClient071>(this), m_ports.wait, delay, m_generation, cancel);
}

void RuntimeClient071::cancelFlush()
{
    if (m_flushTask)
        m_flushTask->cancel();
    m_flushTask.reset();
}

QCoro::Task<void> RuntimeClient071::runFlush(QPointer<RuntimeClient071> self,
                                             std::function<QCoro::Task<void>(double)> wait, double delay,
                                             qint64 generation, CancelToken cancel)
{
    // Always after a turn of the event loop, never inside the caller's record().
    if (wait) {
        auto waiting = wait(delay);
        co_await std::move(waiting);
    } else {
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(delay * 1000)));
    }
    // Needed after the wait, since the account may have changed or the object gone away while it
    // slept.
    if (cancel.isCancelled() || !self)
        co_return;
    auto flushing = self->flush(generation);
    co_await std::move(flushing);
}

QCoro::Task<void> RuntimeClient071::flush(qint64 generation)
{
    QPointer<RuntimeClient071> self(this);
    const std::optional<QString> account = m_account;
    if (!account || m_ports.owner() != account || m_generation != generation
        || m_accountRevision != m_ports.ownershipRevision() || !m_flags.diagnostics)
        co_return;
    // Set before sending, so a slow or failed request also counts towards the spacing.
    m_lastFlush = m_now();
    JSONArray batch;
    // Samples leave the buffer before the request goes out, so ones recorded during the wait are
    // not mixed into this batch. What exceeds batchSize stays for the next flush.
    while (!m_samples.empty() && int(batch.size()) < batchSize) {
        batch.push_back(m_samples.front().toJSON());
        m_samples.pop_front();
    }
    Q_EMIT samplesChanged();
    const JSONValue body = JSONValue::object({{QStringLiteral("platform"), QStringLiteral("ios")},
                                              {QStringLiteral("build"), m_build},
                                              {QStringLiteral("samples"), JSONValue(std::move(batch))}});
    APIRequest request(HTTPMethod::Post, QStringLiteral("/runtime/diagnostics"), {}, APIRequest::Body::json(body),
                       true, std::nullopt, 5);
    try {
        // Under the signed-in session only; the answer is not read and a lost batch stays lost.
        auto sending = m_ports.optional(std::move(request));
        co_await std::move(sending);
    } catch (...) {
    }
    // A sign-in that moved on meanwhile has its own buffer and schedule.
    if (!self || !self->isCurrent(*account, generation))
        co_return;
    // The reset must come before scheduleFlush, which does nothing while a task is still set.
    self->m_flushTask.reset();
    if (!self->m_samples.empty())
        self->scheduleFlush();
}

// startedAt must come from the same clock as m_now, in seconds; 12.5 against a present 14.0 gives
// 1.5 s, which sampleDurationMs then converts. No revision is passed, so record checks just the
// stored one against the live one.
void RuntimeClient071::sample(RuntimeSample071::Outcome outcome, double startedAt, const QString& owner)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(m_now() - startedAt));
    record(RuntimeSample071{RuntimeSample071::Kind::upload, sampleDurationMs(elapsed), outcome}, owner,
           std::nullopt);
}

QCoro::Task<JSONValue> RuntimeClient071::send(APIRequest request)
{
    auto sending = m_ports.request(std::move(request));
    co_return co_await std::move(sending);
}

} // namespace qelt
