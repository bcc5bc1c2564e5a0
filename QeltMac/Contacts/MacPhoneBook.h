#pragma once
// The desktop's phone book. A Linux desktop has no system address book that the
// application may read, so the user chooses one: a vCard file (an export of a phone or
// of an address book), kept in the preference "desktop.contacts.source". Until the user
// chose, nothing is read and access is `denied`; numbers leave the computer for matching
// only after that choice. The chosen file is watched: a change, a replacement or its
// return after it vanished announces `changed`, and a file gone at the last read makes
// access `denied` again. Main thread only; files are read on the "contacts" worker.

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

class SerialQueue;
class UserDefaults;

struct PhoneBookSource {
    enum class Kind { none, vcard };
    Kind kind = Kind::none;
    // The vCard file.
    QString path;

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
    using Prompt = std::function<QCoro::Task<std::optional<PhoneBookSource>>()>;
    // A burst of file events ends in one change.
    static constexpr int settleMs = 300;

    explicit MacPhoneBook(QObject* parent = nullptr);
    ~MacPhoneBook() override;

    // The preference store the source is kept in; none keeps no source.
    void setDefaults(UserDefaults* defaults);
    // Shown by requestAccess() while the user has not decided yet.
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    const Prompt& prompt() const { return m_prompt; }

    const PhoneBookSource& source() const { return m_source; }
    // The chosen file was not there at the last read.
    bool missing() const { return m_missing; }
    // The user's choice, remembered; `changed` follows.
    void choose(const PhoneBookSource& source);
    // Asks the prompt now, whatever was decided before; false when nothing was chosen.
    QCoro::Task<bool> askAgain();

    PhoneBookAccess currentAccess() const override;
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
    void fileEvent();

    QPointer<UserDefaults> m_defaults;
    Prompt m_prompt;
    PhoneBookSource m_source;
    bool m_missing = false;
    std::shared_ptr<SerialQueue> m_worker;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_settle;
};

} // namespace qelt
