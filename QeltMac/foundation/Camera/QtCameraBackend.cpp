/*
 * Adapts the multimedia module's camera port to the CameraBackend interface. The constructor asks
 * for the module; arrive() stores the port or the reason for its absence and emits known(). From
 * then on calls are passed to the port, and start() hands it callbacks that turn its events into
 * this object's signals and its frames into preview pictures.
 */
#include "Camera/QtCameraBackend.h"

#include "Shell/ProgramModule.h"
#include "VideoKit/VideoSink.h"

#include <QtCore/QTimer>

#include <utility>

namespace qelt {

QtCameraBackend::QtCameraBackend(QObject* parent, MultimediaModule::Loader load)
    : CameraBackend(parent)
    , m_load(std::move(load))
{
    // Loaded from the start: the sheet that made this backend asks its questions at once.
    MultimediaModule::withBackend().whenLoaded(this, [this](const MultimediaModule::Loaded& module) { arrive(module); }, m_load);
}

QtCameraBackend::~QtCameraBackend()
{
    // The port's callbacks capture `this`, so it is stopped before the object goes.
    if (m_port)
        m_port->stop();
}

QString QtCameraBackend::moduleMissingText(const QString& reason)
{
    return QStringLiteral("Камера недоступна: ") + reason + QStringLiteral(".");
}

void QtCameraBackend::arrive(const MultimediaModule::Loaded& module)
{
    m_missing = module.error;
    if (module.ports)
        m_port = module.ports->newCamera();
    m_hasCamera = m_port && m_port->hasCamera();
    // Cleared before known(), because a waiting capture calls start() again from that signal and
    // asks pending() first.
    m_pending = false;
    Q_EMIT known();
}

QString QtCameraBackend::unavailable() const
{
    // Reads as (m_pending || m_port) ? empty : text: while the answer is still awaited there is no
    // reason to give yet.
    return m_pending || m_port ? QString() : moduleMissingText(m_missing);
}

void QtCameraBackend::start(VideoSink* preview)
{
    m_preview = preview;
    CameraPort* camera = m_port.get();
    if (!camera) {
        // As the camera reports its failures: after the start has returned.
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(moduleMissingText(m_missing)); });
        return;
    }
    CameraPort::Events events;
    events.ready = [this] { Q_EMIT ready(); };
    events.photoTaken = [this](const QImage& photo) { Q_EMIT photoTaken(photo); };
    events.recorded = [this](const QString& path) { Q_EMIT recorded(path); };
    events.failed = [this](const QString& reason) { Q_EMIT failed(reason); };
    events.frame = [this](const QImage& frame) {
        // The sink can go before the camera stops; the QPointer is null then and the frame is
        // dropped.
        if (m_preview)
            m_preview->setVideoFrame(frame);
    };
    camera->start(std::move(events));
}

void QtCameraBackend::stop()
{
    if (m_port)
        m_port->stop();
}

void QtCameraBackend::takePhoto()
{
    if (m_port)
        m_port->takePhoto();
}

void QtCameraBackend::startRecording(const QString& path)
{
    if (m_port)
        m_port->startRecording(path);
}

void QtCameraBackend::stopRecording()
{
    if (m_port)
        m_port->stopRecording();
}

void QtCameraBackend::switchCamera()
{
    if (m_port)
        m_port->switchCamera();
}

} // namespace qelt
