#pragma once
// "Безопасность" of the own profile: the login and the password with an action each,
// the account's active sessions read-only, and "Выйти везде". The forms close before the
// port is asked; every outcome is a notice on the pane. Its port is its own, made with
// the pane; actions started here finish in the store even when the pane has gone.

#include "Account/UserSession.h"
#include "SecurityPages/SecurityForms.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qelt {

class SecurityPort;
class Toast;

class SecurityPane final : public SecurityPageFrame {
    Q_OBJECT
public:
    static inline const QString unnamedDevice = QStringLiteral("Устройство");
    static inline const QString editTitle = QStringLiteral("Изменить");

    explicit SecurityPane(std::shared_ptr<SecurityPort> security, QWidget* parent = nullptr);

    // Tests and screenshots.
    SecurityPort& security() const { return *m_security; }
    QWidget* sessionList() const { return m_list; }
    QPushButton* everywhereButton() const { return m_everywhere; }
    void editLogin();
    void editPassword();
    void confirmEverywhere();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildSessions();
    void refreshBusy();
    // Words the shown sessions' subtitles again in the system's zone, once it changed.
    void refreshSubtitles();

    std::shared_ptr<SecurityPort> m_security;
    QLabel* m_loginValue = nullptr;
    QLabel* m_passwordValue = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_passwordButton = nullptr;
    QPushButton* m_everywhere = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    // Each shown row's subtitle label (none for an empty subtitle) with its session.
    std::vector<std::pair<QLabel*, UserSession>> m_subtitles;
};

} // namespace qelt
