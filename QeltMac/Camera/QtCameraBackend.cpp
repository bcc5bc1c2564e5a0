/*
 * Forwards camera requests to a port taken from the multimedia module and turns the port's
 * callbacks into signals and preview frames. The port is made by the first call that goes through
 * port(): start(), hasCamera() or unavailable(). The other requests use m_port directly, so before
 * that they do nothing and do not load the module.
 */
#include "Camera/QtCameraBackend.h"

#include "VideoKit/VideoSink.h"

#include <QtCore/QTimer>

namespace qelt {

QtCameraBackend::QtCameraBackend(QObject* parent, MultimediaModule::Loader load)
    : CameraBackend(parent)
    , m_load(std::move(load))
{
}

QtCameraBackend::~QtCameraBackend()
{
    // The port's callbacks capture this, so it is stopped while the object is still whole.
    if (m_port)
        m_port->stop();
}

QString QtCameraBackend::moduleMissingText(const QString& reason)
{
    return QStringLiteral("Камера недоступна: ") + reason + QStringLiteral(".");
}

CameraPort* QtCameraBackend::port() const
{
    // Tried once per object: a failure is remembered too, with its reason in m_missing, and later
    // calls return null without asking again.
    if (!m_tried) {
        m_tried = true;
        const MultimediaModule::Loaded& module = MultimediaModule::get(m_load);
        m_missing = module.error;
        if (module.ports)
            m_port = module.ports->newCamera();
    }
    return m_port.get();
}

bool QtCameraBackend::hasCamera() const
{
    const CameraPort* camera = port();
    return camera && camera->hasCamera();
}

QString QtCameraBackend::unavailable() const
{
    // port() has to run first because it fills m_missing. A loaded module without a camera gives
    // an empty string here, and hasCamera() tells that case.
    return port() ? QString() : moduleMissingText(m_missing);
}

void QtCameraBackend::start(VideoSink* preview)
{
    m_preview = preview;
    CameraPort* camera = port();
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
    // Reads m_preview at each frame; once the sink is destroyed the QPointer is null and frames
    // are dropped.
    events.frame = [this](const QImage& frame) {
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
