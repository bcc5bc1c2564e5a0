#pragma once
// The sign-in screen: the password form or the QR panel in a centred card over the
// application's background, and the notice of a deleted account above either. It
// never navigates by itself: a sign-in makes the session authenticated and the
// window's root replaces the screen.

#include "Account/QRLinkModel.h"
#include "Values/JSONValue.h"

#include <QtCore/QPointer>

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace qelt {

class AuthSession;
class FormField;
class PrimaryButton;
class QRCodeLibrary;
class ServerSettingsPort;
class Toast;

class PasswordLoginForm final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kIdentifierEmpty = QStringLiteral("Введите телефон или логин");
    static inline const QString kPasswordEmpty = QStringLiteral("Введите пароль");
    static inline const QString kFailed = QStringLiteral("Не удалось войти");

    PasswordLoginForm(AuthSession& auth, std::function<void()> switchToQR, QWidget* parent = nullptr);

    // Leading and trailing spaces and tabs off; line breaks stay.
    static QString trimmed(const QString& identifier);
    // Checks both fields, then signs in unless a sign-in already runs.
    void submit();

    FormField* identifierField() const { return m_identifierField; }
    FormField* passwordField() const { return m_passwordField; }
    QLineEdit* identifier() const { return m_identifier; }
    QLineEdit* password() const { return m_password; }
    PrimaryButton* signInButton() const { return m_signIn; }
    QPushButton* qrButton() const { return m_qr; }
    Toast* toast() const { return m_toast; }

protected:
    void showEvent(QShowEvent* event) override;
    // Return where no text field takes it signs in, as the window's default action.
    void keyPressEvent(QKeyEvent* event) override;

private:
    AuthSession& m_auth;
    FormField* m_identifierField = nullptr;
    FormField* m_passwordField = nullptr;
    QLineEdit* m_identifier = nullptr;
    QLineEdit* m_password = nullptr;
    PrimaryButton* m_signIn = nullptr;
    QPushButton* m_qr = nullptr;
    Toast* m_toast = nullptr;
    bool m_focused = false;
    bool m_signingIn = false;
};

class QRLoginPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxSide = 264;

    // `codes` draws the codes; the system's library when none is given.
    QRLoginPanel(std::unique_ptr<QRLinkModel> model, std::function<void()> switchToPassword,
                 QWidget* parent = nullptr, const QRCodeLibrary* codes = nullptr);
    ~QRLoginPanel() override;

    QRLinkModel& model() const { return *m_model; }
    QWidget* box() const { return m_box; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* passwordButton() const { return m_password; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    std::unique_ptr<QRLinkModel> m_model;
    const QRCodeLibrary& m_codes;
    QWidget* m_box = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_password = nullptr;
};

class LoginView final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { password, qr };

    // The services outlive the view; `makeLink` gives each QR panel its model. Without
    // settings the background stays plain.
    LoginView(AuthSession& auth, QRLinkModel::Make makeLink, ServerSettingsPort* settings = nullptr,
              QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    PasswordLoginForm* passwordForm() const { return m_passwordForm; }
    QRLoginPanel* qrPanel() const { return m_qrPanel; }
    QWidget* deletedBanner() const { return m_banner; }
    QWidget* card() const { return m_card; }
    // The card's drop shadow; off only to compare a repaint with and without it.
    void setCardShadowShown(bool shown);
    // How often the shadow's blurred image was made: once per card size, pixel ratio and theme.
    int cardShadowsMade() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshBanner();

    AuthSession& m_auth;
    QRLinkModel::Make m_makeLink;
    Mode m_mode = Mode::password;
    QWidget* m_card = nullptr;
    QWidget* m_banner = nullptr;
    QPointer<PasswordLoginForm> m_passwordForm;
    QPointer<QRLoginPanel> m_qrPanel;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_background = nullptr;
    QWidget* m_page = nullptr;
};

} // namespace qelt
