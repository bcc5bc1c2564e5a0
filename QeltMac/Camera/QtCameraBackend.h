#pragma once
// The camera through Qt Multimedia: the default camera (then the next one on a switch),
// a still-image capture and a recorder into a QuickTime file, with the default
// microphone when there is one.

#include "Camera/CameraBackend.h"

#include <memory>

class QAudioInput;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaRecorder;

namespace qelt {

class QtCameraBackend final : public CameraBackend {
    Q_OBJECT
public:
    explicit QtCameraBackend(QObject* parent = nullptr);
    ~QtCameraBackend() override;

    bool hasCamera() const override;
    void start(QVideoSink* preview) override;
    void stop() override;
    void takePhoto() override;
    void startRecording(const QString& path) override;
    void stopRecording() override;
    void switchCamera() override;

private:
    void useCamera(int index);

    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera = nullptr;
    QImageCapture* m_images = nullptr;
    QMediaRecorder* m_recorder = nullptr;
    QAudioInput* m_microphone = nullptr;
    int m_index = 0;
    QString m_recording;
};

} // namespace qelt
