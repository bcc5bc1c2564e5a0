#include "Secrets/FlutterKeychain.h"

#include "Secrets/KeychainError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringDecoder>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <qt6keychain/keychain.h>

#include <future>
#include <memory>
#include <mutex>

namespace qelt {

namespace {

constexpr qint32 noApplicationStatus = -1100;

// QtKeychain's job scheduler is not safe across threads, and a local event loop on
// the caller's thread would run unrelated events while the caller may hold a lock
// (the token store holds its identity lock across writes). So every job runs on this
// one thread and callers wait for it.
class KeychainThread {
public:
    // The object that lives on the keychain thread, or nullptr when there is no
    // application or the application is already gone.
    static QObject* context()
    {
        std::lock_guard guard(s_mutex);
        if (!s_context && !s_stopped && QCoreApplication::instance()) {
            s_thread = new QThread;
            s_thread->setObjectName(QStringLiteral("qelt.keychain"));
            s_context = new QObject;
            s_context->moveToThread(s_thread);
            QObject::connect(s_thread, &QThread::finished, s_context, &QObject::deleteLater);
            s_thread->start();
            qAddPostRoutine(&KeychainThread::stop);
        }
        return s_context;
    }

private:
    static void stop()
    {
        QThread* thread = nullptr;
        {
            std::lock_guard guard(s_mutex);
            s_stopped = true;
            s_context = nullptr;
            thread = std::exchange(s_thread, nullptr);
        }
        if (thread) {
            thread->quit();
            thread->wait();
            delete thread;
        }
    }

    static inline std::mutex s_mutex;
    static inline QThread* s_thread = nullptr;
    static inline QObject* s_context = nullptr;
    static inline bool s_stopped = false;
};

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

enum class JobKind { read, write, remove };

JobResult runJob(JobKind kind, const QString& service, const QString& key, const QString& text = {})
{
    QObject* context = KeychainThread::context();
    if (!context)
        throw KeychainError::unexpected(noApplicationStatus);
    auto promise = std::make_shared<std::promise<JobResult>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        context,
        [context, promise, kind, service, key, text] {
            QKeychain::Job* job = nullptr;
            switch (kind) {
            case JobKind::read:
                job = new QKeychain::ReadPasswordJob(service, context);
                break;
            case JobKind::write: {
                auto* write = new QKeychain::WritePasswordJob(service, context);
                write->setTextData(text);
                job = write;
                break;
            }
            case JobKind::remove:
                job = new QKeychain::DeletePasswordJob(service, context);
                break;
            }
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            job->setKey(key);
            QObject::connect(job, &QKeychain::Job::finished, context, [promise, job] {
                JobResult result{job->error(), {}};
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
                    result.data = read->binaryData();
                job->deleteLater();
                promise->set_value(std::move(result));
            });
            job->start();
        },
        Qt::QueuedConnection);
    return future.get();
}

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
    const QDBusMessage reply = bus.call(call, QDBus::Block);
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

} // namespace

std::optional<QString> FlutterKeychain::read(const QString& key)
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

std::optional<KeychainAccessibility> FlutterKeychain::accessibility(const QString& key)
{
    ensureUnlocked();
    if (!readItem(service, key))
        return std::nullopt;
    const std::optional<QByteArray> name = readItem(companionService(), key);
    if (!name)
        return std::nullopt;
    return classFromName(*name);
}

void FlutterKeychain::write(const QString& key, const QString& value, KeychainAccessibility accessibility)
{
    ensureUnlocked();
    const std::optional<QByteArray> current = readItem(companionService(), key);
    const bool classChanges = !current || classFromName(*current) != accessibility;
    // The value first: it replaces the old one in place, so a failure keeps the old
    // value; a failure after it leaves the old class, which a later write mends.
    writeItem(service, key, value);
    if (classChanges)
        writeItem(companionService(), key, className(accessibility));
}

void FlutterKeychain::remove(const QString& key)
{
    ensureUnlocked();
    // The value first: a companion left behind has no item and counts for nothing.
    removeItem(service, key);
    removeItem(companionService(), key);
}

} // namespace qelt
