#pragma once
// The desktop's phone book. A Linux desktop has no system address book that the
// application may read, so the user chooses one: a vCard file (an export of a phone or
// of an address book) or a CardDAV address book, kept in the preference
// "desktop.contacts.source" (the book's password in the keyring, never there). Until the
// user chose, nothing is read and access is `denied`; numbers leave the computer for
// matching only after that choice. The chosen file is watched: a change, a replacement or
// its return after it vanished announces `changed`, and a file gone at the last read makes
// access `denied` again. A CardDAV book is asked for its sync token every 15 minutes and
// when the application comes to the front; a new token announces `changed`, a refused
// login makes access `denied`. Main thread only; files and answers are read on the
// "contacts" worker.

#include "Contacts/PhoneBook.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace qelt {

class SecureStore;
class SerialQueue;
class UserDefaults;

struct PhoneBookSource {
    enum class Kind { none, vcard, carddav };
    Kind kind = Kind::none;
    // The vCard file.
    QString path;
    // The CardDAV address book and its login.
    QString url;
    QString login;
    // The password the user just typed: never stored with the source, the book moves it
    // into the keyring when the source is chosen.
    std::optional<QString> password;

    static inline const QString key = QStringLiteral("desktop.contacts.source");
    // The user answered the prompt (chose a source or declined).
    static inline const QString decisionKey = QStringLiteral("desktop.contacts.decision");
    static PhoneBookSource stored(const UserDefaults& defaults);
    void store(UserDefaults& defaults) const;
    friend bool operator==(const PhoneBookSource&, const PhoneBookSource&) = default;
};

class MacPhoneBook final : public QObject, public PhoneBook {
    Q_OBJECT
public:
    // The user's answer to the application's prompt: a source, or none for "Не сейчас".
    using Answer = std::function<void(std::optional<PhoneBookSource>)>;
    // Asks and returns at once; the answer comes once, later or at once.
    using Prompt = std::function<void(Answer)>;
    // A burst of file events ends in one change.
    static constexpr int settleMs = 300;
    static constexpr int syncCheckMs = 15 * 60 * 1000;
    static inline const QString passwordKey = QStringLiteral("desktop.contacts.carddav.password");
    // Why a CardDAV book was not taken, as the user is told.
    static inline const QString refusedText = QStringLiteral("Адресная книга не приняла логин или пароль");
    static inline const QString unreachableText =
        QStringLiteral("Не удалось связаться с адресной книгой. Проверьте адрес и подключение.");
    static inline const QString notABookText = QStringLiteral("По этому адресу адресная книга CardDAV не найдена");

    explicit MacPhoneBook(QObject* parent = nullptr);
    ~MacPhoneBook() override;

    // The preference store the source is kept in; none keeps no source.
    void setDefaults(UserDefaults* defaults);
    // Shown by requestAccess() while the user has not decided yet.
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    const Prompt& prompt() const { return m_prompt; }

    // Where a CardDAV book's password is kept; none: no book can be signed in to.
    void setKeychain(SecureStore* keychain) { m_keychain = keychain; }
    SecureStore* keychain() const { return m_keychain; }

    const PhoneBookSource& source() const { return m_source; }
    // The chosen file was not there at the last read.
    bool missing() const { return m_missing; }
    // The CardDAV server refused the login at the last exchange.
    bool refused() const { return m_refused; }
    // The user's choice, remembered (a typed password into the keyring first); `changed` follows.
    QCoro::Task<void> choose(PhoneBookSource source);
    // As choose, returning at once; chosen() runs on context once the choice is remembered,
    // not when context or this book went meanwhile.
    void switchTo(PhoneBookSource source, QObject* context = nullptr, std::function<void()> chosen = {});
    // Asks a CardDAV book for its sync token now; a new one announces `changed`.
    QCoro::Task<void> checkForChanges();
    // Signs in to the CardDAV book of the source once, with its typed password: none when
    // it answered as an address book, else why not (one of the texts above).
    static QCoro::Task<std::optional<QString>> signInError(PhoneBookSource source);
    // As signInError, returning at once: answered() gets what it answers.
    static void trySignIn(PhoneBookSource source, std::function<void(std::optional<QString>)> answered);
    // Asks the prompt now, whatever was decided before; false when nothing was chosen.
    QCoro::Task<bool> askAgain();

    PhoneBookAccess currentAccess() const override;
    bool isConnected() const override { return m_source.kind != PhoneBookSource::Kind::none; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override;
    QCoro::Task<PhoneBookAccess> requestAccess() override;
    QCoro::Task<QStringList> phoneNumbers() override;

Q_SIGNALS:
    // The chosen source, its content or its readability changed: read it again.
    void changed();
    void missingChanged();

private:
    void apply(PhoneBookSource source);
    void watch();
    void setMissing(bool missing);
    void setRefused(bool refused);
    void fileEvent();
    QCoro::Task<std::optional<QString>> password();
    QCoro::Task<std::vector<PhoneBookEntry>> davEntries();
    void checkLater();

    QPointer<UserDefaults> m_defaults;
    Prompt m_prompt;
    PhoneBookSource m_source;
    bool m_missing = false;
    bool m_refused = false;
    SecureStore* m_keychain = nullptr;
    std::optional<QString> m_syncToken;
    std::shared_ptr<SerialQueue> m_worker;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_settle;
    QTimer m_syncCheck;
};

} // namespace qelt
