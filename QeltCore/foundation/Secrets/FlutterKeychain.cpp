#include "Secrets/FlutterKeychain.h"

#include "Secrets/KeychainError.h"
#include "Secrets/KeychainQueue.h"
#include "Support/GLibSetup.h"

#include <QtCore/QEventLoop>
#include <QtCore/QScopeGuard>
#include <QtCore/QStringDecoder>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>

#include <qt6keychain/keychain.h>

#include <algorithm>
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
    // QtKeychain's Secret Service client registers GLib types the network monitor's load
    // registers too: never both at once.
    const GLibSetup::Use glib;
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

QDBusMessage lockedQuery()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    return call;
}

// False when the answer tells nothing (no Secret Service, no default collection): the
// keychain job then reports the failure itself.
bool lockedIn(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

// Whether the default collection is locked.
bool defaultCollectionLocked()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // On the keychain thread, so the wait blocks no caller; bounded all the same.
    return lockedIn(bus.call(lockedQuery(), QDBus::Block, lockedQueryTimeoutMs));
}

void ensureUnlocked()
{
    if (defaultCollectionLocked())
        throw KeychainError::locked();
}

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
constexpr int secretsCallTimeoutMs = 5000;
// QtKeychain's error code for a failure of its own kind.
constexpr qint32 otherErrorStatus = -(1000 + static_cast<qint32>(QKeychain::OtherError));

QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(secretsName, path, interface, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage callSecrets(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments)
{
    return QDBusConnection::sessionBus().call(secretsCall(path, interface, method, arguments), QDBus::Block,
                                              secretsCallTimeoutMs);
}

// Sent now, answered later: calls that need no answer of each other go out together, and
// the start waits for one round trip to the Secret Service instead of one for each.
QDBusPendingCall sendSecrets(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments)
{
    return QDBusConnection::sessionBus().asyncCall(secretsCall(path, interface, method, arguments),
                                                   secretsCallTimeoutMs);
}

QDBusMessage answerOf(QDBusPendingCall& call)
{
    call.waitForFinished();
    return call.reply();
}

bool isNullPath(const QDBusObjectPath& path) { return path.path().isEmpty() || path.path() == u"/"; }

} // namespace

// Waits on the keychain thread for a prompt's Completed signal, or for the Secret
// Service to leave the bus.
class SecretPromptWait final : public QObject {
    Q_OBJECT
public:
    bool done = false;
    bool dismissed = true;
    QEventLoop loop;

public Q_SLOTS:
    void completed(bool wasDismissed, const QDBusVariant&)
    {
        done = true;
        dismissed = wasDismissed;
        loop.quit();
    }
};

namespace {

// Shows a Secret Service prompt and waits for the user's answer, for as long as the
// user takes: the keychain queue does not time the job out meanwhile. Throws locked
// when it is dismissed, unexpected when it cannot be shown.
void runPrompt(const QDBusObjectPath& prompt)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    SecretPromptWait wait;
    if (!bus.connect(secretsName, prompt.path(), promptInterface, QStringLiteral("Completed"), &wait,
                     SLOT(completed(bool, QDBusVariant))))
        throw KeychainError::unexpected(otherErrorStatus);
    QDBusServiceWatcher gone(secretsName, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &wait.loop, &QEventLoop::quit);
    KeychainQueue::PromptShown shown;
    const QDBusMessage reply = callSecrets(prompt.path(), promptInterface, QStringLiteral("Prompt"), {QString()});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        bus.disconnect(secretsName, prompt.path(), promptInterface, QStringLiteral("Completed"), &wait,
                       SLOT(completed(bool, QDBusVariant)));
        throw KeychainError::unexpected(otherErrorStatus);
    }
    if (!wait.done)
        wait.loop.exec();
    bus.disconnect(secretsName, prompt.path(), promptInterface, QStringLiteral("Completed"), &wait,
                   SLOT(completed(bool, QDBusVariant)));
    if (!wait.done)
        throw KeychainError::unexpected(otherErrorStatus);
    if (wait.dismissed)
        throw KeychainError::locked();
}

