#pragma once
// The application's own question before any phone-book number leaves the computer:
// where to take the phone book from. "Файл vCard…" picks the file, "Адресная книга
// CardDAV…" asks for the book's address, login and password, "Не сейчас" declines.

#include "Contacts/MacPhoneBook.h"

#include <QCoro/QCoroTask>
#include <QtWidgets/QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qelt {

class ContactSourceDialog final : public QDialog {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Источник контактов");
    static inline const QString text = QStringLiteral(
        "Выберите, откуда взять телефонную книгу — покажем, кто из ваших контактов уже пользуется VAMO. "
        "Номера используются только для поиска совпадений.");
    static inline const QString fileText = QStringLiteral("Файл vCard…");
    static inline const QString davText = QStringLiteral("Адресная книга CardDAV…");
    static inline const QString laterText = QStringLiteral("Не сейчас");
    static inline const QString fileFilter = QStringLiteral("Контакты vCard (*.vcf *.vcard);;Все файлы (*)");

    explicit ContactSourceDialog(QWidget* parent = nullptr);

    QPushButton* fileButton() const { return m_file; }
    QPushButton* davButton() const { return m_dav; }
    QPushButton* laterButton() const { return m_later; }

    // Asks over the window: the chosen source, or none when the user declined.
    static QCoro::Task<std::optional<PhoneBookSource>> ask(QWidget* window);

private:
    QPushButton* m_file = nullptr;
    QPushButton* m_dav = nullptr;
    QPushButton* m_later = nullptr;
};

// The CardDAV book's address, login and password; «Подключить» only with an address the
// phone book may be read from.
class CardDavSourceDialog final : public QDialog {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Адресная книга CardDAV");
    static inline const QString badAddress =
        QStringLiteral("Укажите адрес адресной книги, начинающийся с https://");

    explicit CardDavSourceDialog(QWidget* parent = nullptr);

    QLineEdit* address() const { return m_address; }
    QLineEdit* login() const { return m_login; }
    QLineEdit* password() const { return m_password; }
    QPushButton* connectButton() const { return m_connect; }
    QLabel* error() const { return m_error; }
    // What was typed, once accepted.
    PhoneBookSource source() const;

private:
    void check();

    QLineEdit* m_address = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qelt
