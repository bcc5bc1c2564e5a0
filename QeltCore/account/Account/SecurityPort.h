#pragma once
// What the security pages see of the account's security actions: its signed-in
// sessions, the change of login and password, and signing out every session. An
// operation returns at once; the state and `answered` say what came of it.

#include "Account/UserSession.h"
#include "Presentation/FetchState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <variant>
#include <vector>

namespace qelt {

struct SecurityResult {
    struct Done {
        QString message;
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Done, Failed> value;

    static SecurityResult done(QString message) { return {Done{std::move(message)}}; }
    static SecurityResult failed(QString message) { return {Failed{std::move(message)}}; }

    bool isDone() const { return std::holds_alternative<Done>(value); }
    const QString& message() const
    {
        return isDone() ? std::get<Done>(value).message : std::get<Failed>(value).message;
    }

    friend bool operator==(const SecurityResult&, const SecurityResult&) = default;
};

enum class SecurityAction { login, password, everywhere };

class SecurityPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const FetchState<std::vector<UserSession>>& sessions() const = 0;
    // A login, password or sign-out-everywhere action is under way.
    virtual bool isBusy() const = 0;
    // "@" and the signed-in user's login.
    virtual QString loginLabel() const = 0;
    virtual QString currentLogin() const = 0;

    // A failure keeps a list already shown.
    virtual void loadSessions() = 0;
    virtual void changeLogin(QString login) = 0;
    virtual void changePassword(QString current, QString newPassword) = 0;
    // This device stays signed in; the list is read again.
    virtual void signOutEverywhere() = 0;

Q_SIGNALS:
    void sessionsChanged();
    void isBusyChanged();
    // Once for each action, with the text the page tells.
    void answered(SecurityAction action, const SecurityResult& result);
};

} // namespace qelt
