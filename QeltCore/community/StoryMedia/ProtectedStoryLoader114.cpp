/*
 * Loads a story's thumbnail and its full photo or video for display, and takes them back once the
 * right to show them ends. resume vets the item, captures a session, builds an admission check and
 * starts load, which tries the cache before the transfer line, decodes or writes on worker queues
 * and publishes the result. An epoch counter shared with running work ties this together: raising
 * it turns earlier admission checks false. Errors end in loadFailed, which either revokes or
 * leaves the failure standing. revoke, also reached from the expiry timer and from invalidated115,
 * clears the state so that resume can start again unless the item has expired.
 */
#include "StoryMedia/ProtectedStoryLoader114.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"

#include "StoryMedia/StoryImageDecoding.h"
#include "StoryMedia/StoryMediaContext114.h"
#include "StoryMedia/StoryVideoFile114.h"
#include "Stories/StoryContract114.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"
#include "Values/JSONValue.h"

#include <algorithm>

namespace qelt {

namespace {

// Decoding and file work of the stories' media: two threads, one for each.
SerialQueue& decodeWorker()
{
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.story-decode"));
    return worker;
}

SerialQueue& fileWorker()
{
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.story-file"));
    return worker;
}

// Only whether a path comes back matters to resume; the fetch is later given the item's own
// address.
std::optional<QString> protectedPath(const QString& address, const QString& id, bool thumb)
{
    return StoryContract114::protectedMediaPath(JSONValue(address), id, thumb);
}

QCoro::Task<StoryDecodedImage114> decodeOnWorker(QByteArray bytes, int side)
{
    std::function<StoryDecodedImage114()> job = [bytes, side] { return StoryDecodedImage114{decodeStoryImage(bytes, side)}; };
    auto decoding = awaitOnWorker(decodeWorker(), std::move(job));
    co_return co_await std::move(decoding);
}

// The check is called inside the job, so it runs on the file worker and must be usable from there.
QCoro::Task<std::shared_ptr<StoryVideoFile114>> writeOnWorker(QByteArray bytes, StoryVideoFile114::PlayableCheck check)
{
    // Written, then its boxes walked and the file asked whether it plays: the check that
    // lets the viewer show it and the cache keep it. One that does not play goes.
    std::function<std::shared_ptr<StoryVideoFile114>()> job = [bytes, check] {
        std::shared_ptr<StoryVideoFile114> file = StoryVideoFile114::write(bytes);
        try {
            file->verifyPlayable(bytes, check);
        } catch (...) {
            file->remove();
            throw;
        }
        return file;
    };
    auto writing = awaitOnWorker(fileWorker(), std::move(job));
    co_return co_await std::move(writing);
}

// The longest a single timer waits; a later expiry is armed again when it fires.
constexpr qint64 longestTimerMs = 24LL * 24 * 3600 * 1000;

} // namespace

ProtectedStoryLoader114::ProtectedStoryLoader114(StatusItem item, bool thumbnailOnly, StoryMediaContext114* context,
                                                 QObject* parent)
    : StoryMediaLoader114(parent), m_item(std::move(item)), m_thumbnailOnly(thumbnailOnly), m_context(context)
{
    m_expiry.setSingleShot(true);
    // The timer can fire before the expiry, because the wait is capped and rounded down to
    // milliseconds, so the clock is asked again before anything is revoked.
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        if (expired())
            revoke();
        else
            armExpiry();
    });
    if (m_context)
        m_context->enroll(this);
}

ProtectedStoryLoader114::~ProtectedStoryLoader114()
{
    if (m_context)
        m_context->release(this);
    // Running work may outlive the loader. It holds the shared counter, so this step turns its
    // admission check false without touching the destroyed object.
    ++*m_epoch;
    m_cancel.cancel();
    if (m_videoFile && !(m_context && m_context->cache115().holds(*m_videoFile)))
        m_videoFile->remove();
}

