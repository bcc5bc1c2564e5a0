#pragma once
// The signed-in user's flags of one section, changed at once and saved to the
// server-side settings in the background. Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/UserFlagsSection.h"
#include "Api/APIClient.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class UserFlagsStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString hideLastSeenKey = QStringLiteral("hideLastSeen");

    // The flags start from the user's settings under the section's key, the members
    // that are Booleans. The client and the session must outlive the store.
    UserFlagsStore(UserFlagsSection section, APIClient& api, CurrentUserSource& session, QObject* parent = nullptr);

    UserFlagsSection section() const { return m_section; }
    // The stored flag; one never stored is off for privacy and on for notifications.
    bool value(const QString& key) const;
    // Stores the flag at once and schedules a save.
    void set(const QString& key, bool on);
    // Not "hideLastSeen"; visible while that flag was never stored.
    bool lastSeenVisible() const;
    // Privacy only: stores "hideLastSeen" as the opposite and schedules a save.
    void setLastSeenVisible(bool visible);

    bool isSaving() const { return m_saving; }
    // The user's text of the last failed save; cleared by a successful one.
    const std::optional<QString>& lastError() const { return m_lastError; }

Q_SIGNALS:
    void flagsChanged();
    void lastErrorChanged();
    void savingChanged();

private:
    void scheduleSave();
    QCoro::Task<void> runSaves();
    void setLastError(std::optional<QString> value);

    const UserFlagsSection m_section;
    APIClient& m_api;
    CurrentUserSource& m_session;
    QMap<QString, bool> m_flags;
    bool m_saving = false;
    bool m_dirty = false;
    std::optional<QString> m_lastError;
};

} // namespace qelt
