#pragma once
// The security actions of the account: its signed-in sessions, the change of
// login and password, and signing out every session. Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/SecurityPort.h"
#include "Account/UserSession.h"
#include "Api/APIClient.h"
#include "Presentation/FetchState.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace qelt {

class SecurityStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString sessionsPath = QStringLiteral("/users/me/sessions");
    static inline const QString passwordPath = QStringLiteral("/users/me/password");

    // Sessions idle, not busy. Server dates without a zone are read in the zone.
    // The client and the session must outlive the store.
    SecurityStore(APIClient& api, CurrentUserSource& session, QTimeZone timeZone = QTimeZone::systemTimeZone(),
                  QObject* parent = nullptr);

    const FetchState<std::vector<UserSession>>& sessions() const { return m_sessions; }
    // A login, password or sign-out-everywhere action is under way.
    bool isBusy() const { return m_isBusy; }
    // "@" and the signed-in user's login.
    QString loginLabel() const;
    QString currentLogin() const;

    // GET "/users/me/sessions"; a failure keeps a list already shown. Never fails.
    QCoro::Task<void> loadSessions();
    // POST "/users/me/login" {"login"} with the text trimmed. Never fails.
    QCoro::Task<SecurityResult> changeLogin(QString login);
    // POST "/users/me/password" {"currentPassword", "newPassword"}. The passwords go
    // only into that body: never into a log, an error text or a remembered answer.
    // Never fails.
    QCoro::Task<SecurityResult> changePassword(QString current, QString newPassword);
    // DELETE "/users/me/sessions", then the list again; this device stays signed in.
    QCoro::Task<SecurityResult> signOutEverywhere();

Q_SIGNALS:
    void sessionsChanged();
    void isBusyChanged();

private:
    void setSessions(FetchState<std::vector<UserSession>> sessions);
    void setBusy(bool value);

    APIClient& m_api;
    CurrentUserSource& m_session;
    const QTimeZone m_timeZone;
    FetchState<std::vector<UserSession>> m_sessions = FetchState<std::vector<UserSession>>::idle();
    bool m_isBusy = false;
};

// The port over the account's store. An action started here runs to its end in the
// store, which it holds, also after the port has gone; only its answer is not told then.
class StoreSecurity final : public SecurityPort {
    Q_OBJECT
public:
    explicit StoreSecurity(std::shared_ptr<SecurityStore> store, QObject* parent = nullptr);

    const FetchState<std::vector<UserSession>>& sessions() const override;
    bool isBusy() const override;
    QString loginLabel() const override;
    QString currentLogin() const override;

    void loadSessions() override;
    void changeLogin(QString login) override;
    void changePassword(QString current, QString newPassword) override;
    void signOutEverywhere() override;

private:
    std::shared_ptr<SecurityStore> m_store;
};

} // namespace qelt
