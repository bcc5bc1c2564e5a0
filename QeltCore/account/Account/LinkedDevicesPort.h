#pragma once
// What the security page sees of the account's phones and computers: the list, the ones
// being signed out, each announced; loading and signing one out return at once, and
// `signedOut` tells what came of a sign-out. `StoreLinkedDevices` serves it.

#include "Account/LinkedDevice.h"
#include "Presentation/FetchState.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

class LinkedDevicesPort : public QObject {
    Q_OBJECT
public:
    using Devices = FetchState<std::vector<LinkedDevice>>;

    using QObject::QObject;

    virtual const Devices& devices() const = 0;
    virtual const QSet<QString>& busyIds() const = 0;
    virtual const QTimeZone& zone() const = 0;

    // A loaded list stays while it reloads and when a reload fails.
    virtual void loadDevices() = 0;
    // Ends the device's session.
    virtual void signOutDevice(LinkedDevice device) = 0;

Q_SIGNALS:
    void devicesChanged();
    void busyChanged();
    // Once for each sign-out: none on success, else "Ошибка: " and the reason.
    void signedOut(const QString& sessionId, const std::optional<QString>& failure);
};

} // namespace qelt
