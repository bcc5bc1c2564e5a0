#include "Secrets/FlutterKeychain.h"

#include "Secrets/KeychainError.h"
#include "Secrets/KeychainQueue.h"

#include <QtCore/QEventLoop>
#include <QtCore/QStringDecoder>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <qt6keychain/keychain.h>

#include <memory>

namespace qelt {

namespace {

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

enum class JobKind { read, write, remove };

// On the keychain thread: runs one QtKeychain job to its end. The local event loop
// runs only this thread's events; the keychain queue starts no other job meanwhile.
JobResult runJob(JobKind kind, const QString& service, const QString& key, const QString& text = {})
{
    Q_ASSERT(KeychainQueue::isCurrentThread());
    std::unique_ptr<QKeychain::Job> job;
    switch (kind) {
    case JobKind::read:
        job = std::make_unique<QKeychain::ReadPasswordJob>(service);
        break;
    case JobKind::write: {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(service);
        write->setTextData(text);
        job = std::move(write);
        break;
    }
    case JobKind::remove:
        job = std::make_unique<QKeychain::DeletePasswordJob>(service);
        break;
    }
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job->start();
    if (!finished)
        loop.exec();
    JobResult result{job->error(), {}};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job.get()))
        result.data = read->binaryData();
    // Later: QtKeychain may still post to a job that has just finished.
    job.release()->deleteLater();
    return result;
}

constexpr int lockedQueryTimeoutMs = 5000;

[[noreturn]] void throwFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        throw KeychainError::locked();
    default:
        throw KeychainError::unexpected(-(1000 + static_cast<qint32>(error)));
    }
}

// Whether the default collection is locked. False when that cannot be told (no Secret
// Service, no default collection): the keychain job then reports the failure itself.
bool defaultCollectionLocked()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // On the keychain thread, so the wait blocks no caller; bounded all the same.
    const QDBusMessage reply = bus.call(call, QDBus::Block, lockedQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

void ensureUnlocked()
{
    if (defaultCollectionLocked())
        throw KeychainError::locked();
}

// The item's bytes, nullopt when it does not exist.
std::optional<QByteArray> readItem(const QString& service, const QString& key)
{
    JobResult result = runJob(JobKind::read, service, key);
    if (result.error == QKeychain::NoError)
        return std::move(result.data);
    if (result.error == QKeychain::EntryNotFound) {
        // A collection locked since the check also answers "not found".
        if (defaultCollectionLocked())
            throw KeychainError::locked();
        return std::nullopt;
    }
    throwFor(result.error);
}

void writeItem(const QString& service, const QString& key, const QString& text)
{
    const JobResult result = runJob(JobKind::write, service, key, text);
    if (result.error != QKeychain::NoError)
        throwFor(result.error);
}

void removeItem(const QString& service, const QString& key)
{
    const JobResult result = runJob(JobKind::remove, service, key);
    if (result.error != QKeychain::NoError && result.error != QKeychain::EntryNotFound)
        throwFor(result.error);
}

QString className(KeychainAccessibility accessibility)
{
    switch (accessibility) {
    case KeychainAccessibility::whenUnlocked:
        return QStringLiteral("whenUnlocked");
    case KeychainAccessibility::afterFirstUnlock:
        return QStringLiteral("afterFirstUnlock");
    }
    Q_UNREACHABLE();
}

std::optional<KeychainAccessibility> classFromName(const QByteArray& name)
{
    for (KeychainAccessibility accessibility : allKeychainAccessibilities) {
        if (name == className(accessibility).toUtf8())
            return accessibility;
    }
    return std::nullopt;
}

// The operations as they run on the keychain thread.
std::optional<QString> readHere(const QString& service, const QString& key)
{
    ensureUnlocked();
    const std::optional<QByteArray> bytes = readItem(service, key);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString value = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return value;
}

std::optional<KeychainAccessibility> accessibilityHere(const QString& service, const QString& companion,
                                                       const QString& key)
{
    ensureUnlocked();
    if (!readItem(service, key))
        return std::nullopt;
    const std::optional<QByteArray> name = readItem(companion, key);
    if (!name)
        return std::nullopt;
    return classFromName(*name);
}

void writeHere(const QString& service, const QString& companion, const QString& key, const QString& value,
               KeychainAccessibility accessibility)
{
    ensureUnlocked();
    const std::optional<QByteArray> current = readItem(companion, key);
    const bool classChanges = !current || classFromName(*current) != accessibility;
    // The value first: it replaces the old one in place, so a failure keeps the old
    // value; a failure after it leaves the old class, which a later write mends.
    writeItem(service, key, value);
    if (classChanges)
        writeItem(companion, key, className(accessibility));
}

void removeHere(const QString& service, const QString& companion, const QString& key)
{
    ensureUnlocked();
    // The value first: a companion left behind has no item and counts for nothing.
    removeItem(service, key);
    removeItem(companion, key);
}

} // namespace

// Each operation is one keychain job; the values are copied so that a job that outlives
// a caller who gave up touches nothing of it.
std::optional<QString> FlutterKeychain::read(const QString& key)
{
    return KeychainQueue::runBlocking([service = service, key] { return readHere(service, key); });
}

std::optional<KeychainAccessibility> FlutterKeychain::accessibility(const QString& key)
{
    return KeychainQueue::runBlocking(
        [service = service, companion = companionService(), key] { return accessibilityHere(service, companion, key); });
}

void FlutterKeychain::write(const QString& key, const QString& value, KeychainAccessibility accessibility)
{
    KeychainQueue::runBlocking([service = service, companion = companionService(), key, value, accessibility] {
        writeHere(service, companion, key, value, accessibility);
    });
}

void FlutterKeychain::remove(const QString& key)
{
    KeychainQueue::runBlocking(
        [service = service, companion = companionService(), key] { removeHere(service, companion, key); });
}

} // namespace qelt
