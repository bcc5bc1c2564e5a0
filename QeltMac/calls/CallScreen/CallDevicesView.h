#pragma once
// The device menu of a call: the microphone, the speaker and, when asked, the camera,
// each a pick list over the device store. It lists the devices present when it shows;
// a choice goes straight to the store, which stores and applies it. Main thread only.

#include "CallMedia/MacCallDevices.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtWidgets/QWidget>

#include <optional>

class QComboBox;
class QLabel;

namespace qelt {

// What the device menu reads and writes of the device store.
class CallDeviceChoices : public QObject {
    Q_OBJECT
public:
    using Device = MacCallDevices::Device;
    explicit CallDeviceChoices(QObject* parent = nullptr) : QObject(parent) {}
    ~CallDeviceChoices() override = default;

    virtual QList<Device> inputs() const = 0;
    virtual QList<Device> outputs() const = 0;
    virtual QList<Device> cameras() const = 0;
    // Empty: the system's default.
    virtual QString inputId() const = 0;
    virtual QString outputId() const = 0;
    virtual std::optional<QString> cameraId() const = 0;
    // The chosen camera when listed, else the first; none without cameras.
    virtual std::optional<QString> effectiveCameraId() const = 0;
    virtual void setInputId(const QString& id) = 0;
    virtual void setOutputId(const QString& id) = 0;
    virtual void setCameraId(const std::optional<QString>& id) = 0;
    virtual void refresh() = 0;
    // Whether the last refresh could ask the system: only then is an empty list "none".
    virtual bool listed() const { return false; }

Q_SIGNALS:
    void changed();
};

// The application's device store behind the menu.
class MacCallDeviceChoices final : public CallDeviceChoices {
    Q_OBJECT
public:
    // The store outlives it.
    explicit MacCallDeviceChoices(MacCallDevices& devices, QObject* parent = nullptr);

    QList<Device> inputs() const override;
    QList<Device> outputs() const override;
    QList<Device> cameras() const override;
    QString inputId() const override;
    QString outputId() const override;
    std::optional<QString> cameraId() const override;
    std::optional<QString> effectiveCameraId() const override;
    void setInputId(const QString& id) override;
    void setOutputId(const QString& id) override;
    void setCameraId(const std::optional<QString>& id) override;
    void refresh() override;
    bool listed() const override;

private:
    MacCallDevices& m_devices;
};

class CallDevicesView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Микрофон, динамик и камера");
    static inline const QString systemDefault = QStringLiteral("Как в системе");
    static inline const QString noCamera = QStringLiteral("Камеры нет");

    // Without devices the lists hold only the system's default.
    CallDevicesView(CallDeviceChoices* devices, bool showsCamera, QWidget* parent = nullptr);

    QComboBox* inputPicker() const { return m_input; }
    QComboBox* outputPicker() const { return m_output; }
    // None when the camera section is absent; hidden while there is no camera.
    QComboBox* cameraPicker() const { return m_camera; }
    QLabel* noCameraLabel() const { return m_noCamera; }

    // Lists the devices present now; the menu does it each time it shows.
    void refreshDevices();

private:
    void reload();
    CallDeviceChoices* const m_devices;
    QComboBox* m_input = nullptr;
    QComboBox* m_output = nullptr;
    QComboBox* m_camera = nullptr;
    QLabel* m_noCamera = nullptr;
    bool m_loading = false;
};

} // namespace qelt
