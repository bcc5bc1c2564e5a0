// Sending a draft: one main-thread sequence per send, each step awaited in turn. Photo
// preparation, GIF and sticker checks and the removal of prepared files run on the
// media worker.

#include "ChatMedia/ChatMediaController.h"

#include "ChatMedia/MediaKind.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "Media/CaptionPlan.h"
#include "Media/ChatGIFDecoder116.h"
#include "Media/TempMedia.h"

#include <QtCore/QFileInfo>

namespace qelt {

namespace {

// Turns a finished draft into messages. sendDraft takes the draft off the controller and copies
// its contents into a snapshot, and runSend walks that snapshot: photos first, then videos, then
// files. Within one send each step awaits the one before it, so the room receives the messages in
// that order. The room is read from m_model again at each step, because the chat can go while a
// step waits. For the same reason the coroutines check a QPointer to the controller after an await
// before they use its fields again.
struct PhotoResult {
    std::optional<ProcessedImage> image;
};

// Read and decoded as a picture (a GIF or the sticker's PNG), within the GIF limits.
std::optional<std::pair<int, int>> stickerSize(const QUrl& url)
{
    // A file that cannot be read or decoded ends as an empty result instead of an exception
    // leaving the worker job; sendFile turns that into a toast.
    try {
        const ChatGIFDecoded116 decoded = ChatGIFDecoder116::decode(ChatGIFDecoder116::readFile(url), true);
        return std::pair{decoded.width, decoded.height};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void ChatMediaController::setPreparation(std::shared_ptr<ChatMediaPreparation> preparation)
{
    // A null argument keeps the current preparation. The send coroutines call through
    // m_preparation without a check, so it must never become null.
    if (preparation)
        m_preparation = std::move(preparation);
}

namespace {

// The size in whole MiB rounded half up; a negative size counts as none.
qint64 roundedMiB(qint64 bytes) { return (2 * std::max<qint64>(bytes, 0) + 1'048'576) / 2'097'152; }

} // namespace

QString ChatMediaController::fileTooLargeText(qint64 bytes)
{
    return QStringLiteral("Этот файл весит около %1 МБ, а отправить можно примерно до 23 МБ.\n\n"
                          "Попробуйте, пожалуйста, отправить файл поменьше.")
        .arg(roundedMiB(bytes));
}

QString ChatMediaController::videoTooLargeText(qint64 bytes)
{
    // Half a MiB rounds up: 24,641,536 bytes (23.5 MiB) gives 24, one byte less gives 23.
    const qint64 mib = roundedMiB(bytes);
    return QStringLiteral("Этот ролик весит около %1 МБ, а отправить можно примерно до 23 МБ.\n\n"
                          "Снимите видео покороче — до минуты — и оно уйдёт.")
        .arg(mib);
}

void ChatMediaController::sendDraft()
{
    if (!m_draft || !m_model)
        return;
    // Cleared before the signal, so listeners already see no draft, a second call returns at the
    // check above, and media added from now on opens a new draft.
    SendDraft* draft = std::exchange(m_draft, nullptr);
    Snapshot snapshot;
    snapshot.photos = draft->session().photos();
    snapshot.quality = draft->session().quality();
    // Photos come from the session above, so only videos and files are picked here. Each kind
    // keeps its own order, but the mix does not: file A, video B, file C go out as B, A, C.
    for (const SendDraft::Item& item : draft->items()) {
        if (const auto* video = item.as<SendDraft::Video>())
            snapshot.videos.push_back(video->file);
        else if (const auto* file = item.as<SendDraft::File>())
            snapshot.files.push_back(file->file);
    }
    // No discardFiles() here, unlike discardDraft(): the snapshot still names the staged photos,
    // and sendPhotos removes each one once it has been processed.
    draft->deleteLater();
    Q_EMIT draftChanged();
    // Counted before the coroutine starts, because runSend runs straight away up to its first
    // suspension and lowers the count itself when it ends.
    ++m_sending;
    runSend(std::move(snapshot));
}

// The snapshot is taken by value so that it lives in the coroutine's frame; sendDraft returns at
// the first suspension, and a reference would dangle.
QCoro::Task<void> ChatMediaController::runSend(Snapshot snapshot)
{
    // The pane keeps this controller and its chat until the send ends; a controller
    // deleted by anyone else ends the sequence at its next step.
    QPointer<ChatMediaController> self(this);
    if (!snapshot.photos.empty()) {
        auto photos = sendPhotos(std::move(snapshot.photos), snapshot.quality);
        co_await std::move(photos);
        if (!self)
            co_return;
    }
    for (PickedFile& video : snapshot.videos) {
        // The pause precedes the first video too, even with no photos before it: three videos wait
        // three times 350 ms.
        auto pausing = m_preparation->pause(videoPause);
        co_await std::move(pausing);
        if (!self)
            co_return;
        auto sending = sendVideo(std::move(video));
        co_await std::move(sending);
        if (!self)
            co_return;
    }
    for (PickedFile& file : snapshot.files) {
        auto sending = sendFile(std::move(file));
        co_await std::move(sending);
        if (!self)
            co_return;
    }
    // Reached only while the controller lives; the early returns leave the count alone because it
    // went with the controller. With two sends running, the first to end takes it from 2 to 1
    // silently and the second emits the signal.
    if (--m_sending == 0)
        Q_EMIT sendsFinished();
}

// Prepares every photo before sending any, since CaptionPlan needs the whole list with its
// captions to divide it into messages.
QCoro::Task<void> ChatMediaController::sendPhotos(std::vector<EditorPhoto> photos, PhotoQuality quality)
{
    QPointer<ChatMediaController> self(this);
    std::vector<std::pair<OutgoingMedia::File, std::optional<QString>>> pairs;
    QList<QUrl> prepared;
    int failures = 0;
    for (const EditorPhoto& photo : photos) {
        // One at a time; the staged source goes whatever the outcome.
        std::shared_ptr<ChatMediaPreparation> preparation = m_preparation;
        // The job captures copies, not `this`: it runs on the worker and may outlive the
        // controller or a change of preparation.
        std::function<PhotoResult()> job = [preparation, photo, quality] {
            PhotoResult result;
            try {
                result.image = preparation->preparePhoto(photo, quality);
            } catch (const std::exception&) {
            }
            removeTempMedia(photo.source);
            return result;
        };
        auto preparing = onChatMediaWorker(std::move(job));
        const PhotoResult result = co_await std::move(preparing);
        if (!self)
            co_return;
        // A failed photo is left out and the rest go on. If two of five fail, three are sent and
        // one toast is shown after the loop.
        if (!result.image) {
            ++failures;
            continue;
        }
        const ProcessedImage& image = *result.image;
        OutgoingMedia::File file;
        file.path = image.url.toLocalFile();
        file.name = QFileInfo(file.path).fileName();
        file.kind = QStringLiteral("image");
        file.width = image.pixelWidth;
        file.height = image.pixelHeight;
        pairs.emplace_back(std::move(file), photo.caption);
        prepared.append(image.url);
    }
    if (failures > 0)
        setToast(photoFailedText);
    std::vector<OutgoingMedia> media;
    for (auto& message : CaptionPlan::plan(pairs))
        media.push_back(OutgoingMedia{std::move(message.items), std::move(message.text)});
    // Without a room, or when every photo failed, nothing is sent, but the prepared files still go
    // to the cleanup below.
    ChatPaneRoom* room = m_model;
    if (room && !media.empty()) {
        auto sending = room->sendMedia(std::move(media));
        co_await std::move(sending);
        if (!self)
            co_return;
    }
    // The room keeps its own copies; a prepared file a message still names stays.
    auto cleaning = removeUnreferencedTemp(prepared, m_model);
    co_await std::move(cleaning);
}

// Has the video prepared within the size limit, acts on the outcome, then reads its dimensions and
// duration from the prepared file and sends it. Each early end returns to runSend, which goes on
// with the next item.
QCoro::Task<void> ChatMediaController::sendVideo(PickedFile video)
{
    QPointer<ChatMediaController> self(this);
    // The preparation sheet follows the job while it runs.
    std::function<void(VideoPreparationJob*)> show = [self](VideoPreparationJob* job) {
        if (!self)
            return;
        // Published while the job runs and reset to null when it ends, whatever the outcome, so
        // the sheet does not outlast it.
        self->setVideoJob(job);
        QObject::connect(job, &VideoPreparationJob::ended, self, [self] {
            if (self)
                self->setVideoJob(nullptr);
        });
    };
    auto preparing = m_preparation->prepareVideo(video.url, videoLimitBytes, m_videoOwner, std::move(show));
    const VideoProcessor::Outcome outcome = co_await std::move(preparing);
    if (!self)
        co_return;
    switch (outcome.kind) {
    case VideoProcessor::Outcome::Kind::tooLarge:
        setAlert(MediaAlert{QUuid::createUuid(), videoTooLargeTitle, videoTooLargeText(outcome.bytes.value_or(0)), std::nullopt});
        co_return;
    // The owner id is unique to this controller, which tells a job of this chat from one running
    // elsewhere. stage() adds the video to a draft the user has begun meanwhile, or opens a new
    // one for it.
    case VideoProcessor::Outcome::Kind::busy:
        setToast(outcome.busy == VideoProcessor::Busy::sameOwner ? videoBusyHereText : videoBusyElsewhereText);
        // Kept for the user to send again, not dropped.
        stage({}, {video}, {});
        co_return;
    case VideoProcessor::Outcome::Kind::cancelled:
        co_return;
    case VideoProcessor::Outcome::Kind::ready:
        break;
    }
    auto reading = m_preparation->videoInfo(outcome.url);
    const std::optional<ChatVideoInfo> info = co_await std::move(reading);
    if (!self)
        co_return;
    if (ChatPaneRoom* room = m_model) {
        // A compressed result is a different file from the one picked, so it does not keep the
        // picked name. If the info could not be read, the video still goes, without size and
        // duration.
        const QString name = outcome.compressed ? QStringLiteral("video.mp4") : video.name;
        auto sending = room->sendVideo(outcome.url.toLocalFile(), name, info ? info->width : std::nullopt,
                                       info ? info->height : std::nullopt, info ? info->durationMs : std::nullopt);
        co_await std::move(sending);
        if (!self)
            co_return;
    }
    auto cleaning = removeUnreferencedTemp({outcome.url}, m_model);
    co_await std::move(cleaning);
}

// Three roads: an ordinary file goes to the room as it is, a GIF goes through
// prepareGIFForSending, and a sticker's PNG is decoded to learn its size. The last two end as a
// picture message without a caption.
QCoro::Task<void> ChatMediaController::sendFile(PickedFile file)
{
    QPointer<ChatMediaController> self(this);
    const bool gif = hasGIFExtension(file.url);
    // Only the stickers this process drew take the sticker road; a name is not enough.
    const bool sticker = !gif && ChatStickers116::isSticker(file.name, file.url);
    if (!gif && !sticker) {
        if (ChatPaneRoom* room = m_model) {
            auto sending = room->sendFile(file.url.toLocalFile(), file.name);
            co_await std::move(sending);
        }
        co_return;
    }
    OutgoingMedia::File picture;
    picture.name = file.name;
    picture.kind = QStringLiteral("image");
    if (gif) {
        // The try spans the co_await as well, because an exception thrown inside the awaited task
        // surfaces there.
        try {
            auto staging = ChatStickers116::prepareGIFForSending(file.url);
            const ProcessedImage image = co_await std::move(staging);
            if (!self)
                co_return;
            picture.path = image.url.toLocalFile();
            picture.width = image.pixelWidth;
            picture.height = image.pixelHeight;
        } catch (const std::exception&) {
            // An exception skips the check after the await, so the controller has to be tested
            // again here.
            if (self)
                setToast(gifSendFailedText);
            co_return;
        }
    } else {
        const QUrl url = file.url;
        // Only the url is copied into the job, so the worker never touches the coroutine's own
        // objects.
        std::function<std::optional<std::pair<int, int>>()> job = [url] { return stickerSize(url); };
        auto checking = onChatMediaWorker(std::move(job));
        const std::optional<std::pair<int, int>> size = co_await std::move(checking);
        if (!self)
            co_return;
        if (!size) {
            setToast(gifSendFailedText);
            co_return;
        }
        picture.path = file.url.toLocalFile();
        picture.width = size->first;
        picture.height = size->second;
    }
    if (ChatPaneRoom* room = m_model) {
        std::vector<OutgoingMedia> media;
        media.push_back(OutgoingMedia{{picture}, std::nullopt});
        auto sending = room->sendMedia(std::move(media));
        co_await std::move(sending);
    }
}

} // namespace qelt
