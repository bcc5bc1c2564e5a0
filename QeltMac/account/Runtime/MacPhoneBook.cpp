#include "Runtime/MacPhoneBook.h"

#include "Contacts/CardDavBook.h"
#include "Contacts/VCardBook.h"
#include "Secrets/KeychainQueue.h"
#include "Secrets/SecureStore.h"
#include "Settings/UserDefaults.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "Support/SharedTask.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QVariantMap>
#include <QtGui/QGuiApplication>

#include <coroutine>
#include <memory>

namespace qelt {

PhoneBookSource PhoneBookSource::stored(const UserDefaults& defaults)
{
    PhoneBookSource source;
    const std::optional<UserDefaults::Value> value = defaults.object(key);
    const QVariantMap* map = value ? std::get_if<QVariantMap>(&*value) : nullptr;
    if (!map)
        return source;
    const QString path = map->value(QStringLiteral("path")).toString();
    // Only an absolute path: a relative one would depend on where the program started.
    const QString kind = map->value(QStringLiteral("kind")).toString();
    if (kind == u"vcard" && QFileInfo(path).isAbsolute()) {
        source.kind = Kind::vcard;
        source.path = path;
    }
    const QString url = map->value(QStringLiteral("url")).toString();
    if (kind == u"carddav" && CardDavBook::allowedURL(QUrl(url))) {
        source.kind = Kind::carddav;
        source.url = url;
        source.login = map->value(QStringLiteral("login")).toString();
    }
    return source;
}

void PhoneBookSource::store(UserDefaults& defaults) const
{
    QVariantMap map;
    switch (kind) {
    case Kind::none:
        map.insert(QStringLiteral("kind"), QStringLiteral("none"));
        break;
    case Kind::vcard:
        map.insert(QStringLiteral("kind"), QStringLiteral("vcard"));
        map.insert(QStringLiteral("path"), path);
        break;
    case Kind::carddav:
        map.insert(QStringLiteral("kind"), QStringLiteral("carddav"));
        map.insert(QStringLiteral("url"), url);
        map.insert(QStringLiteral("login"), login);
        break;
    }
    defaults.set(key, UserDefaults::Value(map));
}

MacPhoneBook::MacPhoneBook(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &MacPhoneBook::fileEvent);
    m_syncCheck.setInterval(syncCheckMs);
    connect(&m_syncCheck, &QTimer::timeout, this, [this] { checkLater(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_source.kind == PhoneBookSource::Kind::carddav)
                checkLater();
        });
}

MacPhoneBook::~MacPhoneBook() = default;

void MacPhoneBook::setDefaults(UserDefaults* defaults)
{
    m_defaults = defaults;
    apply(defaults ? PhoneBookSource::stored(*defaults) : PhoneBookSource());
}

QCoro::Task<void> MacPhoneBook::choose(PhoneBookSource source)
{
    QPointer<MacPhoneBook> self(this);
    if (std::optional<QString> typed = std::exchange(source.password, std::nullopt); typed && m_keychain) {
        SecureStore* keychain = m_keychain;
        try {
            auto saving = KeychainQueue::run([keychain, value = *typed] {
                keychain->write(passwordKey, value, KeychainAccessibility::afterFirstUnlock);
            });
            co_await std::move(saving);
        } catch (const std::exception&) {
            // The book is still chosen; signing in to it fails until a password is kept.
        }
        if (!self)
            co_return;
    }
    if (m_defaults) {
        source.store(*m_defaults);
        m_defaults->set(PhoneBookSource::decisionKey, true);
    }
    apply(std::move(source));
}

void MacPhoneBook::apply(PhoneBookSource source)
{
    const bool same = source == m_source;
    m_source = std::move(source);
    m_missing = false;
    m_refused = false;
    m_syncToken.reset();
    watch();
    if (m_source.kind == PhoneBookSource::Kind::carddav)
        m_syncCheck.start();
    else
        m_syncCheck.stop();
    if (!same || m_source.kind != PhoneBookSource::Kind::none)
        Q_EMIT changed();
    Q_EMIT missingChanged();
}

void MacPhoneBook::watch()
{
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
    if (!m_watcher || m_source.kind != PhoneBookSource::Kind::vcard)
        return;
    const QFileInfo file(m_source.path);
    if (file.exists() && !m_watcher->files().contains(file.absoluteFilePath()))
        m_watcher->addPath(file.absoluteFilePath());
    // A file back after it vanished is readable again; every other event is read anew.
    if (file.exists())
        setMissing(false);
    Q_EMIT changed();
}

