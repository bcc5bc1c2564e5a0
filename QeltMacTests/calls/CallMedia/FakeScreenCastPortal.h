/*
 * Lets a test play the desktop's side of a screen cast over a real session bus. A client's call
 * reaches handleMessage, which records it, answers property reads and closes at once, and
 * otherwise looks up how that step is to answer. A normal step gets two messages: a reply with a
 * request path, then a Response signal on that path with the outcome. Opening the PipeWire remote
 * is the exception and hands back a descriptor directly. Set the answers and call start before the
 * client is pointed at the service name.
 */
#pragma once
// The desktop portal's ScreenCast interface, our own, on the test's session bus under a name
// of the test's own: each step answers as it is told (grant, cancel, refuse, stay silent,
// fail), it records the calls and the sessions closed, and it can close a session itself
// as a desktop does when the user stops the cast.

#include <QtCore/QAtomicInt>
#include <QtCore/QCoreApplication>
#include <QtCore/QMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusUnixFileDescriptor>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace qelt::test {

// Travels as a D-Bus structure of two integers, so the stream operators must write and read the
// fields in the same order.
struct FakeCastSize {
    int width = 0;
    int height = 0;
};
// Travels as a node id followed by a property map, the shape of one entry in Start's "streams"
// list.
struct FakeCastStream {
    uint node = 0;
    QVariantMap properties;
};

inline QDBusArgument& operator<<(QDBusArgument& out, const FakeCastSize& size)
{
    out.beginStructure();
    out << size.width << size.height;
    out.endStructure();
    return out;
}
inline const QDBusArgument& operator>>(const QDBusArgument& in, FakeCastSize& size)
{
    in.beginStructure();
    in >> size.width >> size.height;
    in.endStructure();
    return in;
}
inline QDBusArgument& operator<<(QDBusArgument& out, const FakeCastStream& stream)
{
    out.beginStructure();
    out << stream.node << stream.properties;
    out.endStructure();
    return out;
}
inline const QDBusArgument& operator>>(const QDBusArgument& in, FakeCastStream& stream)
{
    in.beginStructure();
    in >> stream.node >> stream.properties;
    in.endStructure();
    return in;
}

} // namespace qelt::test

// The macro specialises a Qt template, so it has to stand outside the namespace, and before the
// types are first used in a QVariant.
Q_DECLARE_METATYPE(qelt::test::FakeCastSize)
Q_DECLARE_METATYPE(qelt::test::FakeCastStream)

namespace qelt::test {

class FakeScreenCastPortal final : public QDBusVirtualObject {
public:
    // The first three send a Response with code 0, 1 or 2. silent gives the request path but no
    // Response, errorReply fails the call itself, and noReply leaves the caller waiting for its
    // own timeout.
    enum class Answer { grant, cancel, refuse, silent, errorReply, noReply };
    // How each step answers.
    QMap<QString, Answer> answers;
    // A bit mask in the portal's terms: 1 for monitors plus 2 for windows.
    uint sourceTypes = 3;
    // AvailableCursorModes: hidden 1, embedded 2, metadata 4.
    uint cursorModes = 7;
    uint version = 5;
    // Start's answer carries it when set.
    QString restoreToken;
    uint sourceType = 1;
    uint node = 42;
    int width = 1280;
    int height = 720;
    bool emptyStreams = false;
    // Another connection answers Start first, granting a node of its own, then sends
    // impostorInterface's "Sent".
    bool impostorAnswersStart = false;
    static inline const QString impostorInterface = QStringLiteral("ru.soluvan.qelt.test.Impostor");
    // The PipeWire remote to hand out (the fake keeps nothing of it); a pipe without one.
    std::function<int()> openRemote;

    QStringList calls;
    QStringList closedSessions;
    // The requests closed by their caller (a picker given up).
    QStringList closedRequests;
    QString lastSession;

