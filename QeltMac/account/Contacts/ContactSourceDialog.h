#pragma once
// The application's own question before any phone-book number leaves the computer:
// where to take the phone book from. "Файл vCard…" picks the file, "Адресная книга
// CardDAV…" asks for the book's address, login and password, "Не сейчас" declines.

#include "Runtime/MacPhoneBook.h"

#include <QtWidgets/QDialog>

#include <functional>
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

    // Asks over the window and returns at once; answered() gets the chosen source, or none
    // when the user declined. A CardDAV book in use fills the CardDAV form with its address
    // and login.
    static void ask(QWidget* window, PhoneBookSource current, MacPhoneBook::Answer answered);

private:
    QPushButton* m_file = nullptr;
    QPushButton* m_dav = nullptr;
    QPushButton* m_later = nullptr;
};

// The CardDAV book's address, login and password; «Подключить» only with an address the
// phone book may be read from. It signs in to the book first and closes only once the book
// took the login: a refusal or an unreachable server shows here, with what was typed kept.
class CardDavSourceDialog final : public QDialog {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Адресная книга CardDAV");
    static inline const QString badAddress =
        QStringLiteral("Укажите адрес адресной книги, начинающийся с https://");
    static inline const QString connectText = QStringLiteral("Подключить");
    static inline const QString connectingText = QStringLiteral("Подключение…");

    // Tries what was typed and answers once: none when the book took it, else why not.
    using Probe = std::function<void(const PhoneBookSource&, std::function<void(std::optional<QString> error)>)>;
    // Signs in to the book itself (the default).
    static Probe signInProbe();

    explicit CardDavSourceDialog(QWidget* parent = nullptr);
    void setProbe(Probe probe) { m_probe = std::move(probe); }

    QLineEdit* address() const { return m_address; }
    QLineEdit* login() const { return m_login; }
    QLineEdit* password() const { return m_password; }
    QPushButton* connectButton() const { return m_connect; }
    QLabel* error() const { return m_error; }
    // What was typed, once accepted.
    PhoneBookSource source() const;

private:
    void check();
    void tryConnect();

    Probe m_probe;
    bool m_trying = false;
    // The last attempt's error, until what was typed changes.
    std::optional<QString> m_failure;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qelt
