#pragma once
// The microphones, outputs and cameras a call can use, and the user's choice of each,
// remembered in the user defaults. The chosen microphone and output go to the call's
// audio module; a new camera choice moves the running call's camera. Main thread.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace qelt {

class CallDesktopMedia;
class UserDefaults;

class MacCallDevices final : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;
        QString name;
        friend bool operator==(const Device&, const Device&) = default;
    };

    static inline const QString inputKey = QStringLiteral("call.mac.input");
    static inline const QString outputKey = QStringLiteral("call.mac.output");
    static inline const QString cameraKey = QStringLiteral("call.mac.camera");

    // Reads the stored choices; lists nothing until refresh().
    MacCallDevices(std::shared_ptr<CallDesktopMedia> media, UserDefaults& defaults, QObject* parent = nullptr);
    ~MacCallDevices() override;

    const QList<Device>& inputs() const { return m_inputs; }
    const QList<Device>& outputs() const { return m_outputs; }
    const QList<Device>& cameras() const { return m_cameras; }
    // Whether the last refresh could ask the system (the call media was there): only then
    // does an empty list mean the computer has none.
    bool systemListed() const { return m_listed; }
    // Empty: the system's default.
    const QString& inputId() const { return m_inputId; }
    const QString& outputId() const { return m_outputId; }
    // None: the first camera.
    const std::optional<QString>& cameraId() const { return m_cameraId; }

    // Every assignment is stored and applied, the same value again included.
    void setInputId(const QString& id);
    void setOutputId(const QString& id);
    // Moves a running camera only when the choice changed.
    void setCameraId(const std::optional<QString>& id);

    // The camera shown as selected: the chosen one when listed, else the first.
    std::optional<QString> effectiveCameraId() const;
    // The output the call's sounds play on; none for the default.
    std::optional<QString> preferredOutputId() const;
    // Whether a camera can be opened, which the call's media asks before it starts one. A
    // camera plugged in alone brings no refresh, so an empty list is read anew first.
    bool hasCamera();

    // Lists anew; the first time also follows devices coming and going.
    void refresh();
    void applyAudioDevices();

Q_SIGNALS:
    void devicesChanged();
    void choicesChanged();

private:
    // True when the list changed.
    bool listCameras();

    const std::shared_ptr<CallDesktopMedia> m_media;
    UserDefaults& m_defaults;
    QList<Device> m_inputs, m_outputs, m_cameras;
    QString m_inputId, m_outputId;
    std::optional<QString> m_cameraId;
    bool m_listening = false;
    bool m_listed = false;
};

} // namespace qelt
