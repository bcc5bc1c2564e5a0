/*
 * Keeps one chosen source in step with the preferences, the file watcher and the listeners. Both
 * setDefaults() and choose() end in apply(), which replaces the source, renews the watch and
 * announces it. File events pass through the settle timer to fileEvent(), which only announces;
 * the reading happens when someone calls entries(), and its outcome sets the missing flag that
 * currentAccess() reports.
 */
#include "Contacts/MacPhoneBook.h"

#include "Contacts/VCardBook.h"
#include "Settings/UserDefaults.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QVariantMap>

namespace qelt {

// Falls back to no source when the value is absent, is not a map, has another kind or holds a
// relative path: "book.vcf" is dropped, "/tmp/book.vcf" is kept.
PhoneBookSource PhoneBookSource::stored(const UserDefaults& defaults)
{
    PhoneBookSource source;
    const std::optional<UserDefaults::Value> value = defaults.object(key);
    const QVariantMap* map = value ? std::get_if<QVariantMap>(&*value) : nullptr;
    if (!map)
        return source;
    const QString path = map->value(QStringLiteral("path")).toString();
    // Only an absolute path: a relative one would depend on where the program started.
    if (map->value(QStringLiteral("kind")).toString() == u"vcard" && QFileInfo(path).isAbsolute()) {
        source.kind = Kind::vcard;
        source.path = path;
    }
    return source;
}

void PhoneBookSource::store(UserDefaults& defaults) const
{
    QVariantMap map;
    switch (kind) {
    case Kind::none:
        // Written without a path, so an earlier file's path does not linger in the preferences.
        map.insert(QStringLiteral("kind"), QStringLiteral("none"));
        break;
    case Kind::vcard:
        map.insert(QStringLiteral("kind"), QStringLiteral("vcard"));
        map.insert(QStringLiteral("path"), path);
        break;
    }
    defaults.set(key, UserDefaults::Value(map));
}

MacPhoneBook::MacPhoneBook(QObject* parent) : QObject(parent)
{
    // Each file event restarts the timer: events at 0, 100 and 250 ms give one fileEvent() at
    // about 550 ms.
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &MacPhoneBook::fileEvent);
}

MacPhoneBook::~MacPhoneBook() = default;

void MacPhoneBook::setDefaults(UserDefaults* defaults)
{
    m_defaults = defaults;
    apply(defaults ? PhoneBookSource::stored(*defaults) : PhoneBookSource());
}

void MacPhoneBook::choose(const PhoneBookSource& source)
{
    // Without a preference store the choice still applies, but only for the life of this object.
    if (m_defaults) {
        source.store(*m_defaults);
        m_defaults->set(PhoneBookSource::decisionKey, true);
    }
    apply(source);
}

void MacPhoneBook::apply(PhoneBookSource source)
{
    const bool same = source == m_source;
    m_source = std::move(source);
    // A new source counts as readable until a read finds its file gone.
    m_missing = false;
    watch();
    // Choosing the same file again still announces a change, so it is read anew; only going from
    // no source to no source stays silent.
    if (!same || m_source.kind != PhoneBookSource::Kind::none)
        Q_EMIT changed();
    Q_EMIT missingChanged();
}

void MacPhoneBook::watch()
{
    // Deleting the watcher also drops its paths and connections, so the previous file can start no
    // new events.
    delete m_watcher;
    m_watcher = nullptr;
    if (m_source.kind != PhoneBookSource::Kind::vcard)
        return;
    m_watcher = new QFileSystemWatcher(this);
    // The folder too: an editor that saves by replacing the file ends the file's watch.
    const QFileInfo file(m_source.path);
    m_watcher->addPath(file.absolutePath());
    if (file.exists())
        m_watcher->addPath(file.absoluteFilePath());
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
}

