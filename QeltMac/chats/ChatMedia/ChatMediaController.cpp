// The intake of a chat's media and the draft it fills.

#include "ChatMedia/ChatMediaController.h"

#include "ChatMedia/MediaKind.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "Media/MediaProbe.h"
#include "Media/TempMedia.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

namespace qelt {

// Takes in media from any source and gathers it in one draft. add() hands the urls to the worker,
// where runIntake sorts them into photos, videos and files; back on the main thread stage() puts
// them into the open draft or creates one. Camera shots and stickers first become files on the
// worker and then take the same road through add(). The setters store a value and emit its signal,
// most of them only on a real change. The constructor gives each controller its own video owner
// id, which the video preparation receives with each job.
ChatMediaController::ChatMediaController(QObject* parent)
    : QObject(parent)
    , m_videoOwner(QStringLiteral("chat-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_preparation(std::make_shared<ChatMediaPreparation>())
{
}

// Releases its fields only: neither the draft's files nor a recording are touched, the
// purge of the temporary media folder takes what is left.
ChatMediaController::~ChatMediaController() = default;

void ChatMediaController::setCameraOpen(bool open)
{
    if (m_cameraOpen == open)
        return;
    m_cameraOpen = open;
    Q_EMIT cameraOpenChanged();
}

void ChatMediaController::setAlert(std::optional<MediaAlert> alert)
{
    if (m_alert == alert)
        return;
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void ChatMediaController::setToast(std::optional<QString> text)
{
    // No equality check, unlike the setters around it: with one, the second of two identical
    // failures would go unnoticed.
    m_toast = std::move(text);
    Q_EMIT toastChanged();
}

void ChatMediaController::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    Q_EMIT dropTargetedChanged();
}

void ChatMediaController::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    Q_EMIT recordingChanged();
}

void ChatMediaController::setVideoJob(VideoPreparationJob* job)
{
    // The stored pointer clears itself if the job is deleted, but without a signal; listeners
    // learn of the end through the explicit null that sendVideo passes.
    if (m_videoJob == job)
        return;
    m_videoJob = job;
    Q_EMIT videoJobChanged();
}

ChatPaneRoom* ChatMediaController::model() const { return m_model; }

void ChatMediaController::setModel(ChatPaneRoom* model) { m_model = model; }

// A counter, because intakes can overlap, so each true needs one matching false. Two at once go 0,
// 1, 2, 1, 0 and signal only on the first and last step.
void ChatMediaController::setBusy(bool more)
{
    const bool was = busy();
    m_busy += more ? 1 : -1;
    if (was != busy())
        Q_EMIT busyChanged();
}

ChatMediaController::Intake ChatMediaController::runIntake(const QList<QUrl>& urls, bool bypassPreview)
{
    Intake intake;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        struct stat info {};
        // stat follows symbolic links, so a link to a folder is refused like the folder and a
        // dangling link counts as a failure.
        if (!url.isLocalFile() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
            ++intake.failures;
            continue;
        }
        PickedFile picked = PickedFile::fromURL(url, MediaProbe::fileSize(path));
        // Tested before mediaKind, so that a GIF or sticker never reaches the photo branch and its
        // staging copy.
        if (hasGIFExtension(url) || ChatStickers116::isSticker(picked.name, url) || bypassPreview) {
            intake.files.push_back(std::move(picked));
            continue;
        }
        switch (mediaKind(url)) {
        case MediaKind::photo:
            // Photos must be copies: sendPhotos deletes the source after preparing it, which would
            // otherwise be the user's own file.
            if (const std::optional<QUrl> staged = stageCopy(url))
                intake.photos.push_back(*staged);
            else
                ++intake.failures;
            break;
        case MediaKind::video:
            intake.videos.push_back(std::move(picked));
            break;
        case MediaKind::file:
            intake.files.push_back(std::move(picked));
            break;
        }
    }
    return intake;
}

QCoro::Task<void> ChatMediaController::add(QList<QUrl> urls, bool bypassPreview)
{
    if (urls.isEmpty())
        co_return;
    QPointer<ChatMediaController> self(this);
    setBusy(true);
    std::function<Intake()> job = [urls, bypassPreview] { return runIntake(urls, bypassPreview); };
    auto running = onChatMediaWorker(std::move(job));
    const Intake intake = co_await std::move(running);
    // No setBusy(false) on this path, since the counter went with the controller.
    if (!self) {
        // Nobody takes the copies any more.
        removeTempMediaLater(QList<QUrl>(intake.photos.begin(), intake.photos.end()));
        co_return;
    }
    setBusy(false);
    // One toast however many files failed; the others are still staged. If all failed, stage()
    // gets three empty lists and opens no draft.
    if (intake.failures > 0)
        setToast(openFailedText);
    stage(intake.photos, intake.videos, intake.files);
}

void ChatMediaController::stage(const std::vector<QUrl>& photos, const std::vector<PickedFile>& videos,
                                const std::vector<PickedFile>& files)
{
    if (photos.empty() && videos.empty() && files.empty())
        return;
    // draftChanged is not emitted here, as the draft object stays the same; it announces only a
    // draft that appears or goes.
    if (m_draft) {
        m_draft->append(photos, videos, files);
        return;
    }
    // Filled and selected before it is published, so the preview opens on its content.
    auto* draft = new SendDraft(this);
    draft->append(photos, videos, files);
    m_draft = draft;
    Q_EMIT draftChanged();
}

QCoro::Task<void> ChatMediaController::cameraCaptured(QUrl url)
{
    QPointer<ChatMediaController> self(this);
    std::function<std::optional<QUrl>()> job = [url] { return stageCopy(url); };
    auto copying = onChatMediaWorker(std::move(job));
    const std::optional<QUrl> staged = co_await std::move(copying);
    if (!self)
        co_return;
    // The sheet stays open until the copy has ended and then closes on success and failure alike.
    setCameraOpen(false);
    if (!staged) {
        setToast(captureFailedText);
        co_return;
    }
    auto adding = add({*staged}, false);
    co_await std::move(adding);
}

QCoro::Task<void> ChatMediaController::addSticker(ChatSticker116 sticker)
{
    QPointer<ChatMediaController> self(this);
    std::function<std::optional<QUrl>()> job = [sticker]() -> std::optional<QUrl> {
        try {
            return ChatStickers116::pngFile(sticker).url;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    auto writing = onChatMediaWorker(std::move(job));
    const std::optional<QUrl> file = co_await std::move(writing);
    if (!self)
        co_return;
    if (!file) {
        setToast(stickerFailedText);
        co_return;
    }
    // No bypass is needed: runIntake recognises the sticker's file and lists it among the files,
    // not the photos.
    auto adding = add({*file}, false);
    co_await std::move(adding);
}

void ChatMediaController::discardDraft()
{
    if (!m_draft)
        return;
    // Must come before the draft is released, as the draft knows which files it holds. The pointer
    // is then cleared before the signal, and the object itself lives on until the event loop
    // deletes it.
    m_draft->discardFiles();
    SendDraft* draft = std::exchange(m_draft, nullptr);
    draft->deleteLater();
    Q_EMIT draftChanged();
}

} // namespace qelt
