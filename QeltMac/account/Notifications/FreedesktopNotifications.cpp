#include "Notifications/FreedesktopNotifications.h"

#include "Support/AppPaths.h"
#include "Support/SerialQueue.h"
#include "Values/JSONValue.h"
#include "Values/LedgerFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPromise>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorofuture.h>

Q_LOGGING_CATEGORY(lcNotices, "ru.soluvan.qelt.notifications")

namespace qelt {

namespace {

// The "image-data" hint, (iiibiiay): RGBA rows of 8-bit samples.
struct NotificationImage {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace qelt

Q_DECLARE_METATYPE(qelt::NotificationImage)

namespace qelt {

namespace {

NotificationImage imageData(const QImage& picture, int side)
{
    QImage image = picture;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    NotificationImage out;
    out.width = image.width();
    out.height = image.height();
    out.rowStride = int(image.bytesPerLine());
    out.data = QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return out;
}

QByteArray encodedLedger(const QHash<QString, FreedesktopNotifications::Entry>& entries, const QStringList& order)
{
    QVariantList list;
    for (const QString& id : order) {
        const FreedesktopNotifications::Entry& e = entries[id];
        list.push_back(QVariantMap{{QStringLiteral("messageId"), id},
                                   {QStringLiteral("serverId"), qint64(e.serverId)},
                                   {QStringLiteral("chatId"), e.chatId},
                                   {QStringLiteral("chatTitle"), e.chatTitle},
                                   {QStringLiteral("owner"), e.owner},
                                   {QStringLiteral("server"), e.server}});
    }
    return JSONValue::fromVariant(QVariantMap{{QStringLiteral("notices"), list}}).encoded();
}

struct LoadedEntry {
    QString messageId;
    FreedesktopNotifications::Entry entry;
};

std::vector<LoadedEntry> decodedLedger(const QByteArray& bytes)
{
    std::vector<LoadedEntry> out;
    try {
        const JSONValue json = JSONValue::fromData(bytes);
        const JSONArray* notices = json["notices"].array();
        if (!notices)
            return out;
        for (const JSONValue& item : *notices) {
            LoadedEntry e;
            e.messageId = item["messageId"].stringValue().value_or(QString());
            e.entry.serverId = uint(item["serverId"].intValue().value_or(0));
            e.entry.chatId = item["chatId"].stringValue().value_or(QString());
            e.entry.chatTitle = item["chatTitle"].stringValue().value_or(QString());
            e.entry.owner = item["owner"].stringValue().value_or(QString());
            e.entry.server = item["server"].stringValue().value_or(QString());
            if (!e.messageId.isEmpty() && e.entry.serverId != 0 && !e.entry.server.isEmpty())
                out.push_back(std::move(e));
        }
    } catch (const Error&) {
        out.clear();
    }
    return out;
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString service, QString ledgerPath,
                                                   SerialQueue* worker, QObject* parent)
    : NotificationCenterPort(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_ledgerPath(std::move(ledgerPath))
    , m_worker(worker)
{
    qDBusRegisterMetaType<NotificationImage>();
    // Each hook waits for a round trip to the bus's own thread, and the first for the bus
    // daemon: on the worker, the window's thread goes on meanwhile; start() waits for them.
    if (!m_worker) {
        hook();
        return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    m_hooked = promise->future();
    promise->start();
    // The destructor waits for the hooks, so `this` outlives the job.
    m_worker->submit([this, promise] {
        hook();
        promise->finish();
    });
}

void FreedesktopNotifications::hook()
{
    m_bus.connect(m_service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(m_service, objectPath, interfaceName, QStringLiteral("NotificationReplied"), this,
                  SLOT(onReplied(uint, QString)));
    m_bus.connect(m_service, objectPath, interfaceName, QStringLiteral("ActivationToken"), this,
                  SLOT(onActivationToken(uint, QString)));
    m_bus.connect(m_service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    // The service's owner changes, as a service watcher hears them (one made off its own
    // thread would answer there).
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), {m_service}, QString(),
                  this, SLOT(onOwnerChanged(QString, QString, QString)));
}

FreedesktopNotifications::~FreedesktopNotifications()
{
    if (m_hooked.isValid())
        m_hooked.waitForFinished();
}

QString FreedesktopNotifications::ledgerFilePath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/qelt/notices.json");
}

QCoro::Task<QString> FreedesktopNotifications::nameOwner(QDBusConnection bus, QString service)
{
    QDBusMessage ownerCall = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ownerCall << service;
    const QDBusMessage owner = co_await bus.asyncCall(ownerCall, 3000);
    if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty())
        co_return QString();
    co_return owner.arguments().constFirst().toString();
}

QCoro::Task<void> FreedesktopNotifications::start()
{
    QPointer<FreedesktopNotifications> self(this);
    if (m_hooked.isValid()) {
        // Asked only once the hooks hear the service, so that no change of its owner is missed.
        const QFuture<void> hooked = m_hooked;
        co_await hooked;
        if (!self)
            co_return;
    }
    auto asking = nameOwner(m_bus, m_service);
    const QString owner = co_await std::move(asking);
    if (!self || owner.isEmpty())
        co_return;
    m_owner = owner;
    QDBusMessage capsCall = QDBusMessage::createMethodCall(m_service, objectPath, interfaceName,
                                                           QStringLiteral("GetCapabilities"));
    const QDBusMessage caps = co_await m_bus.asyncCall(capsCall, 3000);
    if (!self || caps.type() != QDBusMessage::ReplyMessage || caps.arguments().isEmpty())
        co_return;
    m_capabilities = caps.arguments().constFirst().toStringList();
}

QCoro::Task<void> FreedesktopNotifications::restore(std::optional<QString> owner)
{
    if (m_ledgerPath.isEmpty() || !m_worker)
        co_return;
    QPointer<FreedesktopNotifications> self(this);
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    QFuture<std::optional<QByteArray>> future = promise->future();
    promise->start();
    m_worker->submit([promise, path = m_ledgerPath] {
        promise->addResult(LedgerFiles::read(path));
        promise->finish();
    });
    const std::optional<QByteArray> bytes = co_await future;
    if (!self || !bytes)
        co_return;
    bool changed = false;
    for (LoadedEntry& loaded : decodedLedger(*bytes)) {
        if (m_entries.contains(loaded.messageId))
            continue;
        if (!owner || loaded.entry.owner != *owner) {
            close(loaded.entry.serverId, loaded.entry.server);
            changed = true;
            continue;
        }
        // The signed-in account's notices stay answerable.
        m_entries.insert(loaded.messageId, loaded.entry);
        m_order.push_back(loaded.messageId);
    }
    if (changed || !m_entries.isEmpty())
        save();
}

QString FreedesktopNotifications::bodyText(const QString& body, const QStringList& capabilities)
{
    if (!capabilities.contains(QStringLiteral("body-markup")))
        return body;
    QString out;
    out.reserve(body.size());
    for (QChar c : body) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default: out += c; break;
        }
    }
    return out;
}

QStringList FreedesktopNotifications::actions(const DesktopNotice& notice, const QStringList& capabilities)
{
    if (!capabilities.contains(QStringLiteral("actions")))
        return {};
    // A click brings the call's panel forward; the buttons act as the panel's own.
    if (notice.incomingCall)
        return {openAction, QStringLiteral("Открыть"), acceptCallAction, QStringLiteral("Принять"), declineCallAction,
                QStringLiteral("Отклонить")};
    QStringList out{openAction, QStringLiteral("Открыть"), replyAction, QStringLiteral("Ответить"), markReadAction,
                    QStringLiteral("Отметить прочитанным")};
    if (capabilities.contains(QStringLiteral("inline-reply")))
        out << inlineReplyAction << QStringLiteral("Ответить");
    return out;
}

QVariantMap FreedesktopNotifications::hints(const DesktopNotice& notice, const QStringList& capabilities)
{
    QVariantMap out{{QStringLiteral("category"),
                     notice.incomingCall ? QStringLiteral("call.incoming") : QStringLiteral("im.received")},
                    {QStringLiteral("desktop-entry"), QStringLiteral("qelt")},
                    {QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.incomingCall ? 2 : 1))},
                    // The program plays the chosen sound itself, once per message.
                    {QStringLiteral("suppress-sound"), true}};
    if (capabilities.contains(QStringLiteral("inline-reply"))) {
        out.insert(QStringLiteral("x-kde-reply-placeholder-text"), QStringLiteral("Сообщение"));
        out.insert(QStringLiteral("x-kde-reply-submit-button-text"), QStringLiteral("Отправить"));
    }
    if (!notice.avatar.isNull())
        out.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(notice.avatar, imageSide)));
    return out;
}

