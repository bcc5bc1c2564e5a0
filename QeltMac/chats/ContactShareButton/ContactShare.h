#pragma once
// Sharing a person into a chat as a contact card: the user fills in whom to share (a
// form stands in for a system contact picker, which the desktop has none of), confirms
// what will be shared, and the card is written as a vCard file into the temporary media
// folder on the media worker; the file's address goes to the host, which adds it to the
// chat's draft. The dialogs are window-modal and never block the event loop.

#include "Contacts/ContactCard.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QMessageBox;
class QWidget;

namespace qelt {

// Whom to share: the given and family name, one phone number and one address.
class ContactForm final : public QObject {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Контакт");
    static inline const QString givenNameText = QStringLiteral("Имя");
    static inline const QString familyNameText = QStringLiteral("Фамилия");
    static inline const QString phoneText = QStringLiteral("Телефон");
    static inline const QString emailText = QStringLiteral("Эл. почта");
    static inline const QString chooseText = QStringLiteral("Выбрать");
    static inline const QString cancelText = QStringLiteral("Отмена");

    explicit ContactForm(QWidget* window);
    QDialog* dialog() const { return m_dialog; }
    QLineEdit* givenName() const { return m_given; }
    QLineEdit* familyName() const { return m_family; }
    QLineEdit* phone() const { return m_phone; }
    QLineEdit* email() const { return m_email; }
    // What the fields hold; blank fields are left out.
    ContactCard card() const;

Q_SIGNALS:
    void chosen(const ContactCard& card);

private:
    QDialog* m_dialog;
    QLineEdit* m_given;
    QLineEdit* m_family;
    QLineEdit* m_phone;
    QLineEdit* m_email;
};

class ContactShare final : public QObject {
    Q_OBJECT
public:
    static inline const QString confirmTitle = QStringLiteral("Поделиться контактом?");
    static inline const QString continueText = QStringLiteral("Продолжить");
    static inline const QString cancelText = QStringLiteral("Отмена");
    static inline const QString failedText = QStringLiteral("Не удалось подготовить контакт");

    // `accept` gets the written card's file; it is not called when the user cancels or
    // the card cannot be written.
    ContactShare(QWidget* window, std::function<void(const QUrl&)> accept);

    // Opens the form; a chosen person is then confirmed and shared.
    void start();
    // Asks whether to share the person, showing what will be shared.
    void confirm(const ContactCard& card);
    // Writes the card as "contact_<uuid>.vcf" (a new file each time, 0600) in the
    // temporary media folder, on the media worker; none when it cannot be written.
    static QCoro::Task<std::optional<QUrl>> writeCard(ContactCard card);

    // The form, the confirmation and the failure notice while each is shown.
    ContactForm* form() const { return m_form; }
    QMessageBox* confirmation() const;
    QMessageBox* failure() const;

private:
    QCoro::Task<void> share(ContactCard card);

    QPointer<QWidget> m_window;
    std::function<void(const QUrl&)> m_accept;
    QPointer<ContactForm> m_form;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMessageBox> m_failure;
};

} // namespace qelt
