#pragma once
// One of the account's signed-in sessions as the security page lists it: a phone or a
// computer, with the name and kind it gave.

#include "Account/UserSession.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace qelt {

class JSONValue;

struct LinkedDevice {
    UserSession session;
    std::optional<QString> kind; // "deviceKind", none when empty
    std::optional<QString> name; // "deviceName", none when empty, not trimmed

    static std::optional<LinkedDevice> fromJSON(const JSONValue& json, const QTimeZone& zone);
    // "Компьютер", "Android", "iPhone", "Телефон" for the server's kinds (exact case).
    std::optional<QString> kindLabel() const;
    QString systemImage() const;
    QString title() const;
    QString subtitle(const QTimeZone& zone) const;

    friend bool operator==(const LinkedDevice&, const LinkedDevice&) = default;
};

} // namespace qelt