QCoro::Task<bool> FreedesktopNotifications::post(DesktopNotice notice)
{
    if (m_owner.isEmpty())
        co_return false;
    QPointer<FreedesktopNotifications> self(this);
    const auto known = m_entries.constFind(notice.messageId);
    const uint replaces = known != m_entries.cend() && known->server == m_owner ? known->serverId : 0;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath, interfaceName, QStringLiteral("Notify"));
    call << QStringLiteral("VAMO") << replaces << QStringLiteral("qelt") << notice.title
         << bodyText(notice.body, m_capabilities) << actions(notice, m_capabilities) << hints(notice, m_capabilities)
         << int(-1);
    const QString server = m_owner;
    const QDBusMessage reply = co_await m_bus.asyncCall(call, 5000);
    if (!self)
        co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcNotices) << "the notification service refused a notice:" << reply.errorName();
        co_return false;
    }
    remember(notice.messageId, Entry{reply.arguments().constFirst().toUInt(), notice.chatId, notice.chatTitle, notice.owner, server});
    co_return true;
}

void FreedesktopNotifications::close(uint serverId, const QString& server)
{
    // Ids restart with the server: another process's id would close a stranger's notice.
    if (server.isEmpty() || server != m_owner)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath, interfaceName,
                                                       QStringLiteral("CloseNotification"));
    call << serverId;
    m_bus.asyncCall(call, 3000);
}