void MacPhoneBook::setMissing(bool missing)
{
    if (std::exchange(m_missing, missing) != missing)
        Q_EMIT missingChanged();
}

void MacPhoneBook::setRefused(bool refused)
{
    if (std::exchange(m_refused, refused) != refused)
        Q_EMIT changed();
}

PhoneBookAccess MacPhoneBook::currentAccess() const
{
    switch (m_source.kind) {
    case PhoneBookSource::Kind::vcard: return m_missing ? PhoneBookAccess::denied : PhoneBookAccess::granted;
    case PhoneBookSource::Kind::carddav: return m_refused ? PhoneBookAccess::denied : PhoneBookAccess::granted;
    case PhoneBookSource::Kind::none: break;
    }
    return PhoneBookAccess::denied;
}

QCoro::Task<std::optional<QString>> MacPhoneBook::password()
{
    if (!m_keychain)
        co_return std::nullopt;
    SecureStore* keychain = m_keychain;
    auto reading = KeychainQueue::run([keychain] { return keychain->read(passwordKey); });
    co_return co_await std::move(reading);
}

QCoro::Task<std::vector<PhoneBookEntry>> MacPhoneBook::davEntries()
{
    QPointer<MacPhoneBook> self(this);
    const PhoneBookSource source = m_source;
    std::optional<QString> secret;
    try {
        auto reading = password();
        secret = co_await std::move(reading);
    } catch (const std::exception&) {
        throw VCardBook::Unreadable{VCardBook::Unreadable::Reason::failed};
    }
    auto asking = CardDavBook::send(QUrl(source.url), "REPORT", 1, CardDavBook::cardsQuery(), source.login,
                                    secret.value_or(QString()));
    CardDavBook::Reply reply = co_await std::move(asking);
    if (!self || self->m_source != source)
        throw VCardBook::Unreadable{VCardBook::Unreadable::Reason::failed};
    if (reply.status == 401 || reply.status == 403) {
        self->setRefused(true);
        throw VCardBook::Unreadable{VCardBook::Unreadable::Reason::failed};
    }
    if (reply.status != 207)
        throw VCardBook::Unreadable{VCardBook::Unreadable::Reason::failed};
    if (!self->m_worker)
        self->m_worker = std::make_shared<SerialQueue>(QStringLiteral("contacts"), SerialQueue::Priority::utility);
    auto parsing = awaitOnWorker(*self->m_worker, [body = std::move(reply.body)]() {
        const std::optional<CardDavBook::Answer> answer = CardDavBook::parse(body);
        return answer ? std::optional<std::vector<PhoneBookEntry>>(CardDavBook::entries(*answer)) : std::nullopt;
    });
    std::optional<std::vector<PhoneBookEntry>> entries = co_await std::move(parsing);
    if (!entries)
        throw VCardBook::Unreadable{VCardBook::Unreadable::Reason::failed};
    if (self) {
        self->setRefused(false);
        // What was read is the book as it stands: its token from now on tells of changes.
        if (!self->m_syncToken)
            self->checkLater();
    }
    co_return std::move(*entries);
}

void MacPhoneBook::checkLater()
{
    startDetached([self = QPointer<MacPhoneBook>(this)]() -> QCoro::Task<void> {
        if (self) {
            auto checking = self->checkForChanges();
            co_await std::move(checking);
        }
    });
}

void MacPhoneBook::switchTo(PhoneBookSource source, QObject* context, std::function<void()> chosen)
{
    auto run = [](QPointer<MacPhoneBook> self, PhoneBookSource source, QPointer<QObject> context,
                  std::function<void()> chosen) -> QCoro::Task<void> {
        auto choosing = self->choose(std::move(source));
        co_await std::move(choosing);
        if (self && context && chosen)
            chosen();
    };
    run(QPointer<MacPhoneBook>(this), std::move(source), QPointer<QObject>(context), std::move(chosen));
}

void MacPhoneBook::trySignIn(PhoneBookSource source, std::function<void(std::optional<QString>)> answered)
{
    startDetached([source = std::move(source), answered = std::move(answered)]() -> QCoro::Task<void> {
        auto trying = signInError(source);
        const std::optional<QString> error = co_await std::move(trying);
        if (answered)
            answered(error);
    });
}

