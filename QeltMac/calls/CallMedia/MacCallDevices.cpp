/*
 * Holds the lists of call microphones, outputs and cameras beside the stored choice of each, and
 * passes the choices on to the call media. Audio choices are pushed to the engine on every set,
 * while the camera choice is pulled by the media through callbacks installed at construction. A
 * refresh fills the lists and, the first time it finds an engine, subscribes to device changes,
 * each of which posts another refresh. Lists and choices are kept apart: a choice whose device is
 * missing stays stored.
 */
#include "CallMedia/MacCallDevices.h"

#include "CallMedia/CallDesktopMedia.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

namespace qelt {

namespace {

QList<MacCallDevices::Device> listed(const std::vector<CallMediaDevice>& devices)
{
    QList<MacCallDevices::Device> list;
    for (const auto& device : devices)
        list.append({QString::fromStdString(device.id), QString::fromStdString(device.name)});
    return list;
}

} // namespace

MacCallDevices::MacCallDevices(std::shared_ptr<CallDesktopMedia> media, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_media(std::move(media)), m_defaults(defaults)
{
    m_inputId = m_defaults.string(inputKey).value_or(QString());
    m_outputId = m_defaults.string(outputKey).value_or(QString());
    // A stored empty camera counts as no choice, and setCameraId then removes the key instead of
    // writing it back.
    std::optional<QString> camera = m_defaults.string(cameraKey);
    if (camera && camera->isEmpty())
        camera.reset();
    setCameraId(camera);
    // The streams ask for the choice when a camera starts, and a switch is a new choice.
    const QPointer<MacCallDevices> self(this);
    m_media->cameraChoice = [self]() -> std::optional<std::string> {
        if (!self || !self->m_cameraId)
            return std::nullopt;
        return self->m_cameraId->toStdString();
    };
    m_media->cameraChosen = [self](const std::string& id) {
        if (self)
            self->setCameraId(QString::fromStdString(id));
    };
    m_media->cameraAvailable = [self] { return self && self->hasCamera(); };
}

MacCallDevices::~MacCallDevices()
{
    // Only a refresh follows the devices; without one the engine may not even be made.
    if (m_listening)
        if (CallMediaDevices* devices = m_media->devices())
            devices->setDevicesChanged({});
    // The media is shared and may outlive this object, so its callbacks are taken back here.
    m_media->cameraChoice = {};
    m_media->cameraChosen = {};
    m_media->cameraAvailable = {};
}

void MacCallDevices::setInputId(const QString& id)
{
    m_inputId = id;
    m_defaults.set(inputKey, id);
    applyAudioDevices();
    Q_EMIT choicesChanged();
}

void MacCallDevices::setOutputId(const QString& id)
{
    m_outputId = id;
    m_defaults.set(outputKey, id);
    applyAudioDevices();
    Q_EMIT choicesChanged();
}

void MacCallDevices::setCameraId(const std::optional<QString>& id)
{
    const std::optional<QString> previous = m_cameraId;
    m_cameraId = id;
    if (id)
        m_defaults.set(cameraKey, *id);
    else
        m_defaults.remove(cameraKey);
    // Storing comes first and happens even for the same value; the signal and the running stream
    // need a real change. A stream that reports the camera already chosen through cameraChosen
    // ends here, without another switch.
    if (previous == id)
        return;
    Q_EMIT choicesChanged();
    if (const auto stream = m_media->current())
        stream->applyCameraChoice();
}

std::optional<QString> MacCallDevices::effectiveCameraId() const
{
    if (m_cameras.isEmpty())
        return std::nullopt;
    // With b chosen and a and c listed this gives a, but m_cameraId stays b, so b shows again once
    // it is listed.
    if (m_cameraId) {
        for (const Device& camera : m_cameras) {
            if (camera.id == *m_cameraId)
                return camera.id;
        }
    }
    return m_cameras.front().id;
}

std::optional<QString> MacCallDevices::preferredOutputId() const
{
    if (m_outputId.isEmpty())
        return std::nullopt;
    return m_outputId;
}

void MacCallDevices::refresh()
{
    // None when the call media cannot be had: nothing to list.
    CallMediaDevices* devices = m_media->devices();
    m_listed = devices != nullptr;
    m_inputs = devices ? listed(devices->audioInputs()) : QList<Device>();
    m_outputs = devices ? listed(devices->audioOutputs()) : QList<Device>();
    listCameras();
    if (devices && !m_listening) {
        m_listening = true;
        // From the PulseAudio thread: only a refresh posted to the main thread.
        const QPointer<MacCallDevices> self(this);
        devices->setDevicesChanged([self] {
            // The pointer is only carried on the caller's thread; it is tested in the posted call.
            QMetaObject::invokeMethod(
                qApp, [self] {
                    if (self)
                        self->refresh();
                },
                Qt::QueuedConnection);
        });
    }
    Q_EMIT devicesChanged();
}

bool MacCallDevices::hasCamera()
{
    // Only an empty list is read again; a filled one answers without a query.
    if (m_cameras.isEmpty() && listCameras())
        Q_EMIT devicesChanged();
    return !m_cameras.isEmpty();
}

bool MacCallDevices::listCameras()
{
    CallMediaDevices* devices = m_media->devices();
    const QList<Device> cameras = devices ? listed(devices->cameras()) : QList<Device>();
    // Devices compare by id and name in list order, so a rename or a new order counts as a change
    // too.
    if (cameras == m_cameras)
        return false;
    m_cameras = cameras;
    return true;
}

void MacCallDevices::applyAudioDevices()
{
    // A choice that is not connected falls to the default inside the module, and comes
    // back when the device does.
    if (CallMediaDevices* devices = m_media->devices())
        devices->useAudioDevices(m_inputId.toStdString(), m_outputId.toStdString());
}

} // namespace qelt
