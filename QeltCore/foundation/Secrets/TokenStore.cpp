#include "Secrets/TokenStore.h"

#include "Secrets/KeychainError.h"
#include "Secrets/KeychainQueue.h"
#include "Settings/LocalSettings.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

#include <future>

namespace qelt {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "ru.soluvan.qelt.secrets")

constexpr auto tokenClass = KeychainAccessibility::afterFirstUnlock;

// A token as the pending item remembers the one it replaces: a digest, so the old
// token is not kept twice. "-" is no token, "*" a token that could not be read.
const QString noToken = QStringLiteral("-");
const QString unknownToken = QStringLiteral("*");

QString fingerprint(const std::optional<QString>& token)
{
    if (!token)
        return noToken;
    return QString::fromLatin1(QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString fingerprint(const std::optional<std::optional<QString>>& read)
{
    return read ? fingerprint(*read) : unknownToken;
}

// The pending item: the pair being saved and the tokens it replaces.
struct PendingPair {
    std::optional<QString> access;
    std::optional<QString> refresh;
    QString fromAccess;
    QString fromRefresh;

    QString encoded() const
    {
        const auto token = [](const std::optional<QString>& value) {
            return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
        };
        const QJsonObject object{{QStringLiteral("access"), token(access)},
                                 {QStringLiteral("refresh"), token(refresh)},
                                 {QStringLiteral("from"), QJsonArray{fromAccess, fromRefresh}}};
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    static std::optional<PendingPair> decoded(const QString& text)
    {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (!document.isObject())
            return std::nullopt;
        const QJsonObject object = document.object();
        const auto token = [&](QLatin1StringView name, std::optional<QString>& out) {
            const QJsonValue value = object.value(name);
            if (value.isNull()) {
                out.reset();
                return true;
            }
            if (!value.isString())
                return false;
            out = value.toString();
            return true;
        };
        PendingPair pending;
        const QJsonArray from = object.value(QLatin1StringView("from")).toArray();
        if (!token(QLatin1StringView("access"), pending.access) || !token(QLatin1StringView("refresh"), pending.refresh)
            || from.size() != 2 || !from[0].isString() || !from[1].isString())
            return std::nullopt;
        pending.fromAccess = from[0].toString();
        pending.fromRefresh = from[1].toString();
        return pending;
    }

    // Whether the stored tokens are what this save leaves when it is cut short: each
    // is the token it replaces or already the new one.
    bool fits(const std::optional<QString>& storedAccess, const std::optional<QString>& storedRefresh) const
    {
        const auto fitsOne = [](const std::optional<QString>& stored, const std::optional<QString>& next,
                                const QString& from) {
            return stored == next || from == unknownToken || from == fingerprint(stored);
        };
        return fitsOne(storedAccess, access, fromAccess) && fitsOne(storedRefresh, refresh, fromRefresh);
    }
};

std::optional<PendingPair> readPending(SecureStore& keychain)
{
    const std::optional<QString> text = keychain.read(TokenStore::Key::pending);
    return text ? PendingPair::decoded(*text) : std::nullopt;
}

// A read that failed: nullopt. Otherwise the value or no value.
std::optional<std::optional<QString>> tryRead(SecureStore& keychain, const QString& key)
{
    try {
        return keychain.read(key);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

TokenStore::TokenStore(SecureStore& keychain, LocalSettings& settings)
    : m_identity(std::make_shared<TokenIdentityRevision>())
    , m_keychain(keychain)
    , m_settings(settings)
    , m_timeout(KeychainQueue::defaultTimeout)
    , m_life(std::make_shared<Life>())
{
}

TokenStore::~TokenStore()
{
    std::unique_lock guard(m_life->lock);
    m_life->gone = true;
    m_life->idle.wait(guard, [&] { return m_life->running == 0; });
}

template<typename F>
auto TokenStore::guarded(F job) const
{
    return [life = m_life, job = std::move(job)]() mutable {
        {
            std::lock_guard guard(life->lock);
            if (life->gone)
                throw CancellationError();
            ++life->running;
        }
        struct Leave {
            Life& life;
            ~Leave()
            {
                std::lock_guard guard(life.lock);
                --life.running;
                life.idle.notify_all();
            }
        } leave{*life};
        return job();
    };
}

KeychainQueue::Options TokenStore::options(bool mustRun) const
{
    return {m_timeout, mustRun ? KeychainQueue::WhenAbandoned::runAnyway : KeychainQueue::WhenAbandoned::skip};
}

template<typename F>
auto TokenStore::runLocked(F job, Order order, bool mustRun) const
{
    // Called at once by runScheduled, so the step is in line before the lock is let go.
    return KeychainQueue::runScheduled(
        guarded(std::move(job)),
        [identity = m_identity.get(), order](KeychainQueue::Enqueue enqueue) {
            identity->sequenceLocked({order.isMove, order.moveTo, std::move(enqueue)});
        },
        options(mustRun));
}

template<typename F>
auto TokenStore::startLocked(F job, Order order, bool mustRun) const
{
    using Pending = KeychainQueue::Pending<std::invoke_result_t<F&>>;
    auto started = std::make_shared<std::promise<Pending>>();
    auto future = started->get_future();
    m_identity->sequenceLocked(
        {order.isMove, order.moveTo, [started, job = guarded(std::move(job)), opts = options(mustRun)]() mutable {
             try {
                 started->set_value(KeychainQueue::start(std::move(job), opts));
             } catch (...) {
                 started->set_exception(std::current_exception());
             }
         }});
    return future;
}

template<typename F>
auto TokenStore::blockingRun(F job) const
{
    std::unique_lock guard(m_identity->lock);
    auto started = startLocked(std::move(job), Order{});
    guard.unlock();
    return started.get().get();
}

TokenStore::Order TokenStore::moveLocked()
{
    const quint64 next = m_identity->value.load() + 1;
    m_identity->value.store(next);
    return Order{true, next};
}

void TokenStore::TokenIdentityRevision::sequenceLocked(Step step)
{
    waiting.push_back(std::move(step));
    handOnLocked();
}

void TokenStore::TokenIdentityRevision::handOnLocked()
{
    while (!waiting.empty() && (leases == 0 || !waiting.front().isMove)) {
        Step step = std::move(waiting.front());
        waiting.pop_front();
        if (step.isMove)
            applied = step.moveTo;
        if (step.hand) {
            try {
                step.hand();
            } catch (...) {
                // Only a failed allocation; its caller hears of it as a dropped job.
            }
        }
    }
}

void TokenStore::TokenIdentityRevision::release()
{
    std::lock_guard guard(lock);
    --leases;
    handOnLocked();
}

// MARK: - Keychain jobs

TokenStore::Pair TokenStore::readPair() const
{
    Pair stored{m_keychain.read(Key::access), m_keychain.read(Key::refresh)};
    const std::optional<PendingPair> pending = readPending(m_keychain);
    if (pending && pending->fits(stored.access, stored.refresh))
        return Pair{pending->access, pending->refresh, !pending->access && !pending->refresh};
    return stored;
}

TokenStore::StoredIdentity TokenStore::loadIdentity()
{
    // One pass over the keychain: the start waits for it.
    const QHash<QString, QString> items = m_keychain.readAll({Key::access, Key::refresh, Key::user, Key::pending});
    const auto item = [&items](const QString& key) {
        const auto found = items.constFind(key);
        return found == items.cend() ? std::nullopt : std::optional<QString>(*found);
    };
    const std::optional<QString> access = item(Key::access);
    const std::optional<QString> refresh = item(Key::refresh);
    StoredIdentity identity{access, refresh, item(Key::user)};
    keepUser(identity.userJSON);
    const std::optional<QString> text = item(Key::pending);
    if (!text)
        return identity;
    const std::optional<PendingPair> pending = PendingPair::decoded(*text);
    const bool applies = pending && pending->fits(access, refresh);
    // Only a sign-out leaves no token in its pending pair; its cached user goes too.
    const bool signedOut = applies && !pending->access && !pending->refresh;
    if (applies) {
        identity.access = pending->access;
        identity.refresh = pending->refresh;
    }
    if (signedOut)
        identity.userJSON.reset();
    // Finish the save that was cut short (or drop a stale item), so the previous
    // application generation finds the same pair. Best effort: until it is done every
    // read reconciles anyway.
    try {
        if (applies) {
            const auto settle = [this](const QString& key, const std::optional<QString>& stored,
                                       const std::optional<QString>& wanted) {
                if (stored == wanted)
                    return;
                if (wanted)
                    m_keychain.write(key, *wanted, tokenClass);
                else
                    m_keychain.remove(key);
            };
            settle(Key::access, access, pending->access);
            settle(Key::refresh, refresh, pending->refresh);
            if (signedOut) {
                keepUser(std::nullopt);
                m_keychain.remove(Key::user);
            }
        }
        m_keychain.remove(Key::pending);
    } catch (...) {
    }
    return identity;
}

void TokenStore::writePair(const QString& access, const QString& refresh)
{
    // What is stored now, to put back when a write fails (nullopt: unreadable). A save
    // cut short earlier counts with its pending pair.
    std::optional<std::optional<QString>> storedAccess = tryRead(m_keychain, Key::access);
    std::optional<std::optional<QString>> storedRefresh = tryRead(m_keychain, Key::refresh);
    const QString fromAccess = fingerprint(storedAccess);
    const QString fromRefresh = fingerprint(storedRefresh);
    std::optional<std::optional<QString>> previousAccess = storedAccess;
    std::optional<std::optional<QString>> previousRefresh = storedRefresh;
    if (storedAccess && storedRefresh) {
        try {
            const std::optional<PendingPair> earlier = readPending(m_keychain);
            if (earlier && earlier->fits(*storedAccess, *storedRefresh)) {
                previousAccess = earlier->access;
                previousRefresh = earlier->refresh;
            }
        } catch (...) {
        }
    }

    // From this write on, the new pair wins whatever happens to the process.
    const PendingPair pending{access, refresh, fromAccess, fromRefresh};
    try {
        m_keychain.write(Key::pending, pending.encoded(), tokenClass);
    } catch (...) {
        // A failed write may still have stored it.
        try {
            m_keychain.remove(Key::pending);
        } catch (...) {
        }
        throw;
    }

    try {
        m_keychain.write(Key::access, access, tokenClass);
        m_keychain.write(Key::refresh, refresh, tokenClass);
    } catch (...) {
        // A failed write may still have replaced its value, and a new token beside an
        // old one is a pair of two sign-ins. Put the old pair back, or remove a token
        // whose old value is unknown (best effort), and report the first failure.
        // Unless everything is back, the pending item stays: the new pair then wins.
        bool restored = true;
        const auto restore = [&](const QString& key, const std::optional<std::optional<QString>>& value) {
            try {
                if (value && *value)
                    m_keychain.write(key, **value, tokenClass);
                else
                    m_keychain.remove(key);
            } catch (...) {
                restored = false;
            }
        };
        restore(Key::refresh, previousRefresh);
        restore(Key::access, previousAccess);
        if (restored) {
            try {
                m_keychain.remove(Key::pending);
            } catch (...) {
            }
        }
        throw;
    }

    try {
        m_keychain.remove(Key::pending);
    } catch (...) {
        // The pair is complete; a pending item equal to it changes nothing.
    }
}

void TokenStore::removeItems()
{
    // A sign-out cut short must not leave one token behind: the pending item says the
    // pair is gone, and stays until both deletes are done.
    const std::optional<std::optional<QString>> storedAccess = tryRead(m_keychain, Key::access);
    const std::optional<std::optional<QString>> storedRefresh = tryRead(m_keychain, Key::refresh);
    try {
        const PendingPair gone{std::nullopt, std::nullopt, fingerprint(storedAccess), fingerprint(storedRefresh)};
        m_keychain.write(Key::pending, gone.encoded(), tokenClass);
    } catch (...) {
    }
    bool removed = true;
    keepUser(std::nullopt);
    for (const QString& key : {Key::access, Key::refresh, Key::user}) {
        try {
            m_keychain.remove(key);
        } catch (...) {
            // The next key is still tried; a clear never fails.
            removed = false;
        }
    }
    if (removed) {
        try {
            m_keychain.remove(Key::pending);
        } catch (...) {
        }
    }
}

bool TokenStore::migrateItems()
{
    for (const QString& key : {Key::access, Key::refresh, Key::user}) {
        try {
            const std::optional<QString> value = m_keychain.read(key);
            if (!value)
                continue;
            std::optional<KeychainAccessibility> current;
            try {
                current = m_keychain.accessibility(key);
            } catch (...) {
                // An unknown class is rewritten.
            }
            if (current != tokenClass)
                m_keychain.write(key, *value, tokenClass);
        } catch (...) {
        }
    }
    try {
        std::optional<QString> token;
        try {
            token = m_keychain.read(Key::access);
        } catch (...) {
        }
        if (!token)
            token = m_keychain.read(Key::refresh);
        return token.has_value();
    } catch (...) {
        return false;
    }
}

// MARK: - Blocking forms

std::optional<QString> TokenStore::accessToken() const
{
    return blockingRun([this] { return readPair().access; });
}

std::optional<QString> TokenStore::refreshToken() const
{
    return blockingRun([this] { return readPair().refresh; });
}

std::optional<QString> TokenStore::cachedUserJSON() const
{
    return blockingRun([this]() -> std::optional<QString> {
        std::optional<QString> user = m_keychain.read(Key::user);
        if (user && readPair().signedOut)
            return std::nullopt;
        return user;
    });
}

quint64 TokenStore::identityRevision() const
{
    return m_identity->value.load();
}

bool TokenStore::hadSession() const
{
    return m_settings.hadSession();
}

void TokenStore::save(const QString& access, const QString& refresh)
{
    std::unique_lock guard(m_identity->lock);
    auto started = startLocked([this, access, refresh] { writePair(access, refresh); }, moveLocked());
    guard.unlock();
    started.get().get();
    m_settings.setHadSession(true);
}

bool TokenStore::save(const QString& access, const QString& refresh, quint64 ifRevision)
{
    std::unique_lock guard(m_identity->lock);
    if (m_identity->value.load() != ifRevision)
        return false;
    // The same identity: no commit has to end first.
    auto started = startLocked([this, access, refresh] { writePair(access, refresh); }, Order{});
    guard.unlock();
    started.get().get();
    m_settings.setHadSession(true);
    return true;
}

void TokenStore::setAccess(const QString& access)
{
    blockingRun([this, access] { m_keychain.write(Key::access, access, tokenClass); });
}

void TokenStore::saveUserJSON(const QString& json)
{
    blockingRun([this, json] {
        keepUser(std::nullopt);
        m_keychain.write(Key::user, json, tokenClass);
        keepUser(json);
    });
}

void TokenStore::keepUser(std::optional<QString> json)
{
    std::lock_guard guard(m_keptUserLock);
    m_keptUser = std::move(json);
}

bool TokenStore::userKept(const QString& json) const
{
    std::lock_guard guard(m_keptUserLock);
    return m_keptUser == json;
}

void TokenStore::clear() { clearIf(std::nullopt); }

bool TokenStore::clear(quint64 ifRevision) { return clearIf(ifRevision); }

bool TokenStore::clearIf(std::optional<quint64> ifRevision)
{
    std::unique_lock guard(m_identity->lock);
    if (ifRevision && m_identity->value.load() != *ifRevision)
        return false;
    auto started = startLocked([this] { removeItems(); }, moveLocked(), true);
    guard.unlock();
    try {
        started.get().get();
    } catch (...) {
        // The deletes still run; a clear never fails.
    }
    m_settings.setHadSession(false);
    return true;
}

void TokenStore::migrateAccessibility() noexcept
{
    try {
        if (blockingRun([this] { return migrateItems(); }))
            m_settings.setHadSession(true);
    } catch (...) {
    }
}

// MARK: - Awaited forms

QCoro::Task<TokenStore::StoredIdentity> TokenStore::load()
{
    std::optional<QCoro::Task<StoredIdentity>> job;
    {
        std::lock_guard guard(m_identity->lock);
        job.emplace(runLocked([this] { return loadIdentity(); }, Order{}));
    }
    // A store torn down while its read ran must not hand the answer to callers that
    // would go back to it.
    const std::weak_ptr<TokenIdentityRevision> alive = m_identity;
    StoredIdentity identity = co_await std::move(*job);
    if (alive.expired())
        throw CancellationError();
    co_return identity;
}

QCoro::Task<void> TokenStore::saveAsync(QString access, QString refresh)
{
    std::optional<QCoro::Task<void>> job;
    {
        std::lock_guard guard(m_identity->lock);
        job.emplace(runLocked([this, access, refresh] { writePair(access, refresh); }, moveLocked()));
    }
    co_await std::move(*job);
    m_settings.setHadSession(true);
}

QCoro::Task<bool> TokenStore::saveAsync(QString access, QString refresh, quint64 ifRevision)
{
    std::optional<QCoro::Task<void>> job;
    {
        std::lock_guard guard(m_identity->lock);
        if (m_identity->value.load() != ifRevision)
            co_return false;
        job.emplace(runLocked([this, access, refresh] { writePair(access, refresh); }, Order{}));
    }
    co_await std::move(*job);
    m_settings.setHadSession(true);
    co_return true;
}

QCoro::Task<void> TokenStore::clearAsync()
{
    std::optional<QCoro::Task<void>> job;
    {
        std::lock_guard guard(m_identity->lock);
        job.emplace(runLocked([this] { removeItems(); }, moveLocked(), true));
    }
    try {
        co_await std::move(*job);
    } catch (...) {
        // The deletes still run; a clear never fails.
    }
    m_settings.setHadSession(false);
}

QCoro::Task<bool> TokenStore::clearAsync(quint64 ifRevision)
{
    std::optional<QCoro::Task<void>> job;
    {
        std::lock_guard guard(m_identity->lock);
        if (m_identity->value.load() != ifRevision)
            co_return false;
        job.emplace(runLocked([this] { removeItems(); }, moveLocked(), true));
    }
    try {
        co_await std::move(*job);
    } catch (...) {
    }
    m_settings.setHadSession(false);
    co_return true;
}

void TokenStore::saveUserJSONLater(QString json)
{
    try {
        std::lock_guard guard(m_identity->lock);
        // Not waited for: the job is handed on in its turn and runs whoever waits.
        startLocked(
            [this, json] {
                try {
                    // Unchanged: no keychain write (nor the Secret Service library it loads).
                    if (userKept(json))
                        return;
                    keepUser(std::nullopt);
                    m_keychain.write(Key::user, json, tokenClass);
                    keepUser(json);
                } catch (...) {
                    qCWarning(lcSecrets) << "could not store the signed-in user";
                }
            },
            Order{});
    } catch (...) {
        qCWarning(lcSecrets) << "could not store the signed-in user";
    }
}

QCoro::Task<void> TokenStore::migrateAccessibilityAsync()
{
    bool found = false;
    try {
        std::optional<QCoro::Task<bool>> job;
        {
            std::lock_guard guard(m_identity->lock);
            job.emplace(runLocked([this] { return migrateItems(); }, Order{}));
        }
        found = co_await std::move(*job);
    } catch (...) {
    }
    if (found)
        m_settings.setHadSession(true);
}

std::shared_ptr<AuthCommitLease084> TokenStore::commitIfCurrent(quint64 revision,
                                                                const std::function<bool()>& check,
                                                                const std::function<bool()>& isCancelled)
{
    std::function<void()> release = [identity = m_identity] { identity->release(); };
    {
        std::lock_guard guard(m_identity->lock);
        // A save or clear asked but still waiting for leases refuses every commit too.
        if (m_identity->value.load() != revision || m_identity->applied != revision)
            throw CancellationError();
        ++m_identity->leases;
    }
    std::shared_ptr<AuthCommitLease084> lease;
    try {
        lease = std::make_shared<AuthCommitLease084>(std::move(release));
    } catch (...) {
        m_identity->release();
        throw;
    }
    if (!check() || (isCancelled && isCancelled()))
        throw CancellationError();
    return lease;
}

} // namespace qelt
