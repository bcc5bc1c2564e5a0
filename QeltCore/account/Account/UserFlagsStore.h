#pragma once
// The signed-in user's flags of one section, changed at once and saved to the
// server-side settings in the background. Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/UserFlagsPort.h"
#include "Account/UserFlagsSection.h"
#include "Api/APIClient.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class UserFlagsStore final : public UserFlagsPort {
    Q_OBJECT

public:
    static inline const QString hideLastSeenKey = QStringLiteral("hideLastSeen");

    // The flags start from the user's settings under the section's key, the members
    // that are Booleans. The client and the session must outlive the store.
    UserFlagsStore(UserFlagsSection section, APIClient& api, CurrentUserSource& session, QObject* parent = nullptr);

    UserFlagsSection section() const override { return m_section; }
    bool value(const QString& key) const override;
    void set(const QString& key, bool on) override;
    bool lastSeenVisible() const override;
    void setLastSeenVisible(bool visible) override;

    bool isSaving() const override { return m_saving; }
    const std::optional<QString>& lastError() const override { return m_lastError; }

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