void FreedesktopNotifications::withdraw(const QStringList& messageIds)
{
    bool changed = false;
    for (const QString& id : messageIds) {
        const auto it = m_entries.constFind(id);
        if (it == m_entries.cend())
            continue;
        close(it->serverId, it->server);
        forget(id);
        changed = true;
    }
    if (changed)
        save();
}

void FreedesktopNotifications::withdrawAll()
{
    withdraw(m_order);
}

std::vector<DeliveredNotice> FreedesktopNotifications::delivered() const
{
    std::vector<DeliveredNotice> out;
    out.reserve(m_order.size());
    for (const QString& id : m_order) {
        const Entry& e = m_entries[id];
        out.push_back(DeliveredNotice{id, e.chatId, e.chatTitle, e.owner});
    }
    return out;
}

std::optional<QString> FreedesktopNotifications::messageOf(uint serverId) const
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->serverId == serverId && it->server == m_owner)
            return it.key();
    }
    return std::nullopt;
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action)
{
    if (const std::optional<QString> messageId = messageOf(id))
        Q_EMIT activated(*messageId, action, QString());
}

void FreedesktopNotifications::onActivationToken(uint id, const QString& token)
{
    if (!token.isEmpty() && messageOf(id))
        Q_EMIT activationToken(token);
}

void FreedesktopNotifications::onReplied(uint id, const QString& text)
{
    if (const std::optional<QString> messageId = messageOf(id))
        Q_EMIT activated(*messageId, inlineReplyAction, text);
}

void FreedesktopNotifications::onClosed(uint id, uint)
{
    const std::optional<QString> messageId = messageOf(id);
    if (!messageId)
        return;
    forget(*messageId);
    save();
    Q_EMIT closed(*messageId);
}

void FreedesktopNotifications::onOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    m_owner = newOwner;
    if (newOwner.isEmpty())
        m_capabilities.clear();
}

void FreedesktopNotifications::remember(const QString& messageId, Entry entry)
{
    if (!m_entries.contains(messageId))
        m_order.push_back(messageId);
    m_entries.insert(messageId, std::move(entry));
    while (m_order.size() > ledgerLimit)
        m_entries.remove(m_order.takeFirst());
    save();
}

void FreedesktopNotifications::forget(const QString& messageId)
{
    if (m_entries.remove(messageId))
        m_order.removeOne(messageId);
}

void FreedesktopNotifications::save()
{
    if (m_ledgerPath.isEmpty() || !m_worker)
        return;
    m_worker->submit([path = m_ledgerPath, bytes = encodedLedger(m_entries, m_order)] {
        AppPaths::makePrivateDirectory(QFileInfo(path).absolutePath());
        LedgerFiles::write(path, bytes);
    });
}

} // namespace qelt
