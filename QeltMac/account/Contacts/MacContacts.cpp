/*
 * Stands between the views and the account's names store, keeping a revision, a denied flag and a
 * count of waiting refreshes. A new store, a change in a desktop book and a view's request all end
 * in run(), which settles access first and then has the store refresh. Views hear of the outcome
 * by signal and read it back through name() and matches().
 */
#include "Contacts/MacContacts.h"

#include "Runtime/MacPhoneBook.h"
#include "Settings/UserDefaults.h"
#include "Contacts/PhoneBook.h"

namespace qelt {

MacContacts& MacContacts::shared()
{
    // Created on first use and never deleted, so its destructor does not run during static
    // destruction at exit.
    static MacContacts* const instance = new MacContacts(std::make_shared<MacPhoneBook>());
    return *instance;
}

MacContacts::MacContacts(std::shared_ptr<PhoneBook> book, QObject* parent) : QObject(parent), m_book(std::move(book))
{
    if (MacPhoneBook* desktop = desktopBook())
        connect(desktop, &MacPhoneBook::changed, this, [this] { run(QPointer<MacContacts>(this), false); });
}

MacPhoneBook* MacContacts::desktopBook() const
{
    return dynamic_cast<MacPhoneBook*>(m_book.get());
}

void MacContacts::start(UserDefaults* defaults)
{
    if (MacPhoneBook* desktop = desktopBook())
        desktop->setDefaults(defaults);
}

MacContacts::~MacContacts()
{
    QObject::disconnect(m_names);
    QObject::disconnect(m_found);
}

void MacContacts::setStore(ContactNamesPort* store)
{
    if (store == m_store)
        return;
    QObject::disconnect(m_names);
    QObject::disconnect(m_found);
    m_store = store;
    if (store) {
        m_names = connect(store, &ContactNamesPort::presentationChanged, this, [this] { advance(); });
        // Also the follow-up run the store makes of refreshes that came while one ran.
        m_found = connect(store, &ContactNamesPort::matchesChanged, this, [this] {
            if (!m_denied)
                Q_EMIT matchesChanged();
        });
    }
    Q_EMIT storeChanged();
    Q_EMIT matchesChanged();
    advance();
    // Without the access question run() has nothing to await, so it completes its own steps before
    // returning and the task can be dropped.
    run(QPointer<MacContacts>(this), false);
}

QString MacContacts::name(const std::optional<QString>& userId, const QString& fallback) const
{
    return m_store ? m_store->name(userId, fallback) : fallback;
}

void MacContacts::advance()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

const std::vector<ContactMatch>& MacContacts::matches() const
{
    static const std::vector<ContactMatch> none;
    return m_store && !m_denied ? m_store->matches() : none;
}

void MacContacts::setDenied(bool denied)
{
    if (std::exchange(m_denied, denied) == denied)
        return;
    Q_EMIT deniedChanged();
    Q_EMIT matchesChanged();
}

void MacContacts::wait(int delta)
{
    // Signals only when the count leaves or reaches zero: 0 to 1 and 1 to 0 emit, 1 to 2 and 2 to
    // 1 stay quiet.
    const bool was = loading();
    m_waiting += delta;
    if (was != loading())
        Q_EMIT loadingChanged();
}

QCoro::Task<void> MacContacts::refresh(bool askAccess)
{
    return run(QPointer<MacContacts>(this), askAccess);
}

QCoro::Task<void> MacContacts::run(QPointer<MacContacts> self, bool askAccess)
{
    // Static, with a guarded pointer and its own share of the book: the object may be destroyed
    // while the access question is open, so self is tested again after the wait.
    const std::shared_ptr<PhoneBook> book = self->m_book;
    if (askAccess) {
        auto asking = book->requestAccess();
        co_await std::move(asking);
        if (!self)
            co_return;
    }
    if (self->m_store)
        self->m_store->validatePermission();
    self->setDenied(book->currentAccess() != PhoneBookAccess::granted);
    if (self->m_denied) {
        self->advance();
        co_return;
    }
    // Counted: an overlapping refresh that ends at once must not end the wait of another.
    self->wait(+1);
    // What it finds the store publishes, and matches() reads it there.
    const auto ended = [self] {
        // The store may answer after this object is gone.
        if (!self)
            return;
        self->advance();
        self->wait(-1);
    };
    if (ContactNamesPort* store = self->m_store)
        store->requestRefresh(ended);
    else
        ended();
}

} // namespace qelt
