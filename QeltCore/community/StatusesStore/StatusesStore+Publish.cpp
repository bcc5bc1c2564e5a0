/*
 * Takes a video or photo file from the user's choice to a published status. publishVideo and
 * publishPhoto pick the stories or the classic path by m_stories114; each path checks the file,
 * asks for a caption, uploads, asks the server to create the status and then puts it at the head
 * of the feed. m_isPublishing marks the work in progress and makes another publish answer Busy.
 * Waits run on copies of the API and of the media pointer, so work under way can finish or clean
 * up after the store is gone.
 */
#include "StatusesStore/StatusesStore.h"

#include "Account/CurrentUserSource.h"
#include "Api/APIError.h"
#include "Statuses/StatusRules.h"
#include "Statuses/StatusTexts.h"
#include "Stories/StoriesAPI114.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>

#include <exception>

namespace qelt {

namespace {

const QString durationUnknown = QStringLiteral("Не удалось определить длительность ролика.");
const QString contactsUnavailable
    = QStringLiteral("Публикация для контактов пока недоступна: требуется полный свежий список контактов автора.");
const QString photoPreviewFailed = QStringLiteral("Не удалось подготовить превью фотографии.");
// A cancellation that came after the story was asked for: it may exist on the server.
const QString mayHavePublished = QStringLiteral("Публикация могла пройти — обновите ленту.");

std::optional<QString> signedInID(const CurrentUserSource& session)
{
    const std::optional<User> user = session.user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// One error for a story file that cannot be opened, is empty or is over the limit.
class FileTooLarge final : public Error {
public:
    QString description() const override { return QStringLiteral("story file empty or too large"); }
};

// Reads at most one byte past the stories limit, off the main thread.
QCoro::Task<QByteArray> readStoryData(QString path)
{
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.story-read"));
    auto reading = awaitOnWorker(worker, [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileTooLarge();
        // The extra byte tells a file at the limit from one above it without reading the rest.
        // With a limit of 10, a file of 10 bytes gives 10 and passes, while files of 11 or 5000
        // both give 11 and are refused.
        QByteArray data = file.read(StatusesStore::storyFileBytes + 1);
        file.close();
        if (data.isEmpty() || data.size() > StatusesStore::storyFileBytes)
            throw FileTooLarge();
        return data;
    });
    co_return co_await std::move(reading);
}

// The contact source's own refusals say what is wrong on this computer, not the network.
QString publishFailureText(const std::exception_ptr& failure, const QString& fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StoryContactSource114::Failure& error) {
        switch (error.value()) {
        case StoryContactSource114::FailureCase::permission:
            return QStringLiteral("Нет доступа к контактам устройства. Выберите их в «Контакты этого компьютера» "
                                  "или выложите статус для всех.");
        case StoryContactSource114::FailureCase::tooMany:
            return QStringLiteral("Слишком много контактов: не больше 500.");
        // Also reached by sourceChoice, when another device is already the contact source.
        default:
            return QStringLiteral("Не удалось обновить список контактов.");
        }
    } catch (...) {
        return fallback;
    }
}

// Rejected stands for a check here that turned the publish down before any upload, Failed for
// something that threw on the way, Cancelled for a user who backed out or an account that changed,
// and Busy for a publish already running.
StatusPublishResult rejected(const QString& text) { return {StatusPublishResult::Rejected{text}}; }
StatusPublishResult failed(const QString& text) { return {StatusPublishResult::Failed{text}}; }
StatusPublishResult published(const QString& text) { return {StatusPublishResult::Published{text}}; }
StatusPublishResult cancelled() { return {StatusPublishResult::Cancelled{}}; }
StatusPublishResult busy() { return {StatusPublishResult::Busy{}}; }

// The stories limit in the words of the classic too-big text.
QString storyVideoTooBig(qint64 bytes)
{
    return QStringLiteral("Ролик слишком большой (") + StatusRules::megabytes(bytes)
        + QStringLiteral(" МБ из 30 МБ). Снимите покороче.");
}

} // namespace

// The new item is first in the list, so the view goes back to page 0 outside the grid and the
// viewer, where it can be seen.
void StatusesStore::showPublished(const StatusItem& item)
{
    prepend(item);
    closeViewer075();
    m_isGrid = false;
    m_page = 0;
    clampPage();
    Q_EMIT changed();
}

// Tells whether a running story publish may go on. The generation takes part, so a refresh, a
// stories load or a switch of feed also ends it.
bool StatusesStore::isPublishCurrent114(quint64 generation, const APIRequestSession& session) const
{
    // The same user signed in again is another session: what was asked under the old one stops.
    if (generation != m_generation || !m_stories114 || !m_stories114->isCurrent(session))
        return false;
    return signedInID(m_session) == session.scope.user;
}

QCoro::Task<StatusPublishResult> StatusesStore::publishVideo(QString path, CaptionQuestion caption,
                                                             PublishNotice notice, AudienceQuestion audience)
{
    if (m_stories114)
        co_return co_await publishStory114(path, StoryContract114::Kind::video, std::move(caption),
                                           std::move(audience), std::move(notice));
    co_return co_await publishClassicVideo(path, std::move(caption), std::move(notice));
}

// Photos raise no notices, so the stories path gets an empty one. The classic path has no audience
// to choose, and the question is never asked there.
QCoro::Task<StatusPublishResult> StatusesStore::publishPhoto(QString path, CaptionQuestion caption,
                                                             AudienceQuestion audience)
{
    if (m_stories114)
        co_return co_await publishStory114(path, StoryContract114::Kind::photo, std::move(caption),
                                           std::move(audience), [](const QString&) {});
    co_return co_await publishClassicPhoto(path, std::move(caption));
}

QCoro::Task<StatusPublishResult> StatusesStore::publishClassicVideo(QString path, CaptionQuestion caption,
                                                                    PublishNotice notice)
{
    if (m_isPublishing)
        co_return busy();
    QPointer<StatusesStore> self(this);
    const std::optional<qint64> size = statusFileSize(path);
    std::optional<qint64> durationMs;
    // The length is checked before the caption is asked for, so nobody writes one for a clip that
    // will be refused. Without media processing the length stays unknown and the clip goes on.
    if (const std::shared_ptr<StatusMediaProcessing> media = m_media) {
        durationMs = co_await media->videoDurationMs(path);
        if (!self)
            co_return cancelled();
        if (StatusRules::isTooLong(durationMs))
            co_return rejected(StatusTexts::videoTooLong);
    }
    const std::optional<QString> text = co_await caption();
    if (!self)
        co_return cancelled();
    // Only an absent caption means the user backed out. An empty string is a caption and goes on.
    if (!text) {
        removeStatusFile(path);
        co_return cancelled();
    }
    m_isPublishing = true;
    Q_EMIT changed();
    const std::shared_ptr<StatusMediaProcessing> media = m_media;
    // The co_returns below go through this, as it is what lowers the flag. It holds the media
    // pointer itself, so the compressed files are purged even when the store has gone. As a
    // coroutine with captures it must outlive its task, which holds because it stays in this frame
    // and its task is awaited here.
    const auto finish = [self, media](StatusPublishResult result, bool purge) -> QCoro::Task<StatusPublishResult> {
        if (purge && media)
            co_await media->removeCompressedVideos();
        if (self) {
            self->m_isPublishing = false;
            Q_EMIT self->changed();
        }
        co_return result;
    };

    QString upload = path;
    // An unknown size counts as small enough, and the file goes up as it is.
    if (size && StatusRules::needsCompression(*size)) {
        notice(StatusTexts::compressing);
        if (!media)
            {
            auto ending = finish(rejected(StatusTexts::videoTooBig(*size)), false);
            co_return co_await std::move(ending);
        }
        qint64 last = *size;
        bool fits = false;
        // Each pass works on the output of the one before. With a limit of 50 and a clip of 90, a
        // medium pass giving 60 leads to a low pass on that file; 40 then fits, while 55 is
        // refused with 55 named in the text.
        for (const StatusVideoQuality quality : {StatusVideoQuality::medium, StatusVideoQuality::low}) {
            bool passFailed = false;
            try {
                upload = co_await media->compressVideo(upload, quality);
            } catch (...) {
                // Only noted here, because co_await is not allowed inside a catch handler and
                // finish has to be awaited.
                passFailed = true;
            }
            if (passFailed)
                {
            auto ending = finish(rejected(StatusTexts::videoTooBig(last)), true);
            co_return co_await std::move(ending);
        }
            // If the new size cannot be read, the former one stands, so an unreadable result never
            // counts as fitting.
            last = statusFileSize(upload).value_or(last);
            if (last <= StatusRules::maxUploadBytes) {
                fits = true;
                break;
            }
        }
        if (!fits)
            {
            auto ending = finish(rejected(StatusTexts::videoTooBig(last)), true);
            co_return co_await std::move(ending);
        }
    }

    const StatusesAPI api = m_api;
    std::optional<QString> thumbURL;
    // The preview is an extra: no media processing, no frame, a failed upload or an empty address
    // all leave thumbURL unset, and the status is published without it.
    if (media) {
        const std::optional<QString> thumb = co_await media->videoThumbnail(upload);
        if (thumb) {
            try {
                const StatusesAPI::Upload sent = co_await api.uploadMedia(*thumb, QStringLiteral("thumb.jpg"));
                if (!sent.url.isEmpty())
                    thumbURL = sent.url;
            } catch (...) {
                // The status goes without a preview.
            }
        }
    }
    StatusPublishResult result = failed({});
    try {
        const StatusesAPI::Upload sent = co_await api.uploadMedia(upload, QStringLiteral("status.mp4"));
        StatusDraft draft;
        draft.kind = QStringLiteral("video");
        draft.videoUrl = sent.url;
        draft.thumbUrl = thumbURL;
        draft.caption = *text;
        draft.durationMs = durationMs;
        const StatusItem item = co_await api.create(draft);
        // The status exists on the server by now, so the result is Published even when there is no
        // store left to show it.
        if (self)
            self->showPublished(item);
        result = published(StatusTexts::videoPublished);
    } catch (...) {
        result = failed(StatusTexts::publishFailed(failureText(std::current_exception())));
    }
    {
            // Purged only after the upload, since the file being sent may itself be a compressed
            // one.
            auto ending = finish(result, true);
            co_return co_await std::move(ending);
        }
}

QCoro::Task<StatusPublishResult> StatusesStore::publishClassicPhoto(QString path, CaptionQuestion caption)
{
    if (m_isPublishing)
        co_return busy();
    QPointer<StatusesStore> self(this);
    // The classic server takes media up to its upload limit; the text keeps the limit it names.
    const qint64 size = statusFileSize(path).value_or(0);
    // Photos are not compressed here, so one over the limit is refused before the caption is asked
    // for. An unreadable size counts as 0.
    if (StatusRules::needsCompression(size))
        co_return rejected(StatusTexts::photoTooBig(size));
    const std::optional<QString> text = co_await caption();
    if (!self)
        co_return cancelled();
    if (!text) {
        removeStatusFile(path);
        co_return cancelled();
    }
    m_isPublishing = true;
    Q_EMIT changed();
    const StatusesAPI api = m_api;
    StatusPublishResult result = failed({});
    try {
        const StatusesAPI::Upload sent = co_await api.uploadMedia(path, QStringLiteral("photo.jpg"));
        StatusDraft draft;
        draft.kind = QStringLiteral("photo");
        // The draft has one media address for both kinds, so a photo's goes into videoUrl. Without
        // a thumbnail from the server the photo serves as its own preview.
        draft.videoUrl = sent.url;
        draft.thumbUrl = sent.thumbUrl.value_or(sent.url);
        draft.caption = *text;
        const StatusItem item = co_await api.create(draft);
        if (self)
            self->showPublished(item);
        result = published(StatusTexts::photoPublished);
    } catch (...) {
        result = failed(StatusTexts::publishFailed(failureText(std::current_exception())));
    }
    if (self) {
        self->m_isPublishing = false;
        Q_EMIT self->changed();
    }
    co_return result;
}

// Publishes to the stories API under one session from start to end. The caller must have checked
// that m_stories114 is set, as it is dereferenced here. After a wait, check or current confirms
// that store, generation, session and user still match before the next step.
QCoro::Task<StatusPublishResult> StatusesStore::publishStory114(QString path, StoryContract114::Kind kind,
                                                                CaptionQuestion caption, AudienceQuestion askAudience,
                                                                PublishNotice notice)
{
    if (m_isPublishing)
        co_return busy();
    // A copy the waiting work holds: the account may end under it.
    const StoriesAPI114 stories = *m_stories114;
    const APIRequestSession session = stories.requestSession();
    const std::optional<QString> me = signedInID(m_session);
    if (!session.scope.user || !me || *me != *session.scope.user)
        co_return cancelled();
    QPointer<StatusesStore> self(this);
    const quint64 generation = m_generation;
    // Cleans up after the store when the account ends under the publish.
    const std::shared_ptr<StatusMediaProcessing> startMedia = m_media;
    // Raised before the first wait, so the questions to the user count as publishing too. Early
    // returns inside the try skip the cleanup at the end and must call endPublishing themselves.
    m_isPublishing = true;
    Q_EMIT changed();
    const bool isVideo = kind == StoryContract114::Kind::video;
    const auto current = [&] { return self && self->isPublishCurrent114(generation, session); };
    // The exception leads to the common catch below, where it becomes Cancelled or, once the story
    // was asked for, a warning that it may exist.
    const auto check = [&] {
        if (!current())
            throw CancellationError();
    };
    const auto endPublishing = [&] {
        if (self) {
            self->m_isPublishing = false;
            Q_EMIT self->changed();
        }
    };

    std::optional<QString> preview;
    bool createAsked = false;
    std::exception_ptr failure;
    StatusPublishResult result = cancelled();
    try {
        std::optional<qint64> durationMs;
        if (isVideo) {
            if (const std::shared_ptr<StatusMediaProcessing> media = m_media)
                durationMs = co_await media->videoDurationMs(path);
            check();
            // Stricter than the classic path: a story video of unknown length is refused, also
            // when there is no media processing to measure it.
            if (!durationMs) {
                endPublishing();
                co_return rejected(durationUnknown);
            }
            if (StatusRules::isTooLong(durationMs)) {
                endPublishing();
                co_return rejected(StatusTexts::videoTooLong);
            }
        } else {
            check();
        }
        const std::optional<QString> text = co_await caption();
        if (!text || !current()) {
            endPublishing();
            co_return cancelled();
        }
        // Asked only once there is a caption. Backing out of either question cancels the publish.
        const std::optional<StoryContract114::Audience> audience = co_await askAudience();
        if (!audience || !current()) {
            endPublishing();
            co_return cancelled();
        }
        if (*audience == StoryContract114::Audience::contacts) {
            StoryContactSource114* source = self->m_contactSource114;
            if (!source) {
                endPublishing();
                co_return rejected(contactsUnavailable);
            }
            // Only the account's contact source may write the snapshot. While no device is
            // it yet, this computer becomes it (nothing else offers the choice, and nobody's
            // list is taken); when another device is, that stays the user's choice and the
            // refusal fails the publish like any other.
            std::exception_ptr refusal;
            try {
                co_await source->refresh(session);
            } catch (const StoryContactSource114::Failure& refused) {
                // Any other refusal goes straight to the common catch and fails the publish.
                if (refused.value() != StoryContactSource114::FailureCase::sourceChoice)
                    throw;
                // Kept for after the handler, because the steps that answer it have to be awaited
                // and co_await cannot stand in a catch.
                refusal = std::current_exception();
            }
            if (refusal) {
                check();
                const StoryContactSource114::Selection selection = co_await source->prepareSelection(session);
                check();
                if (selection.source.selected)
                    std::rethrow_exception(refusal);
                co_await source->select(selection);
                check();
                // Tried once more only; a second refusal fails the publish.
                co_await source->refresh(session);
            }
            check();
        }

        QString upload = path;
        if (isVideo) {
            const std::optional<qint64> size = statusFileSize(path);
            // Unlike the classic path, an unknown size is treated as too large and leads to
            // compression.
            if (!size || *size > storyFileBytes) {
                notice(StatusTexts::compressing);
                if (const std::shared_ptr<StatusMediaProcessing> media = self->m_media) {
                    upload = co_await media->compressVideo(upload, StatusVideoQuality::medium);
                    check();
                    // The low pass runs only if the medium one left the file too large or
                    // unreadable, and it starts from the medium output.
                    const std::optional<qint64> first = statusFileSize(upload);
                    if (!first || *first > storyFileBytes) {
                        upload = co_await media->compressVideo(upload, StatusVideoQuality::low);
                        check();
                    }
                }
            }
            // Still too large after both passes: a size the user can act on, not a network failure.
            const std::optional<qint64> final = statusFileSize(upload);
            // This also catches a large clip when there is no media processing to shrink it. A
            // size still unknown passes, and readStoryData decides from the bytes.
            if (final && *final > storyFileBytes) {
                if (const std::shared_ptr<StatusMediaProcessing> media = self->m_media)
                    co_await media->removeCompressedVideos();
                endPublishing();
                co_return rejected(storyVideoTooBig(*final));
            }
        }

        const std::shared_ptr<StatusMediaProcessing> media = self->m_media;
        if (media && isVideo)
            preview = co_await media->videoThumbnail(upload);
        else if (media)
            preview = co_await media->photoThumbnail(upload);
        check();
        // A photo story needs a preview, while a video may go without one.
        if (!isVideo && !preview) {
            if (media)
                co_await media->removeCompressedVideos();
            endPublishing();
            co_return rejected(photoPreviewFailed);
        }

        // The media goes up first, then the preview, and create comes last because it refers to
        // both.
        const QByteArray data = co_await readStoryData(upload);
        check();
        const StoriesAPI114::PrivateAsset asset = co_await stories.upload(data, kind, session);
        check();
        std::optional<StoriesAPI114::PrivateAsset> thumbnail;
        if (preview) {
            const QByteArray previewData = co_await readStoryData(*preview);
            check();
            thumbnail = co_await stories.upload(previewData, StoryContract114::Kind::photo, session);
            check();
        }
        // Set before the request, not after its answer. If the user changes during the upload the
        // result is a plain Cancelled; if it happens during create, the server may already have
        // the story and the user is told so.
        createAsked = true;
        const StoryRead114::Item item
            = co_await stories.create(asset, thumbnail, *text, durationMs, *audience, session);
        check();
        // A contacts story does not belong in the public feed, so that one pairing is not shown.
        // The other way round, a public story does appear while the contacts feed is open.
        if (!(self->m_isPublicFeed114 && *audience == StoryContract114::Audience::contacts))
            self->showPublished(StatusItem::fromStory114(item));
        result = published(isVideo ? StatusTexts::videoPublished : StatusTexts::photoPublished);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after success and after failures that were thrown. The preview is a file made for
    // this publish and is not needed once it was sent.
    if (preview)
        removeStatusFile(*preview);
    if (const std::shared_ptr<StatusMediaProcessing> media = self ? self->m_media : startMedia)
        co_await media->removeCompressedVideos();
    // Lowered after the cleanup, so a new publish is still answered with Busy while compressed
    // files are being removed.
    endPublishing();
    if (!failure)
        co_return result;
    // A cancellation is no error to report unless create had been asked for. Other failures get
    // the contact source's text if it refused, and otherwise the general one.
    if (isCancellation(failure))
        co_return createAsked ? failed(mayHavePublished) : cancelled();
    co_return failed(StatusTexts::publishFailed(publishFailureText(failure, failureText(failure))));
}

} // namespace qelt
