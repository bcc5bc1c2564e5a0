#pragma once
// The account's notices: the blocked account in place of the sign-in, and the deletion of
// the account after its confirmation word. They keep no account state: the session decides,
// these views show and ask. Main thread only.

#include "Account/AuthSession.h"
#include "Account/LegalMeta.h"

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qelt {

class PrimaryButton;
class SymbolMark;

// Opens an address the system may be handed; the others are dropped.
void openLegalLink(const QString& address, const std::function<void(const QUrl&)>& open);

class AccountBlockedView final : public QWidget {
    Q_OBJECT
public:
    // `links` is read at the click; `dismiss` clears the session's notice.
    AccountBlockedView(std::function<LegalLinks()> links, std::function<void()> dismiss,
                       std::function<void(const QUrl&)> open, QWidget* parent = nullptr);

    SymbolMark* symbol() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QPushButton* supportLink() const { return m_support; }
    PrimaryButton* understoodButton() const { return m_understood; }

private:
    void restyle();

    SymbolMark* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_support = nullptr;
    PrimaryButton* m_understood = nullptr;
};

class DeleteAccountView final : public QWidget {
    Q_OBJECT
public:
    struct Links {
        std::function<LegalLinks()> links;
        // Starts the deletion and returns at once; `answered` tells its outcome while `context` lives.
        std::function<void(QObject* context, std::function<void(AuthSession::DeleteAccountOutcome)> answered)>
            deleteAccount;
        std::function<void(const QUrl&)> open;
    };

    explicit DeleteAccountView(Links links, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    PrimaryButton* deleteButton() const { return m_delete; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* notSupportedLabel() const { return m_notSupported; }
    QPushButton* supportLink() const { return m_support; }
    bool isDeleting() const { return m_deleting; }
    // The button's opacity: full while the word matches or a deletion runs, else dimmed.
    double buttonOpacity() const;
    void submit();

private:
    void refresh();
    void restyle();

    Links m_links;
    bool m_deleting = false;
    std::optional<QString> m_failure;
    bool m_unsupported = false;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notSupported = nullptr;
    QPushButton* m_support = nullptr;
    PrimaryButton* m_delete = nullptr;
    SymbolMark* m_trash = nullptr;
    std::vector<QLabel*> m_labels;
};

} // namespace qelt
