#pragma once
// The application's one access point to the user's contact names: the signed-in
// account's names store (none while nobody is signed in) and the phone book it reads.
// What a refresh found is the store's, read through it, so it goes with the account.
// Views that name people ask name() and redraw when
// revision moves: on every publication of the store's names or aliases, at every change
// of store and at the end of every refresh. A desktop phone book's changes (another
// source chosen, the file edited or gone) refresh it. Main thread only.

#include "Contacts/ContactMatch.h"
#include "Contacts/ContactNamesPort.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class MacPhoneBook;
class PhoneBook;
class UserDefaults;

class MacContacts final : public QObject {
    Q_OBJECT
public:
    // The process's instance, over the desktop's phone book.
    static MacContacts& shared();

    explicit MacContacts(std::shared_ptr<PhoneBook> book, QObject* parent = nullptr);
    ~MacContacts() override;

    const std::shared_ptr<PhoneBook>& book() const { return m_book; }
    // The book as the desktop's chooser of sources, when it is one.
    MacPhoneBook* desktopBook() const;
    // The preference store in which the chosen source is kept.
    void start(UserDefaults* defaults);
    ContactNamesPort* store() const { return m_store; }
    // The signed-in account's store, or none at its sign-out; a refresh follows.
    void setStore(ContactNamesPort* store);

    // The store's name for the person, or the fallback while there is no store.
    QString name(const std::optional<QString>& userId, const QString& fallback) const;

    quint64 revision() const { return m_revision; }
    // The store's matches while the book is granted; none otherwise.
    const std::vector<ContactMatch>& matches() const;
    // The phone book was not granted at the last refresh.
    bool denied() const { return m_denied; }
    // While any refresh waits for the names store.
    bool loading() const { return m_waiting > 0; }

    // Asks for access first when told to, then refreshes the store's names.
    QCoro::Task<void> refresh(bool askAccess);

Q_SIGNALS:
    void revisionChanged();
    void storeChanged();
    void matchesChanged();
    void deniedChanged();
    void loadingChanged();

private:
    static QCoro::Task<void> run(QPointer<MacContacts> self, bool askAccess);
    void advance();
    void setDenied(bool denied);
    void wait(int delta);

    std::shared_ptr<PhoneBook> m_book;
    QPointer<ContactNamesPort> m_store;
    QMetaObject::Connection m_names;
    QMetaObject::Connection m_found;
    quint64 m_revision = 0;
    bool m_denied = false;
    int m_waiting = 0;
};

} // namespace qelt