StoryCacheKey115 ProtectedStoryLoader114::cacheKey(bool thumbnail, const APIRequestSession& session) const
{
    StoryCacheKey115 key;
    key.id = m_item.id;
    // videoUrl is the address of the full media for photos too, not just for videos.
    key.path = thumbnail ? m_item.thumbUrl.value_or(QString()) : m_item.videoUrl;
    key.thumbnail = thumbnail;
    key.photo = m_item.isPhoto();
    key.session = session;
    key.expiry = m_item.expiresAt114;
    return key;
}

void ProtectedStoryLoader114::invalidated115()
{
    revoke();
    // This must follow revoke, which ends by setting the failure from the expiry alone and would
    // clear it for an item that has not expired.
    setFailed(true);
}

// Runs after decoding. Admission is tested again first, then the lease is taken, and only then is
// the image stored and shown, so an image refused by the budget never reaches the members.
void ProtectedStoryLoader114::publishImage(const QImage& image, bool thumbnail)
{
    if (!m_admission || !m_admission() || !m_context || !m_session)
        throw CancellationError();
    StoryMediaCache115& cache = m_context->cache115();
    if (!cache.lease(image, this))
        throw APIError::transport(URLErrorCode::resourceUnavailable, QStringLiteral("story media over the cache's budget"));
    cache.store(image, cacheKey(thumbnail, *m_session));
    if (thumbnail) {
        // A thumbnail that arrives when the full image is already there is cached but not shown.
        if (m_image.isNull()) {
            m_thumbnail = image;
            Q_EMIT thumbnailChanged();
        }
        return;
    }
    m_image = image;
    m_thumbnail = QImage();
    Q_EMIT imageChanged();
    Q_EMIT thumbnailChanged();
    cache.acceptOriginal115(m_item, *m_session);
}

void ProtectedStoryLoader114::publishVideoFile(const std::shared_ptr<StoryVideoFile114>& file)
{
    if (!m_admission || !m_admission() || !m_context || !m_session)
        throw CancellationError();
    StoryMediaCache115& cache = m_context->cache115();
    if (!cache.lease(file, this))
        throw APIError::transport(URLErrorCode::resourceUnavailable, QStringLiteral("story media over the cache's budget"));
    cache.store(file, cacheKey(false, *m_session));
    m_videoFile = file;
    Q_EMIT videoFileChanged();
    cache.acceptOriginal115(m_item, *m_session);
}

// revoke releases the loader from the context before calling this, so the cache is asked whether
// it holds the file after that release.
void ProtectedStoryLoader114::letGoOfVideo()
{
    if (!m_videoFile)
        return;
    // A file the cache still keeps (or another loader shows) stays for them.
    if (!(m_context && m_context->cache115().holds(*m_videoFile)))
        m_videoFile->remove();
    m_videoFile.reset();
    Q_EMIT videoFileChanged();
}

