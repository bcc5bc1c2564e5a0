#include "Camera/QtCameraBackend.h"

#include <QtCore/QUrl>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioInput>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaFormat>
#include <QtMultimedia/QMediaRecorder>

namespace qelt {

namespace {
const QString startFailedText = QStringLiteral("Не удалось включить камеру. Закройте окно и попробуйте снова.");
}

QtCameraBackend::QtCameraBackend(QObject* parent)
    : CameraBackend(parent)
{
}

QtCameraBackend::~QtCameraBackend() = default;

bool QtCameraBackend::hasCamera() const { return !QMediaDevices::videoInputs().isEmpty(); }

void QtCameraBackend::useCamera(int index)
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty() || !m_session)
        return;
    m_index = index % int(cameras.size());
    delete m_camera;
    m_camera = new QCamera(cameras[m_index], this);
    connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            Q_EMIT ready();
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
        if (error != QCamera::NoError)
            Q_EMIT failed(startFailedText);
    });
    m_session->setCamera(m_camera);
    m_camera->start();
}

void QtCameraBackend::start(QVideoSink* preview)
{
    if (!hasCamera()) {
        Q_EMIT failed(startFailedText);
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_images = new QImageCapture(this);
    m_recorder = new QMediaRecorder(this);
    m_session->setImageCapture(m_images);
    m_session->setRecorder(m_recorder);
    m_session->setVideoSink(preview);
    if (!QMediaDevices::audioInputs().isEmpty()) {
        m_microphone = new QAudioInput(this);
        m_session->setAudioInput(m_microphone);
    }
    connect(m_images, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& image) { Q_EMIT photoTaken(image); });
    connect(m_images, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString&) {
        Q_EMIT failed(QStringLiteral("Не удалось сделать снимок."));
    });
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        if (state == QMediaRecorder::StoppedState && !m_recording.isEmpty())
            Q_EMIT recorded(std::exchange(m_recording, QString()));
    });
    connect(m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString&) {
        m_recording.clear();
        Q_EMIT failed(QStringLiteral("Не удалось записать видео."));
    });
    useCamera(0);
}

void QtCameraBackend::stop()
{
    if (m_recorder)
        m_recorder->stop();
    if (m_camera)
        m_camera->stop();
    m_session.reset();
}

void QtCameraBackend::takePhoto()
{
    if (m_images && m_images->isReadyForCapture())
        m_images->capture();
}

void QtCameraBackend::startRecording(const QString& path)
{
    if (!m_recorder)
        return;
    QMediaFormat format(QMediaFormat::QuickTime);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_recording = path;
    m_recorder->record();
}

void QtCameraBackend::stopRecording()
{
    if (m_recorder)
        m_recorder->stop();
}

void QtCameraBackend::switchCamera() { useCamera(m_index + 1); }

} // namespace qelt
