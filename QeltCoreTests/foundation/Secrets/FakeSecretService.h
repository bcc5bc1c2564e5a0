/*
 * Answers Secret Service calls in one handler, handleMessage, which dispatches on object path and
 * member name over a small in-memory state: whether the collection exists, the items and a count
 * of prompts. Handler and timer run on the service's own thread while the test thread reads the
 * counters, so one mutex guards that state. A first write goes through CreateCollection, which
 * hands out a prompt path, then Prompt, which starts a timer, then completePrompt, which settles
 * whether the collection exists and signals the result. CreateItem is accepted only after a prompt
 * that was not dismissed.
 */
#pragma once
// A Secret Service of a desktop whose keyring does not exist yet: no default
// collection, and creating it answers with a prompt that completes (or is dismissed)
// after a while, as when the user types a new keyring password. Enough of the
// protocol for QtKeychain's store and lookup over a plain session. It owns the
// session bus name, on a connection and thread of its own, so a caller that blocks
// does not stop it. Only for a private bus (a child under dbus-run-session).

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <chrono>

namespace qelt::test {

// Travels as the D-Bus structure (oayays). The field order is the wire order, so a change here has
// to be made in both stream operators too.
struct FakeSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

inline QDBusArgument& operator<<(QDBusArgument& out, const FakeSecret& secret)
{
    // Without the structure brackets the four values would go out as separate values rather than
    // one struct, and the signature would no longer match.
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

inline const QDBusArgument& operator>>(const QDBusArgument& in, FakeSecret& secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

} // namespace qelt::test

// Has to stand at global scope because it specialises a Qt template, which is why the namespace is
// closed before it and opened again after.
Q_DECLARE_METATYPE(qelt::test::FakeSecret)

namespace qelt::test {

class FakeSecretService final : public QDBusVirtualObject {
public:
    struct Options {
        // Time from the Prompt call to the Completed signal, not to the reply, which goes out at
        // once.
        std::chrono::milliseconds promptTakes{600};
        // True ends the prompt without a collection, so a later CreateCollection is answered with
        // the prompt again.
        bool dismissed = false;
    };

    explicit FakeSecretService(Options options) : m_options(options)
    {
        // Qt can marshal these types only once they are registered, so this comes before any
        // message. The string map carries item attributes, the path map the GetSecrets reply.
        qDBusRegisterMetaType<FakeSecret>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<QMap<QDBusObjectPath, FakeSecret>>();
        m_thread.setObjectName(QStringLiteral("fake.secrets"));
        // Qt delivers calls on a virtual object in the thread the object lives in. The move comes
        // before registration, so no call can land on the constructing thread, which may be
        // blocked in the client.
        moveToThread(&m_thread);
        m_thread.start();
        // A named connection is separate from the shared sessionBus() one. The name is fixed, so
        // one instance must be gone before the next is made.
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-secrets"));
        m_bus.registerVirtualObject(root, this, QDBusConnection::SubPath);
        // The name is claimed last: a client that sees it owned finds the objects already
        // registered.
        m_bus.registerService(QStringLiteral("org.freedesktop.secrets"));
    }
    ~FakeSecretService() override
    {
        // Taken down in reverse: the name, the objects, the connection, then the thread. The wait
        // is needed because destroying a QThread that still runs aborts the process.
        m_bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        m_bus.unregisterObject(root, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-secrets"));
        m_thread.quit();
        m_thread.wait();
    }

    int prompts() const
    {
        QMutexLocker guard(&m_lock);
        return m_prompts;
    }
    int itemCount() const
    {
        QMutexLocker guard(&m_lock);
        return int(m_items.size());
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Held for the whole call and not recursive, so nothing called from here may lock again.
        // completePrompt takes the lock itself and is therefore reached only through the timer.
        QMutexLocker guard(&m_lock);
        const QString path = message.path();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        const auto reply = [&](const QVariantList& out) { return connection.send(message.createReply(out)); };
        const auto refuse = [&](const QString& name) { return connection.send(message.createErrorReply(name, name)); };
        // The real path and the default alias name the same collection, and neither answers as one
        // until it is created.
        const bool isCollection = m_created && (path == collection || path == alias);

        if (path == root && member == u"OpenSession") {
            if (args.value(0).toString() != u"plain")
                return refuse(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
            // Every caller gets this one session path; no later call checks it.
            return reply({QVariant::fromValue(QDBusVariant(QString())),
                          QVariant::fromValue(QDBusObjectPath(root + QStringLiteral("/session/s1")))});
        }
        if (path == root && member == u"ReadAlias")
            return reply({QVariant::fromValue(QDBusObjectPath(m_created ? collection : QStringLiteral("/")))});
        // Of the two paths in the reply one is always "/", meaning none: either the collection
        // exists already or a prompt has to be run first.
        if (path == root && member == u"CreateCollection") {
            if (m_created)
                return reply({QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(QDBusObjectPath("/"))});
            return reply({QVariant::fromValue(QDBusObjectPath("/")), QVariant::fromValue(QDBusObjectPath(prompt))});
        }
        if (path == prompt && member == u"Prompt") {
            ++m_prompts;
            // The lock is released during the delay, so other calls are still answered. With
            // `this` as context the callback runs on the service's thread.
            QTimer::singleShot(m_options.promptTakes, this, [this] { completePrompt(); });
            return reply({});
        }
        // An item matches when it agrees on every wanted attribute; extra attributes of its own do
        // not matter, and an empty request matches all items. The second list is for locked items,
        // which do not occur here.
        if ((path == root || isCollection) && member == u"SearchItems") {
            const auto wanted = qdbus_cast<QMap<QString, QString>>(args.value(0));
            QList<QDBusObjectPath> found;
            for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
                bool matches = true;
                for (auto w = wanted.cbegin(); w != wanted.cend(); ++w)
                    matches = matches && it->attributes.value(w.key()) == w.value();
                if (matches)
                    found.append(QDBusObjectPath(it.key()));
            }
            return reply({QVariant::fromValue(found), QVariant::fromValue(QList<QDBusObjectPath>{})});
        }
        if (path == root && member == u"GetSecrets") {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            QMap<QDBusObjectPath, FakeSecret> secrets;
            for (const QDBusObjectPath& item : paths) {
                // Unknown paths are left out of the reply. The check also keeps operator[] from
                // inserting an empty item.
                if (m_items.contains(item.path()))
                    secrets.insert(item, m_items[item.path()].secret);
            }
            return reply({QVariant::fromValue(secrets)});
        }
        if (path == root && member == u"Unlock")
            return reply({args.value(0), QVariant::fromValue(QDBusObjectPath("/"))});
        if (isCollection && member == u"CreateItem") {
            const auto properties = qdbus_cast<QVariantMap>(args.value(0));
            Item item;
            item.attributes = qdbus_cast<QMap<QString, QString>>(
                properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            item.secret = qdbus_cast<FakeSecret>(args.value(1));
            QString itemPath;
            // Equal attributes mean the same item, so a rewrite keeps its path: the first item
            // gets .../i1, writing it again stays at i1, and one with other attributes gets i2.
            for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
                if (it->attributes == item.attributes)
                    itemPath = it.key();
            }
            if (itemPath.isEmpty())
                itemPath = collection + QStringLiteral("/i%1").arg(++m_itemSerial);
            m_items.insert(itemPath, item);
            return reply({QVariant::fromValue(QDBusObjectPath(itemPath)), QVariant::fromValue(QDBusObjectPath("/"))});
        }
        if (m_items.contains(path) && member == u"Delete") {
            m_items.remove(path);
            return reply({QVariant::fromValue(QDBusObjectPath("/"))});
        }
        if (member == u"Get" || member == u"GetAll") {
            QVariantMap properties;
            if (path == root)
                properties.insert(QStringLiteral("Collections"),
                                  QVariant::fromValue(m_created ? QList<QDBusObjectPath>{QDBusObjectPath(collection)}
                                                                : QList<QDBusObjectPath>{}));
            else if (isCollection)
                properties = {{QStringLiteral("Locked"), false}, {QStringLiteral("Label"), QStringLiteral("Default keyring")}};
            else if (m_items.contains(path))
                properties = {{QStringLiteral("Locked"), false},
                              {QStringLiteral("Attributes"), QVariant::fromValue(m_items[path].attributes)},
                              {QStringLiteral("Label"), QString()}};
            else
                return refuse(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"));
            if (member == u"GetAll")
                return reply({properties});
            // Get carries the interface first and the property name second; the interface is not
            // looked at.
            const QString name = args.value(1).toString();
            if (!properties.contains(name))
                return refuse(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            return reply({QVariant::fromValue(QDBusVariant(properties.value(name)))});
        }
        if (member == u"Close")
            return reply({});
        // Also the answer to CreateItem while the collection does not exist yet.
        return refuse(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"));
    }

    static inline const QString root = QStringLiteral("/org/freedesktop/secrets");
    static inline const QString collection = QStringLiteral("/org/freedesktop/secrets/collection/fresh");
    static inline const QString alias = QStringLiteral("/org/freedesktop/secrets/aliases/default");
    static inline const QString prompt = QStringLiteral("/org/freedesktop/secrets/prompt/p1");

private:
    struct Item {
        QMap<QString, QString> attributes;
        FakeSecret secret;
    };

    void completePrompt()
    {
        QMutexLocker guard(&m_lock);
        // Set before the signal goes out, so a client that reacts to Completed by asking for the
        // alias finds the collection.
        m_created = !m_options.dismissed;
        QDBusMessage completed = QDBusMessage::createSignal(prompt, QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                            QStringLiteral("Completed"));
        completed << m_options.dismissed
                  << QVariant::fromValue(QDBusVariant(m_options.dismissed ? QVariant(QString())
                                                                          : QVariant::fromValue(QDBusObjectPath(collection))));
        m_bus.send(completed);
    }

    Options m_options;
    QThread m_thread;
    // QDBusConnection has no default constructor; this unconnected one is a placeholder until the
    // constructor connects.
    QDBusConnection m_bus{QString()};
    mutable QMutex m_lock;
    bool m_created = false;
    int m_prompts = 0;
    // Only grows, so the path of a deleted item is not given out again.
    int m_itemSerial = 0;
    QMap<QString, Item> m_items;
};

} // namespace qelt::test