// Returns true once a kept value is shown. False means the caller should fetch: there is no
// context, no ticket, or the value went away while the server was asked. Cancellation, a refusal
// by the server and a refused lease are thrown instead.
QCoro::Task<bool> ProtectedStoryLoader114::loadFromCache(bool thumbnail, APIRequestSession session, CancelToken cancel)
{
    QPointer<ProtectedStoryLoader114> self(this);
    if (!m_context)
        co_return false;
    const QPointer<StoryMediaCache115> cache(&m_context->cache115());
    const StoryCacheKey115 key = cacheKey(thumbnail, session);
    // Without a ticket the miss is known at once and no turn in the transfer line is spent on it.
    const std::optional<StoryCacheTicket115> ticket = cache->ticket(key);
    if (!ticket)
        co_return false;
    const std::function<bool()> admission = m_admission;
    if (cancel.isCancelled() || !admission || !admission())
        throw CancellationError();
    const StoryMediaPorts114 ports = m_context->ports();
    const QPointer<StoryMediaQueue114> transfers(&m_context->transfers());
    const TaskContext ctx(session, cancel);
    // The server is asked again before a kept value is shown: one transfer of the line.
    std::exception_ptr refused;
    {
        // The line's own refusal passes on as it is; the server's answer is judged below.
        auto inLine = transfers->perform<bool>(cancel, [&]() -> QCoro::Task<bool> {
            try {
                if (!ports.validate)
                    throw CancellationError();
                auto validating = ports.validate(key.path, key.id,
                                                 thumbnail ? StoryMediaTransport114::Variant::thumb
                                                           : StoryMediaTransport114::Variant::original,
                                                 session, admission, ctx);
                co_await std::move(validating);
            } catch (...) {
                // Holding the error here lets the turn in the line end normally and keeps the
                // server's answer apart from an error of the line itself.
                refused = std::current_exception();
            }
            co_return !refused;
        });
        co_await std::move(inLine);
    }
    // Cancellation says nothing about the kept value, so the cache is left as it is. A status of
    // 401 empties the whole cache, while another failure, such as a status of 404, drops only this
    // key.
    if (refused) {
        try {
            std::rethrow_exception(refused);
        } catch (const CancellationError&) {
            throw;
        } catch (const StoryMediaTransport114::Failure& failure) {
            if (cache) {
                if (failure.value() == StoryMediaTransport114::FailureCase::status && failure.status() == 401)
                    cache->removeAll();
                else
                    cache->invalidate(key);
            }
        } catch (...) {
            if (cache)
                cache->invalidate(key);
        }
        if (self)
            self->setFailed(true);
        std::rethrow_exception(refused);
    }
    // The loader, the cache and the admission may all have changed during the await, so each is
    // tested before the value is taken out.
    if (!self || !cache || cancel.isCancelled() || !admission())
        throw CancellationError();
    const std::optional<StoryCacheValue115> value = cache->value(*ticket);
    if (!value)
        co_return false;
    if (!cache->lease(*value, self.data()))
        throw APIError::transport(URLErrorCode::resourceUnavailable, QStringLiteral("story media over the cache's budget"));
    if (const auto* file = std::get_if<std::shared_ptr<StoryVideoFile114>>(&*value)) {
        self->m_videoFile = *file;
        Q_EMIT self->videoFileChanged();
    } else {
        const QImage image = std::get<QImage>(*value);
        if (thumbnail) {
            self->m_thumbnail = image;
            Q_EMIT self->thumbnailChanged();
            // Returning here keeps a thumbnail from being reported to the cache as an accepted
            // original.
            co_return true;
        }
        self->m_thumbnail = QImage();
        self->m_image = image;
        Q_EMIT self->thumbnailChanged();
        Q_EMIT self->imageChanged();
    }
    cache->acceptOriginal115(self->m_item, session);
    co_return true;
}

bool ProtectedStoryLoader114::expired() const
{
    // An expiry equal to the present moment already counts as expired; an item without one never
    // expires.
    return m_item.expiresAt114 && !(*m_item.expiresAt114 > Date::now());
}

std::optional<bool> ProtectedStoryLoader114::admitted() const
{
    // No value means that no admission is held, before the first resume or after a revoke. False
    // means one is held but no longer valid.
    if (!m_admission)
        return std::nullopt;
    return m_admission();
}

QString ProtectedStoryLoader114::videoPath() const
{
    return m_videoFile ? m_videoFile->path() : QString();
}

void ProtectedStoryLoader114::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    Q_EMIT failedChanged();
}

void ProtectedStoryLoader114::armExpiry()
{
    if (!m_item.expiresAt114)
        return;
    // The difference is in microseconds and the timer takes milliseconds. With 30 days left the
    // wait is cut to 24 days, 2,073,600,000 ms, which still fits an int; the next round waits the
    // other 6. A past expiry gives 0 and fires at once.
    const qint64 left = (m_item.expiresAt114->microsecondsSinceEpoch - Date::now().microsecondsSinceEpoch) / 1000;
    m_expiry.start(int(std::clamp<qint64>(left, 0, longestTimerMs)));
}

