#pragma once
// One presentation of the camera sheet: the camera started (unless a call holds it or
// there is none), one photo taken or one movie recorded into the temporary media
// folder ("camera_<UUID>.jpg" / ".mov"), offered for review, and every file it wrote
// deleted when it closes. The photo is encoded and every file removed on the media
// worker. Main thread.

#include "Camera/CameraBackend.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <functional>
#include <optional>

namespace qelt {

class VideoSink;

struct CameraTexts {
    static inline const QString busyWithCall = QStringLiteral("Камера занята звонком");
    // What failed, after "Не удалось включить камеру: ".
    static inline const QString startFailedPrefix = QStringLiteral("Не удалось включить камеру: ");
    static inline const QString noCamera = startFailedPrefix + QStringLiteral("камера не найдена.");
    static inline const QString photoNotSaved = startFailedPrefix + QStringLiteral("снимок не удалось записать на диск.");
};

class MacCameraCapture : public QObject {
    Q_OBJECT
public:
    // `callInProgress`: whether a call holds the camera now; none answers no.
    MacCameraCapture(CameraBackend& backend, std::function<bool()> callInProgress, QObject* parent = nullptr);
    ~MacCameraCapture() override;

    bool ready() const { return m_ready; }
    // Started while the camera's answers were still to come, and waiting for them.
    bool waiting() const { return m_waiting; }
    bool recording() const { return m_recording; }
    const std::optional<QString>& captured() const { return m_captured; }
    // The photo under review, as taken (null for a movie).
    const QImage& capturedPhoto() const { return m_photo; }
    const std::optional<QString>& error() const { return m_error; }
    bool closed() const { return m_closed; }
    // Every file this presentation wrote, until close().
    const QStringList& files() const { return m_files; }

    void start(VideoSink* preview);
    void takePhoto();
    void toggleRecording();
    void switchCamera();
    // Back to the live picture; the file stays until close().
    void retake();
    // Stops the camera and deletes every file written; later results are dropped.
    void close();

Q_SIGNALS:
    void changed();

private:
    void fail(const QString& text);
    void savePhoto(const QImage& photo);

    QPointer<CameraBackend> m_backend;
    std::function<bool()> m_callInProgress;
    bool m_ready = false, m_recording = false, m_closed = false, m_waiting = false;
    QPointer<VideoSink> m_preview;
    std::optional<QString> m_captured, m_error;
    QStringList m_files;
    QImage m_photo;
};

} // namespace qelt
