#pragma once
// What a settings screen sees of the signed-in user's flags of one section: each flag,
// changed at once and saved in the background, and the text of a failed save.
// `UserFlagsStore` serves it.

#include "Account/UserFlagsSection.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class UserFlagsPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual UserFlagsSection section() const = 0;
    // The stored flag; one never stored is off for privacy and on for notifications.
    virtual bool value(const QString& key) const = 0;
    // Stores the flag at once and schedules a save.
    virtual void set(const QString& key, bool on) = 0;
    // Not "hideLastSeen"; visible while that flag was never stored.
    virtual bool lastSeenVisible() const = 0;
    // Privacy only: stores "hideLastSeen" as the opposite and schedules a save.
    virtual void setLastSeenVisible(bool visible) = 0;
    virtual bool isSaving() const = 0;
    // The user's text of the last failed save; cleared by a successful one.
    virtual const std::optional<QString>& lastError() const = 0;

Q_SIGNALS:
    void flagsChanged();
    void lastErrorChanged();
    void savingChanged();
};

} // namespace qelt