// Safe to call repeatedly: a bad address or an expired item marks the failure, and a load that is
// running or still admitted is left alone.
void ProtectedStoryLoader114::resume()
{
    const std::optional<QString> media = protectedPath(m_item.videoUrl, m_item.id, false);
    // A missing thumbnail is fine, but one with an unacceptable address fails the whole item, full
    // media included.
    const bool badThumb = m_item.thumbUrl && !protectedPath(*m_item.thumbUrl, m_item.id, true);
    if (!media || badThumb || expired()) {
        setFailed(true);
        return;
    }
    // This also makes a failure last: loadFailed leaves a valid admission in place, so later calls
    // stop here until revoke clears it.
    if (m_loading || (m_admission && m_admission()) || !m_item.protectedMedia114 || !m_context)
        return;
    const std::optional<APIRequestSession> session = m_context->capture();
    if (!session)
        return;
    if (!m_context->admit(this, m_thumbnailOnly)) {
        setFailed(true);
        return;
    }
    // Raising the counter retires earlier runs. If it goes from 4 to 5, a check made for epoch 4
    // compares 5 with 4 and refuses.
    const quint64 epoch = ++*m_epoch;
    const std::shared_ptr<std::atomic<quint64>> counter = m_epoch;
    const QPointer<StoryMediaContext114> context = m_context;
    const std::optional<Date> expiry = m_item.expiresAt114;
    const APIRequestSession stamp = *session;
    // The check may run on the transport's side: the context's `current` is safe there.
    const std::function<bool(const APIRequestSession&)> current = m_context->ports().current;
    // Everything is captured by value and the loader itself is not captured, so work that outlives
    // the loader can still call the check.
    m_admission = [counter, epoch, current, stamp, expiry] {
        return counter->load() == epoch && current && current(stamp) && (!expiry || *expiry > Date::now());
    };
    // Session and admission are both set before the signal, so a listener already sees the
    // admitted state.
    m_session = stamp;
    setFailed(false);
    Q_EMIT admissionChanged();
    armExpiry();
    // revoke cancels the token it finds, so each run needs a fresh one.
    m_cancel = CancelToken();
    m_loading = true;
    QPointer<ProtectedStoryLoader114> self(this);
    const CancelToken cancel = m_cancel;
    startDetached([self, epoch, stamp, cancel]() -> QCoro::Task<void> {
        if (self)
            co_await self->load(epoch, stamp, cancel);
    });
}

QCoro::Task<void> ProtectedStoryLoader114::load(quint64 epoch, APIRequestSession session, CancelToken cancel)
{
    QPointer<ProtectedStoryLoader114> self(this);
    // What the run needs is copied before the first suspension, because the loader can be
    // destroyed during any await. From then on it is reached only through the guarded pointer.
    const StatusItem item = m_item;
    const bool thumbnailOnly = m_thumbnailOnly;
    const std::function<bool()> admission = m_admission;
    const StoryMediaPorts114 ports = m_context->ports();
    const StoryVideoFile114::PlayableCheck playable = m_context->playableCheck();
    const TaskContext ctx(session, cancel);
    const QPointer<StoryMediaQueue114> transfers(&m_context->transfers());
    // One transfer of the context at a time; the slot passes on however the fetch ends.
    const auto fetchInLine = [&](QString path, StoryMediaTransport114::Variant variant) -> QCoro::Task<QByteArray> {
        if (!transfers)
            throw CancellationError();
        auto inLine = transfers->perform<QByteArray>(cancel, [&]() -> QCoro::Task<QByteArray> {
            if (!ports.fetch)
                throw CancellationError();
            auto fetching = ports.fetch(path, item.id, variant, session, admission, ctx);
            co_return co_await std::move(fetching);
        });
        co_return co_await std::move(inLine);
    };
    // Called after awaits and before the loader is used: it throws cancellation if the loader is
    // gone, the run is cancelled or the admission has lapsed.
    const auto check = [&] {
        if (!self || cancel.isCancelled() || !admission())
            throw CancellationError();
    };
    const auto fromCache = [&](bool thumbnail) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto looking = self->loadFromCache(thumbnail, session, cancel);
        co_return co_await std::move(looking);
    };
    try {
        // A full media kept from before skips the thumbnail.
        bool shown = false;
        // If the server refuses the kept full media, the error leaves this block for the outer
        // handler, so the run ends without a fresh fetch.
        if (!thumbnailOnly) {
            auto looking = fromCache(false);
            shown = co_await std::move(looking);
        }
        if (!shown && item.thumbUrl) {
            std::exception_ptr thumbFailure;
            try {
                check();
                auto looking = fromCache(true);
                if (!co_await std::move(looking)) {
                    auto fetching = fetchInLine(*item.thumbUrl, StoryMediaTransport114::Variant::thumb);
                    const QByteArray bytes = co_await std::move(fetching);
                    check();
                    auto decoding = decodeOnWorker(bytes, StoryImageDecoding::thumbnailSide);
                    const QImage thumb = (co_await std::move(decoding)).image;
                    check();
                    self->publishImage(thumb, true);
                }
            } catch (...) {
                thumbFailure = std::current_exception();
            }
            // A thumbnail failure is dropped while the full media is still wanted and the run is
            // still valid, so a broken thumbnail does not cost the viewer the photo or video. For
            // a thumbnail-only loader it is the final result.
            if (thumbFailure && (thumbnailOnly || !self || cancel.isCancelled() || !admission()))
                std::rethrow_exception(thumbFailure);
        }
        if (!shown && !thumbnailOnly) {
            check();
            // The cache is asked a second time because the full media may have been stored while
            // this run waited for its thumbnail.
            auto looking = fromCache(false);
            if (!co_await std::move(looking)) {
                auto fetching = fetchInLine(item.videoUrl, StoryMediaTransport114::Variant::original);
                const QByteArray bytes = co_await std::move(fetching);
                check();
                if (item.isPhoto()) {
                    auto decoding = decodeOnWorker(bytes, StoryImageDecoding::photoSide);
                    const QImage photo = (co_await std::move(decoding)).image;
                    check();
                    self->publishImage(photo, false);
                } else {
                    auto writing = writeOnWorker(bytes, playable);
                    const std::shared_ptr<StoryVideoFile114> file = co_await std::move(writing);
                    try {
                        check();
                        self->publishVideoFile(file);
                    } catch (...) {
                        // Shown by nobody: its folder goes now.
                        if (!(self && self->m_context && self->m_context->cache115().holds(*file)))
                            file->remove();
                        throw;
                    }
                }
            }
        }
        // A newer run may have set the flag for itself, so only the run whose epoch is still
        // current clears it.
        if (self && self->m_epoch->load() == epoch)
            self->m_loading = false;
    } catch (...) {
        if (self)
            self->loadFailed(epoch, std::current_exception());
    }
}