    FakeScreenCastPortal()
    {
        // QtDBus can only marshal these types inside a variant once they are registered, so this
        // comes before any answer is sent.
        qDBusRegisterMetaType<FakeCastSize>();
        qDBusRegisterMetaType<FakeCastStream>();
        qDBusRegisterMetaType<QList<FakeCastStream>>();
        // The process id and a counter keep names apart between test processes and between fakes
        // in one process: the first fake of process 4321 gets "p4321n0". The leading letter
        // matters because an element of a well-known bus name may not begin with a digit.
        static QAtomicInt counter;
        const QString suffix =
            QStringLiteral("p%1n%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddOrdered(1));
        m_service = QStringLiteral("ru.soluvan.qelt.test.ScreenCast.") + suffix;
        m_name = QStringLiteral("fake-screencast-") + suffix;
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name));
        // A second connection has a unique bus name of its own, so a client can tell its signals
        // from the portal's by the sender.
        m_impostor = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name + QStringLiteral("-impostor")));
    }
    ~FakeScreenCastPortal() override
    {
        m_bus->unregisterService(m_service);
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"), QDBusConnection::UnregisterTree);
        m_bus.reset();
        m_impostor.reset();
        // Named connections stay in Qt's own table until they are disconnected by name; dropping
        // the objects above is not enough.
        QDBusConnection::disconnectFromBus(m_name);
        QDBusConnection::disconnectFromBus(m_name + QStringLiteral("-impostor"));
        for (int fd : m_fds)
            ::close(fd);
    }

    bool start()
    {
        // The object is registered before the name, so a client that sees the service appear finds
        // it ready. SubPath also routes calls on the request and session paths below the desktop
        // object here, which the Close calls need.
        return m_bus->isConnected()
               && m_bus->registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                               QDBusConnection::SubPath)
               && m_bus->registerService(m_service);
    }
    const QString& service() const { return m_service; }

    // The desktop ends the cast.
    void closeSession(const QString& path)
    {
        QDBusMessage closed =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
        closed << QVariantMap();
        m_bus->send(closed);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        calls << member;
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(sourceTypes))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("GetAll")) {
            const QVariantMap all{{QStringLiteral("AvailableSourceTypes"), sourceTypes},
                                  {QStringLiteral("AvailableCursorModes"), cursorModes},
                                  {QStringLiteral("version"), version}};
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Request") && member == QLatin1String("Close")) {
            closedRequests << message.path();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
            closedSessions << message.path();
            connection.send(message.createReply());
            return true;
        }
        // A step without an entry is granted. The lookup comes after the property reads and the
        // Close calls, so those are answered whatever the test has configured.
        const Answer answer = answers.value(member, Answer::grant);
        // Returning true tells Qt that the message was handled; false would make Qt send an error
        // reply, and the caller would not be left waiting.
        if (answer == Answer::noReply)
            return true;
        if (answer == Answer::errorReply) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                     QStringLiteral("not for you")));
            return true;
        }
        if (member == QLatin1String("OpenPipeWireRemote") && openRemote) {
            const int remote = openRemote();
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(remote))));
            // QDBusUnixFileDescriptor holds a duplicate, so the descriptor from openRemote is
            // closed here or it would leak.
            if (remote >= 0)
                ::close(remote);
            return true;
        }
        if (member == QLatin1String("OpenPipeWireRemote")) {
            int ends[2] = {-1, -1};
            if (::pipe(ends) != 0)
                return false;
            // Both ends stay open until the destructor. While the write end is open, a client
            // reading its copy of the other end sees no end of file.
            m_fds.push_back(ends[0]);
            m_fds.push_back(ends[1]);
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[0]))));
            return true;
        }
        const QVariantList arguments = message.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(arguments.size() - 1));
        // The portal's rule for request paths: the caller's unique name without its colon and with
        // dots as underscores, so ":1.42" with the token "t1" gives ".../request/1_42/t1". A
        // client can work this out and subscribe before it calls.
        QString sender = message.service();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/')
                                + options.value(QStringLiteral("handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The false answer has the right path and a success code; only its sender and its node,
        // 666, differ from the portal's. It leaves before the real Response, so a client that
        // ignores the sender would take it first.
        if (member == QLatin1String("Start") && impostorAnswersStart) {
            respond(*m_impostor, request, 0, streams(666));
            // After it, in the same order for every receiver: the test's cue.
            m_impostor->send(QDBusMessage::createSignal(request, impostorInterface, QStringLiteral("Sent")));
        }
        // From here on nothing is recorded or sent for a silent step, so lastSession and selected
        // keep their earlier values.
        if (answer == Answer::silent)
            return true;
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            lastSession = QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender + QLatin1Char('/')
                          + options.value(QStringLiteral("session_handle_token")).toString();
            results.insert(QStringLiteral("session_handle"), lastSession);
        }
        if (member == QLatin1String("SelectSources"))
            m_selected = options;
        // Streams are also put in when Start is cancelled or refused, so a client has to go by the
        // code and not by the presence of streams. The restore token comes with a grant only.
        if (member == QLatin1String("Start")) {
            if (!emptyStreams)
                results = streams(node);
            else
                results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<FakeCastStream>()));
            if (!restoreToken.isEmpty() && answer == Answer::grant)
                results.insert(QStringLiteral("restore_token"), restoreToken);
        }
        respond(*m_bus, request, answer == Answer::grant ? 0 : answer == Answer::cancel ? 1 : 2, results);
        return true;
    }

    // What the client asked SelectSources for.
    const QVariantMap& selected() const { return m_selected; }

private:
    QVariantMap streams(uint id) const
    {
        FakeCastStream stream;
        stream.node = id;
        stream.properties.insert(QStringLiteral("size"), QVariant::fromValue(FakeCastSize{width, height}));
        stream.properties.insert(QStringLiteral("source_type"), sourceType);
        return {{QStringLiteral("streams"), QVariant::fromValue(QList<FakeCastStream>{stream})}};
    }
    static void respond(const QDBusConnection& bus, const QString& path, uint code, const QVariantMap& results)
    {
        QDBusMessage response =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        bus.send(response);
    }

    QString m_service;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<QDBusConnection> m_impostor;
    std::vector<int> m_fds;
    QVariantMap m_selected;
};

} // namespace qelt::test
