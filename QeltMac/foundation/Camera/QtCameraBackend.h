#pragma once
// The camera through the multimedia module: the default camera (then the next one on a
// switch), a still-image capture and a recorder into a QuickTime file, with the default
// microphone when there is one. The module loads on its worker from the backend's making
// on; until it is there the backend is pending(), and the capture starts it only after
// known(). Without the module there is no camera to start and the start fails with the reason.

#include "Camera/CameraBackend.h"
#include "Shell/MultimediaModule.h"

#include <QtCore/QPointer>

#include <memory>

namespace qelt {

class QtCameraBackend final : public CameraBackend {
    Q_OBJECT
public:
    // `load` answers the module (shared() unless a test gives another).
    explicit QtCameraBackend(QObject* parent = nullptr, MultimediaModule::Loader load = {});
    ~QtCameraBackend() override;

    bool pending() const override { return m_pending; }
    // Asked of the module's camera once, when it comes.
    bool hasCamera() const override { return m_hasCamera; }
    // The module's reason when it cannot be had.
    QString unavailable() const override;
    void start(VideoSink* preview) override;
    void stop() override;
    void takePhoto() override;
    void startRecording(const QString& path) override;
    void stopRecording() override;
    void switchCamera() override;

    // What unavailable() says for the module's reason.
    static QString moduleMissingText(const QString& reason);

private:
    void arrive(const MultimediaModule::Loaded& module);

    const MultimediaModule::Loader m_load;
    bool m_pending = true;
    bool m_hasCamera = false;
    std::unique_ptr<CameraPort> m_port;
    QString m_missing;
    QPointer<VideoSink> m_preview;
};

} // namespace qelt