// Sorts the end of a failed run three ways: an outdated epoch is ignored, a cancelled or no longer
// admitted run is revoked, and a failure under a valid admission is kept.
void ProtectedStoryLoader114::loadFailed(quint64 epoch, const std::exception_ptr& failure)
{
    if (m_epoch->load() != epoch)
        return;
    m_loading = false;
    bool cancelled = false;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
    }
    if (cancelled || !m_admission || !m_admission()) {
        revoke();
        return;
    }
    // Refused while still admitted: failed for good until a revocation clears it.
    m_thumbnail = QImage();
    m_image = QImage();
    Q_EMIT thumbnailChanged();
    Q_EMIT imageChanged();
    // The place in the context is given back while the admission stays. A later revoke and the
    // destructor release again, so release has to accept a loader it has already let go.
    if (m_context)
        m_context->release(this);
    setFailed(true);
}

void ProtectedStoryLoader114::revoke()
{
    // The counter is raised before anything else, so running work already fails its admission
    // check while the rest is being cleared.
    ++*m_epoch;
    m_cancel.cancel();
    m_loading = false;
    m_expiry.stop();
    if (m_context)
        m_context->release(this);
    // Remembered before the reset, so the signal is sent only when an admission was really taken
    // away.
    const bool hadAdmission = bool(m_admission);
    m_admission = {};
    m_session.reset();
    if (hadAdmission)
        Q_EMIT admissionChanged();
    // The hook runs before the video is let go, so whoever is playing it can stop while the loader
    // still has the file.
    if (onRevoked)
        onRevoked();
    letGoOfVideo();
    if (!m_image.isNull()) {
        m_image = QImage();
        Q_EMIT imageChanged();
    }
    if (!m_thumbnail.isNull()) {
        m_thumbnail = QImage();
        Q_EMIT thumbnailChanged();
    }
    // Clears an earlier failure so that resume can try again, except for an expired item, which
    // stays failed.
    setFailed(expired());
}

} // namespace qelt
