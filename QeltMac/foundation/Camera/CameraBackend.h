#pragma once
// The computer's camera as the camera sheet drives it: a port, so that tests drive a
// fake one with drawn frames. The multimedia module's one is QtCameraBackend. Main thread.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace qelt {

class VideoSink;

class CameraBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether hasCamera() and unavailable() still wait for their answer (the camera's
    // module loads); known() follows.
    virtual bool pending() const { return false; }
    // Whether the computer has a camera at all.
    virtual bool hasCamera() const = 0;
    // Why no camera can be used whatever is plugged in, for the user; empty when one can.
    virtual QString unavailable() const { return {}; }
    // Starts showing the camera into `preview`; ready() or failed() follows. Not while
    // pending(): the capture waits for known().
    virtual void start(VideoSink* preview) = 0;
    virtual void stop() = 0;
    // photoTaken() or failed() follows.
    virtual void takePhoto() = 0;
    // Records into the file (with sound when there is a microphone); recorded() or failed().
    virtual void startRecording(const QString& path) = 0;
    virtual void stopRecording() = 0;
    // The next camera, when there are several.
    virtual void switchCamera() = 0;

Q_SIGNALS:
    // pending() has ended.
    void known();
    void ready();
    void photoTaken(const QImage& photo);
    void recorded(const QString& path);
    // A text for the user, in Russian.
    void failed(const QString& reason);
};

} // namespace qelt
