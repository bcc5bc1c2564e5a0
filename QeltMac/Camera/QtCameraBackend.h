#pragma once
// The camera through the multimedia module: the default camera (then the next one on a
// switch), a still-image capture and a recorder into a QuickTime file, with the default
// microphone when there is one. The module is loaded by the first question (on this
// thread; a sound has usually loaded it); without it there is no camera to start and the
// start fails with the reason.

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

    bool hasCamera() const override;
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
    CameraPort* port() const;

    const MultimediaModule::Loader m_load;
    mutable bool m_tried = false;
    mutable std::unique_ptr<CameraPort> m_port;
    mutable QString m_missing;
    QPointer<VideoSink> m_preview;
};

} // namespace qelt
