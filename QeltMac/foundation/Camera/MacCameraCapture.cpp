/*
 * Runs one camera session as a small state machine over a CameraBackend, from start() through a
 * photo or movie to close(). Requests go to the backend and its signals set the ready, recording,
 * captured and error state, announced by changed(). File work is handed to the media worker, and
 * its continuations check that the session still exists and is open before touching it. m_closed
 * is final: once set, nothing starts again.
 */
#include "Camera/MacCameraCapture.h"

#include "Camera/CameraBackend.h"
#include "Media/TempMedia.h"
#include "VideoKit/VideoSink.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

namespace qelt {

MacCameraCapture::MacCameraCapture(CameraBackend& backend, std::function<bool()> callInProgress, QObject* parent)
    : QObject(parent)
    , m_backend(&backend)
    , m_callInProgress(std::move(callInProgress))
{
    connect(&backend, &CameraBackend::ready, this, [this] {
        if (m_closed)
            return;
        m_ready = true;
        Q_EMIT changed();
    });
    connect(&backend, &CameraBackend::failed, this, [this](const QString& reason) {
        if (m_closed)
            return;
        // A failure also ends the recording, or the session would wait for a recorded() that does
        // not come.
        m_recording = false;
        fail(reason);
    });
    connect(&backend, &CameraBackend::photoTaken, this, &MacCameraCapture::savePhoto);
    connect(&backend, &CameraBackend::recorded, this, [this](const QString& path) {
        // The movie may be finished only after close() has queued its removal, so the file is
        // removed once more here.
        if (m_closed) {
            std::function<bool()> removal = [path] {
                removeTempMedia(QUrl::fromLocalFile(path));
                return true;
            };
            onChatMediaWorker(std::move(removal));
            return;
        }
        m_recording = false;
        m_captured = path;
        m_photo = QImage();
        Q_EMIT changed();
    });
}

MacCameraCapture::~MacCameraCapture() { close(); }

void MacCameraCapture::fail(const QString& text)
{
    m_error = text;
    Q_EMIT changed();
}

// The order matters: a call is reported before the camera is asked anything, and unavailable() and
// hasCamera() are read only once pending() has ended. unavailable() goes first because its reason
// is more exact than "not found".
void MacCameraCapture::start(VideoSink* preview)
{
    if (m_closed)
        return;
    if (m_callInProgress && m_callInProgress())
        return fail(CameraTexts::busyWithCall);
    if (m_backend && m_backend->pending()) {
        // The sheet shows its empty picture until the camera's answers come; then the same start.
        m_preview = preview;
        // A second start() while waiting only replaces the preview; one connection is enough. When
        // known() comes, start() runs from the top, so a close() or a call begun meanwhile is
        // still noticed.
        if (!m_waiting) {
            m_waiting = true;
            connect(m_backend.data(), &CameraBackend::known, this, [this] {
                m_waiting = false;
                start(m_preview);
            }, Qt::SingleShotConnection);
        }
        return;
    }
    if (m_backend && !m_backend->unavailable().isEmpty())
        return fail(m_backend->unavailable());
    if (!m_backend || !m_backend->hasCamera())
        return fail(CameraTexts::noCamera);
    m_backend->start(preview);
}

void MacCameraCapture::takePhoto()
{
    // m_captured blocks a new photo until retake() clears the take under review.
    if (m_closed || !m_ready || m_recording || m_captured)
        return;
    if (m_backend)
        m_backend->takePhoto();
}

void MacCameraCapture::savePhoto(const QImage& photo)
{
    if (m_closed || photo.isNull())
        return;
    QPointer<MacCameraCapture> self(this);
    const QString path = tempMediaURL(QStringLiteral("camera"), QStringLiteral("jpg")).toLocalFile();
    // Listed before it is written, so that a close() during the write still removes it.
    m_files << path;
    // Captureless: a coroutine's captures would die with the lambda object, its parameters live in its frame.
    auto write = [](QPointer<MacCameraCapture> self, QImage photo, QString path) -> QCoro::Task<void> {
        std::function<bool()> job = [photo, path] {
            if (tempMediaDirectory().isEmpty())
                return false;
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpg");
            writer.setQuality(90);
            return writer.write(photo) && writePrivateFile(path, bytes);
        };
        const bool written = co_await onChatMediaWorker(std::move(job));
        // The session may have been destroyed during the wait; `self` has to be tested before any
        // member is read.
        if (!self)
            co_return;
        if (self->m_closed)
            co_return; // close() queued the removal after this write
        if (!written)
            co_return self->fail(CameraTexts::photoNotSaved);
        self->m_captured = path;
        // Set before changed(), whose receiver reads capturedPhoto() at once.
        self->m_photo = photo;
        Q_EMIT self->changed();
    };
    write(self, photo, path);
}

void MacCameraCapture::toggleRecording()
{
    if (m_closed || !m_ready)
        return;
    // m_recording stays true until recorded() or failed() arrives, since the file is not finished
    // when stop is asked.
    if (m_recording) {
        if (m_backend)
            m_backend->stopRecording();
        return;
    }
    if (m_captured)
        return;
    if (m_callInProgress && m_callInProgress())
        return fail(CameraTexts::busyWithCall);
    const QString path = tempMediaURL(QStringLiteral("camera"), QStringLiteral("mov")).toLocalFile();
    m_files << path;
    // Set before the folder is ready, so that no photo or camera switch slips in during the wait.
    m_recording = true;
    Q_EMIT changed();
    QPointer<MacCameraCapture> self(this);
    auto begin = [](QPointer<MacCameraCapture> self, QString path) -> QCoro::Task<void> {
        std::function<bool()> folder = [] { return !tempMediaDirectory().isEmpty(); };
        const bool made = co_await onChatMediaWorker(std::move(folder));
        // A failure reported during the wait has cleared m_recording, and then recording must not
        // begin.
        if (!self || self->m_closed || !self->m_recording)
            co_return;
        if (!made) {
            self->m_recording = false;
            co_return self->fail(CameraTexts::photoNotSaved);
        }
        if (self->m_backend)
            self->m_backend->startRecording(path);
    };
    begin(self, path);
}

void MacCameraCapture::switchCamera()
{
    if (!m_closed && !m_recording && m_backend)
        m_backend->switchCamera();
}

void MacCameraCapture::retake()
{
    if (!m_captured)
        return;
    m_captured.reset();
    Q_EMIT changed();
}

void MacCameraCapture::close()
{
    if (m_closed)
        return;
    // Set before stop(), so that a signal the backend sends while stopping is dropped and
    // changed() is not emitted, even when the destructor calls this.
    m_closed = true;
    m_ready = false;
    if (m_backend)
        m_backend->stop();
    const QStringList files = std::exchange(m_files, {});
    // Removing is file work: on the media worker, in order after any write still queued.
    std::function<bool()> removal = [files] {
        for (const QString& path : files)
            removeTempMedia(QUrl::fromLocalFile(path));
        return true;
    };
    onChatMediaWorker(std::move(removal));
}

} // namespace qelt
