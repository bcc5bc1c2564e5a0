#pragma once
// The account's signed-in sessions as the security page lists them (its phones and
// computers), and the application's store of them: loads the list and ends one
// session at a time. Signing out every session is the core's SecurityStore's.

#include "Account/LinkedDevice.h"
#include "Account/LinkedDevicesPort.h"
#include "Presentation/FetchState.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;

class LinkedDevicesStore final : public QObject {
    Q_OBJECT
public:
    using Devices = FetchState<std::vector<LinkedDevice>>;
    static inline const QString path = QStringLiteral("/users/me/sessions");

    explicit LinkedDevicesStore(APIClient& api, QTimeZone zone = QTimeZone::systemTimeZone(),
                                QObject* parent = nullptr);

    const Devices& devices() const { return m_devices; }
    const QSet<QString>& busyIds() const { return m_busy; }
    const QTimeZone& zone() const { return m_zone; }

    // A loaded list stays while it reloads and when a reload fails. Never fails.
    QCoro::Task<void> load();
    // Ends the device's session; none on success, else "Ошибка: " and the reason.
    QCoro::Task<std::optional<QString>> signOut(LinkedDevice device);

Q_SIGNALS:
    void devicesChanged();
    void busyChanged();

private:
    void setDevices(Devices devices);

    APIClient& m_api;
    QTimeZone m_zone;
    Devices m_devices = Devices::idle();
    QSet<QString> m_busy;
};

// The port over the store. A load or a sign-out started here runs to its end in the store,
// which it holds, also after the port has gone; only its answer is not told then.
class StoreLinkedDevices final : public LinkedDevicesPort {
    Q_OBJECT
public:
    explicit StoreLinkedDevices(std::shared_ptr<LinkedDevicesStore> store, QObject* parent = nullptr);

    const Devices& devices() const override;
    const QSet<QString>& busyIds() const override;
    const QTimeZone& zone() const override;
    void loadDevices() override;
    void signOutDevice(LinkedDevice device) override;

private:
    std::shared_ptr<LinkedDevicesStore> m_store;
};

} // namespace qelt