QCoro::Task<std::optional<QString>> MacPhoneBook::signInError(PhoneBookSource source)
{
    auto asking = CardDavBook::send(QUrl(source.url), "PROPFIND", 0, CardDavBook::syncTokenQuery(), source.login,
                                    source.password.value_or(QString()));
    const CardDavBook::Reply reply = co_await std::move(asking);
    if (reply.status == 401 || reply.status == 403)
        co_return refusedText;
    if (reply.status == 0)
        co_return unreachableText;
    if (reply.status != 207 || !CardDavBook::parse(reply.body))
        co_return notABookText;
    co_return std::nullopt;
}

QCoro::Task<void> MacPhoneBook::checkForChanges()
{
    if (m_source.kind != PhoneBookSource::Kind::carddav)
        co_return;
    QPointer<MacPhoneBook> self(this);
    const PhoneBookSource source = m_source;
    std::optional<QString> secret;
    try {
        auto reading = password();
        secret = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return;
    }
    auto asking = CardDavBook::send(QUrl(source.url), "PROPFIND", 0, CardDavBook::syncTokenQuery(), source.login,
                                    secret.value_or(QString()));
    const CardDavBook::Reply reply = co_await std::move(asking);
    if (!self || self->m_source != source)
        co_return;
    if (reply.status == 401 || reply.status == 403) {
        self->setRefused(true);
        co_return;
    }
    if (reply.status != 207)
        co_return;
    const std::optional<CardDavBook::Answer> answer = CardDavBook::parse(reply.body);
    if (!answer || !answer->syncToken)
        co_return;
    const bool known = self->m_syncToken.has_value();
    if (std::exchange(self->m_syncToken, answer->syncToken) != answer->syncToken && known)
        Q_EMIT self->changed();
    else if (self->m_refused) {
        self->m_refused = false;
        Q_EMIT self->changed();
    }
}

QCoro::Task<std::vector<PhoneBookEntry>> MacPhoneBook::entries()
{
    if (m_source.kind == PhoneBookSource::Kind::carddav) {
        auto reading = davEntries();
        co_return co_await std::move(reading);
    }
    if (m_source.kind != PhoneBookSource::Kind::vcard)
        co_return std::vector<PhoneBookEntry>();
    if (!m_worker)
        m_worker = std::make_shared<SerialQueue>(QStringLiteral("contacts"), SerialQueue::Priority::utility);
    QPointer<MacPhoneBook> self(this);
    const std::shared_ptr<SerialQueue> worker = m_worker;
    const QString path = m_source.path;
    try {
        auto reading = awaitOnWorker(*worker, [path] { return VCardBook::read(path); });
        std::vector<PhoneBookEntry> entries = co_await std::move(reading);
        if (self && self->m_source.path == path)
            self->setMissing(false);
        co_return entries;
    } catch (const VCardBook::Unreadable& unreadable) {
        if (self && self->m_source.path == path && unreadable.reason == VCardBook::Unreadable::Reason::missing) {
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
    if ((m_defaults && m_defaults->boolValue(PhoneBookSource::decisionKey)) || !m_prompt)
        co_return currentAccess();
    auto asking = askAgain();
    co_await std::move(asking);
    co_return currentAccess();
}

namespace {

// The prompt's answer, awaited: the first one counts, and the wait goes on a turn later,
// never inside the dialog that answered.
class PromptAnswer {
public:
    MacPhoneBook::Answer answer() const
    {
        return [state = m_state](std::optional<PhoneBookSource> chosen) {
            if (state->chosen)
                return;
            state->chosen = std::move(chosen);
            if (state->waiter)
                QMetaObject::invokeMethod(
                    qApp, [state] { std::exchange(state->waiter, {}).resume(); }, Qt::QueuedConnection);
        };
    }
    bool await_ready() const noexcept { return m_state->chosen.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
    std::optional<PhoneBookSource> await_resume() const { return *m_state->chosen; }

private:
    struct State {
        std::optional<std::optional<PhoneBookSource>> chosen;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

QCoro::Task<bool> MacPhoneBook::askAgain()
{
    if (!m_prompt)
        co_return false;
    QPointer<MacPhoneBook> self(this);
    const Prompt prompt = m_prompt;
    PromptAnswer asking;
    prompt(asking.answer());
    const std::optional<PhoneBookSource> chosen = co_await std::move(asking);
    if (!self)
        co_return false;
    if (chosen && chosen->kind != PhoneBookSource::Kind::none) {
        auto choosing = self->choose(*chosen);
        co_await std::move(choosing);
        co_return true;
    }
    // "Не сейчас": not asked again by itself, the source stays as it was.
    if (self->m_defaults)
        self->m_defaults->set(PhoneBookSource::decisionKey, true);
    co_return false;
}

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