void MacPhoneBook::fileEvent()
{
    // The timer may still be running from an earlier source when it fires.
    if (!m_watcher || m_source.kind != PhoneBookSource::Kind::vcard)
        return;
    const QFileInfo file(m_source.path);
    // A replaced file has lost its watch, and a file absent when watch() ran never had one.
    if (file.exists() && !m_watcher->files().contains(file.absoluteFilePath()))
        m_watcher->addPath(file.absoluteFilePath());
    // A file back after it vanished is readable again; every other event is read anew.
    if (file.exists())
        setMissing(false);
    // Sent even if the file is gone: the flag is then set by the next read, not here.
    Q_EMIT changed();
}

void MacPhoneBook::setMissing(bool missing)
{
    // Signals only when the value really changes; exchange() returns the old one.
    if (std::exchange(m_missing, missing) != missing)
        Q_EMIT missingChanged();
}

// Does not look at the disk; it answers from the last known state.
PhoneBookAccess MacPhoneBook::currentAccess() const
{
    return m_source.kind == PhoneBookSource::Kind::vcard && !m_missing ? PhoneBookAccess::granted
                                                                        : PhoneBookAccess::denied;
}

QCoro::Task<std::vector<PhoneBookEntry>> MacPhoneBook::entries()
{
    if (m_source.kind != PhoneBookSource::Kind::vcard)
        co_return std::vector<PhoneBookEntry>();
    if (!m_worker)
        m_worker = std::make_shared<SerialQueue>(QStringLiteral("contacts"), SerialQueue::Priority::utility);
    // The object may be destroyed or given another source during the read, so the worker gets its
    // own copy of the path and the object is checked afterwards.
    QPointer<MacPhoneBook> self(this);
    const std::shared_ptr<SerialQueue> worker = m_worker;
    const QString path = m_source.path;
    try {
        auto reading = awaitOnWorker(*worker, [path] { return VCardBook::read(path); });
        std::vector<PhoneBookEntry> entries = co_await std::move(reading);
        // A result for a path no longer chosen must not touch the flag of the new file.
        if (self && self->m_source.path == path)
            self->setMissing(false);
        co_return entries;
    } catch (const VCardBook::Unreadable& unreadable) {
        if (self && self->m_source.path == path && unreadable.reason == VCardBook::Unreadable::Reason::missing) {
            // Set before the announcement, so listeners already find access denied.
            self->setMissing(true);
            Q_EMIT self->changed();
        }
        throw;
    }
}

QCoro::Task<PhoneBookAccess> MacPhoneBook::requestAccess()
{
    if (m_source.kind != PhoneBookSource::Kind::none)
        co_return currentAccess();
    // Without a preference store a refusal cannot be remembered, so the next call prompts again.
    if ((m_defaults && m_defaults->boolValue(PhoneBookSource::decisionKey)) || !m_prompt)
        co_return currentAccess();
    auto asking = askAgain();
    co_await std::move(asking);
    co_return currentAccess();
}

QCoro::Task<bool> MacPhoneBook::askAgain()
{
    if (!m_prompt)
        co_return false;
    QPointer<MacPhoneBook> self(this);
    // A copy, so that setPrompt() during the wait does not destroy the function still running.
    const Prompt prompt = m_prompt;
    auto asking = prompt();
    const std::optional<PhoneBookSource> chosen = co_await std::move(asking);
    if (!self)
        co_return false;
    if (chosen && chosen->kind != PhoneBookSource::Kind::none) {
        self->choose(*chosen);
        co_return true;
    }
    // "Не сейчас": not asked again by itself, the source stays as it was.
    if (self->m_defaults)
        self->m_defaults->set(PhoneBookSource::decisionKey, true);
    co_return false;
}

// Keeps the order and duplicates of entries(), and lets its read failure through to the caller.
QCoro::Task<QStringList> MacPhoneBook::phoneNumbers()
{
    auto reading = entries();
    const std::vector<PhoneBookEntry> all = co_await std::move(reading);
    QStringList numbers;
    numbers.reserve(qsizetype(all.size()));
    for (const PhoneBookEntry& entry : all)
        numbers << entry.number;
    co_return numbers;
}

} // namespace qelt