// A desktop whose keyring does not exist yet has no default collection; the first
// write makes it, and the Secret Service asks the user for the new keyring's
// password. Made here rather than inside the keychain job, so that the wait for the
// user is a prompt the queue knows of. Left alone when it cannot be told.
void ensureDefaultCollection()
{
    const QDBusMessage alias = callSecrets(secretsPath, serviceInterface, QStringLiteral("ReadAlias"),
                                           {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty()
        || !isNullPath(qvariant_cast<QDBusObjectPath>(alias.arguments().constFirst())))
        return;
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring")}};
    const QDBusMessage created = callSecrets(secretsPath, serviceInterface, QStringLiteral("CreateCollection"),
                                             {properties, QStringLiteral("default")});
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().size() < 2)
        throw KeychainError::unexpected(otherErrorStatus);
    const auto prompt = qvariant_cast<QDBusObjectPath>(created.arguments().at(1));
    if (!isNullPath(prompt))
        runPrompt(prompt);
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
std::optional<QString> decodedText(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString value = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return value;
}

std::optional<QString> readHere(const QString& service, const QString& key)
{
    ensureUnlocked();
    const std::optional<QByteArray> bytes = readItem(service, key);
    if (!bytes)
        return std::nullopt;
    return decodedText(*bytes);
}

// The item types QtKeychain writes, in the order its read looks for them.
const QStringList itemTypes{QStringLiteral("plaintext"), QStringLiteral("base64"), QStringLiteral("map")};

QHash<QString, QString> readAllHere(const QString& service, const QStringList& keys)
{
    const auto oneByOne = [&] {
        QHash<QString, QString> values;
        for (const QString& key : keys) {
            if (std::optional<QString> value = readHere(service, key))
                values.insert(key, std::move(*value));
        }
        return values;
    };
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The lock, the search and a session asked at once; a session opened for nothing is
    // closed without waiting.
    QDBusPendingCall lockedCall = QDBusConnection::sessionBus().asyncCall(lockedQuery(), lockedQueryTimeoutMs);
    QDBusPendingCall foundCall =
        sendSecrets(secretsPath, serviceInterface, QStringLiteral("SearchItems"),
                    {QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service}})});
    QDBusPendingCall openedCall = sendSecrets(secretsPath, serviceInterface, QStringLiteral("OpenSession"),
                                              {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    std::optional<QDBusObjectPath> session;
    const auto closeSession = qScopeGuard([&] {
        if (session)
            QDBusConnection::sessionBus().send(secretsCall(session->path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                                           QStringLiteral("Close"), {}));
    });
    const QDBusMessage opened = answerOf(openedCall);
    if (opened.type() == QDBusMessage::ReplyMessage && opened.arguments().size() >= 2)
        session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
    if (lockedIn(answerOf(lockedCall)))
        throw KeychainError::locked();
    const QDBusMessage found = answerOf(foundCall);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() < 2)
        return oneByOne(); // the keychain job tells what is wrong
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
    if (!locked.isEmpty())
        return oneByOne();
    if (unlocked.isEmpty())
        return {};

    // Which key and type each item holds, every item asked at once.
    struct Item {
        QString key;
        QString type;
    };
    std::vector<QDBusPendingCall> attributeCalls;
    attributeCalls.reserve(std::size_t(unlocked.size()));
    for (const QDBusObjectPath& path : unlocked)
        attributeCalls.push_back(sendSecrets(path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("Get"),
                                             {QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Attributes")}));
    QHash<QString, Item> items;
    for (qsizetype i = 0; i < unlocked.size(); ++i) {
        const QDBusMessage got = answerOf(attributeCalls[std::size_t(i)]);
        if (got.type() != QDBusMessage::ReplyMessage || got.arguments().isEmpty())
            return oneByOne();
        const auto attributes = qdbus_cast<QMap<QString, QString>>(
            qvariant_cast<QDBusVariant>(got.arguments().constFirst()).variant());
        const QString key = attributes.value(QStringLiteral("user"));
        if (keys.contains(key))
            items.insert(unlocked.at(i).path(), {key, attributes.value(QStringLiteral("type"))});
    }
    if (items.isEmpty())
        return {};

    // The secrets of all of them in one call, over a session that passes them as they
    // are: the bus is this user's own.
    if (!session)
        return oneByOne();
    QList<QDBusObjectPath> wanted;
    for (const QDBusObjectPath& path : unlocked) {
        if (items.contains(path.path()))
            wanted.append(path);
    }
    const QDBusMessage secrets = callSecrets(secretsPath, serviceInterface, QStringLiteral("GetSecrets"),
                                             {QVariant::fromValue(wanted), QVariant::fromValue(*session)});
    if (secrets.type() != QDBusMessage::ReplyMessage || secrets.arguments().isEmpty())
        return oneByOne();
    QHash<QString, QByteArray> bytes;
    const auto map = qvariant_cast<QDBusArgument>(secrets.arguments().constFirst());
    map.beginMap();
    while (!map.atEnd()) {
        QDBusObjectPath path;
        QDBusObjectPath from;
        QByteArray parameters;
        QByteArray value;
        QString contentType;
        map.beginMapEntry();
        map >> path;
        map.beginStructure();
        map >> from >> parameters >> value >> contentType;
        map.endStructure();
        map.endMapEntry();
        bytes.insert(path.path(), value);
    }
    map.endMap();

    QHash<QString, QString> values;
    for (const QString& key : keys) {
        // The first item of the first type in QtKeychain's order, in the search's order.
        for (const QString& type : itemTypes) {
            const auto match = std::find_if(wanted.cbegin(), wanted.cend(), [&](const QDBusObjectPath& path) {
                const Item& item = items[path.path()];
                return item.key == key && item.type == type && bytes.contains(path.path());
            });
            if (match == wanted.cend())
                continue;
            const QByteArray& raw = bytes[match->path()];
            if (std::optional<QString> value = decodedText(type == u"base64" ? QByteArray::fromBase64(raw) : raw))
                values.insert(key, std::move(*value));
            break;
        }
    }
    return values;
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
    ensureDefaultCollection();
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

QHash<QString, QString> FlutterKeychain::readAll(const QStringList& keys)
{
    return KeychainQueue::runBlocking([service = service, keys] { return readAllHere(service, keys); });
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

#include "FlutterKeychain.moc"
