// The process's own path watcher: NetworkManager's state over the bus (a stand-in on the
// test's session bus), and without it the kernel's default routes.

#include "Realtime/NetWatch.h"
#include "Support/GLibSetup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>
#include <QtNetwork/QNetworkInformation>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <future>

using namespace qelt;

namespace {

bool settle(const std::function<bool()>& done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asked once more, since the last turn may have fulfilled the condition just as the deadline
    // passed.
    return done();
}

// Frames a payload as one netlink message: a 16-byte header, the payload, then zeros up to a
// multiple of 4. The padding lets messages be joined with + and still start where a reader looks
// for the next one.
QByteArray netlinkMessage(quint16 type, QByteArray payload)
{
    nlmsghdr header{};
    // The length counts header and payload but not the padding: a 5-byte payload gives 21 here,
    // while the message takes up 24 bytes.
    header.nlmsg_len = NLMSG_LENGTH(payload.size());
    header.nlmsg_type = type;
    QByteArray message(reinterpret_cast<const char*>(&header), sizeof header);
    message += payload;
    message.resize(NLMSG_ALIGN(message.size()), '\0');
    return message;
}

// Builds a route message from a 12-byte rtmsg and 8 bytes for each attribute, 4 of header and 4 of
// value. Three attributes thus give 12 + 24 = 36 bytes of payload and 52 with the netlink header.
// Each value is the same filler, so the cases differ by which attributes are present, not by what
// these hold.
QByteArray route(unsigned char family, unsigned char destinationLength, unsigned char type,
                 std::initializer_list<unsigned short> attributes)
{
    rtmsg head{};
    head.rtm_family = family;
    head.rtm_dst_len = destinationLength;
    head.rtm_type = type;
    QByteArray payload(reinterpret_cast<const char*>(&head), sizeof head);
    for (unsigned short attributeType : attributes) {
        rtattr attribute{};
        attribute.rta_len = RTA_LENGTH(4);
        attribute.rta_type = attributeType;
        payload += QByteArray(reinterpret_cast<const char*>(&attribute), sizeof attribute);
        payload += QByteArray(4, '\1');
    }
    return netlinkMessage(RTM_NEWROUTE, payload);
}

// The end mark of a dump; its four zero bytes are the status number that netlink sends along, 0
// for no error.
QByteArray done()
{
    return netlinkMessage(NLMSG_DONE, QByteArray(4, '\0'));
}

// What /proc tells of the kernel's default routes that lead somewhere.
bool procHasDefaultRoute()
{
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        // The IPv4 table starts with a line of column titles; the IPv6 table further down has
        // none, so nothing is skipped there.
        v4.readLine();
        while (!v4.atEnd()) {
            const QList<QByteArray> fields = v4.readLine().simplified().split(' ');
            // Destination and mask 0, the route up (flag 1), not rejecting (0x200).
            if (fields.size() > 7 && fields[1] == "00000000" && fields[7] == "00000000") {
                // The flags are written in hex: 0003 has bit 1 set and bit 0x200 clear, so such a
                // route counts, while 0201 does not.
                const uint flags = fields[3].toUInt(nullptr, 16);
                if ((flags & 0x1) && !(flags & 0x200))
                    return true;
            }
        }
    }
    // Reached only when IPv4 gave no default route. A table that can't be opened counts as one
    // without routes.
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        while (!v6.atEnd()) {
            const QList<QByteArray> fields = v6.readLine().simplified().split(' ');
            // The prefix length must be 00 as well as the address being all zeros, since the zero
            // address with a longer prefix is not a default route. The flags are the ninth column,
            // hence the size check.
            if (fields.size() > 8 && fields[0] == QByteArray(32, '0') && fields[1] == "00") {
                const uint flags = fields[8].toUInt(nullptr, 16);
                if ((flags & 0x1) && !(flags & 0x200))
                    return true;
            }
        }
    }
    return false;
}

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");

// The tests run side by side on one session bus: each stand-in waits its turn for the name.
bool ownNetworkManagersName(QDBusConnection bus)
{
    // With QueueService a name that is already owned is no failure: the bus puts this connection
    // in line and hands the name over when the owner lets go. The reply is therefore not looked
    // at; the owner is compared with this connection's unique name instead, for up to 30 seconds.
    bus.interface()->registerService(nmService, QDBusConnectionInterface::QueueService,
                                     QDBusConnectionInterface::DontAllowReplacement);
    return settle([&] { return bus.interface()->serviceOwner(nmService).value() == bus.baseService(); }, 30000);
}

// NetworkManager's manager object as far as the watcher reads it.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(QString PrimaryConnectionType READ primaryConnectionType)
    Q_PROPERTY(uint Metered READ metered)
public:
    uint state() const { return m_state; }
    QString primaryConnectionType() const { return m_type; }
    uint metered() const { return m_metered; }

    // As NetworkManager tells a change: only what changed.
    void change(QDBusConnection bus, const QVariantMap& changed)
    {
        // The members keep their old values: after State 20 has been told, a new read of the
        // properties would still give 70. The watcher must take the values from the signal to
        // pass.
        QDBusMessage signal = QDBusMessage::createSignal(nmPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The signal's arguments in the order D-Bus sets: the interface, the changed values, and
        // the names of properties that changed without a value, here none.
        signal << nmService << changed << QStringList{};
        bus.send(signal);
    }

    // These starting values read as a metered Wi-Fi path, which is what the first read has to
    // give.
    uint m_state = 70;
    QString m_type = QStringLiteral("802-11-wireless");
    uint m_metered = 3;
};

// A NetworkManager that keeps the reads it is asked for and answers them only when told.
class SlowNetworkManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.member() == u"GetAll")
            asked.push_back(message);
        // Returning true claims the message as handled, so QtDBus sends no error reply and the
        // caller is left waiting. This also goes for calls other than GetAll, which get no answer
        // at all.
        return true;
    }
    // Answers the reads kept so far. The list is emptied before the replies go out, so a read is
    // answered at most once; with no reads waiting, nothing is sent.
    void answer(QDBusConnection bus, uint state, const QString& type)
    {
        for (const QDBusMessage& read : std::exchange(asked, {}))
            bus.send(read.createReply(QVariant::fromValue(QVariantMap{
                {QStringLiteral("State"), QVariant::fromValue(state)},
                {QStringLiteral("PrimaryConnectionType"), type},
                {QStringLiteral("Metered"), QVariant::fromValue(2u)}})));
    }

    // The whole message is kept because a reply is made from it. A list that isn't empty also
    // tells a test that the watcher has sent its read.
    std::vector<QDBusMessage> asked;
};

// Routes tell whether a path exists but not over what, so the answer is other or none. It comes
// from the machine's real tables, which lets the tests pass with or without a network.
NetKind kindByRoutes()
{
    return procHasDefaultRoute() ? NetKind::other : NetKind::none;
}

} // namespace

TEST(SystemNetPath, NetworkManagerStatesAndConnectionTypesGiveKinds)
{
    struct Case {
        uint state;
        const char16_t* type;
        std::optional<NetKind> kind;
    };
    // In these cases the type matters only in states 50, 60 and 70; 10, 20 and 30 give none even
    // with a Wi-Fi type. States 0, 40 and 99 give no kind at all, which is not the same as none.
    const Case cases[] = {
        {70, u"802-11-wireless", NetKind::wifi},
        {70, u"802-3-ethernet", NetKind::other},
        {70, u"gsm", NetKind::mobile},
        {60, u"cdma", NetKind::mobile},
        {50, u"vpn", NetKind::other},
        {70, u"", NetKind::other},
        {20, u"802-11-wireless", NetKind::none},
        {30, u"802-3-ethernet", NetKind::none},
        {10, u"802-11-wireless", NetKind::none},
        {40, u"802-11-wireless", std::nullopt},
        {0, u"802-3-ethernet", std::nullopt},
        {99, u"802-3-ethernet", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(netKindFromNetworkManager(c.state, QStringView(c.type)), c.kind)
            << "state " << c.state << ", " << QString::fromUtf16(c.type).toStdString();
    for (uint metered : {0u, 1u, 2u, 3u, 4u})
        EXPECT_EQ(meteredFromNetworkManager(metered), metered == 1 || metered == 3) << metered;
}

TEST(SystemNetPath, ARouteDumpCountsTheDefaultRoutesThatLeadSomewhere)
{
    struct Case {
        const char* what;
        QByteArray route;
        int defaults;
    };
    // A route counts when it is IPv4 or IPv6, has destination length 0, is unicast and names a
    // gateway, a device or several paths. Each case that expects 0 breaks just one of these.
    const Case cases[] = {
        {"IPv4 default through a gateway", route(AF_INET, 0, RTN_UNICAST, {RTA_TABLE, RTA_GATEWAY, RTA_OIF}), 1},
        {"IPv6 default out of a device", route(AF_INET6, 0, RTN_UNICAST, {RTA_OIF}), 1},
        {"default over several paths", route(AF_INET, 0, RTN_UNICAST, {RTA_MULTIPATH}), 1},
        {"a network, not the default", route(AF_INET, 8, RTN_UNICAST, {RTA_DST, RTA_GATEWAY}), 0},
        {"an unreachable default", route(AF_INET6, 0, RTN_UNREACHABLE, {RTA_OIF}), 0},
        {"a default leading nowhere", route(AF_INET, 0, RTN_UNICAST, {RTA_TABLE}), 0},
        {"another family", route(AF_BRIDGE, 0, RTN_UNICAST, {RTA_OIF}), 0},
    };
    for (const Case& c : cases) {
        RouteDump dump;
        // The route and the end mark share one buffer, so the reader must also step correctly from
        // one message to the next.
        readRouteMessages(c.route + done(), dump);
        EXPECT_EQ(dump.defaultRoutes, c.defaults) << c.what;
        EXPECT_TRUE(dump.done) << c.what;
        EXPECT_FALSE(dump.failed) << c.what;
    }

    // A dump comes in several reads; it is over at its end mark, and an error ends it failed.
    RouteDump dump;
    // The same RouteDump takes both reads, so the count must carry over: one default and one /24
    // network give 1, then the IPv6 default makes it 2.
    readRouteMessages(route(AF_INET, 0, RTN_UNICAST, {RTA_GATEWAY}) + route(AF_INET, 24, RTN_UNICAST, {RTA_DST}), dump);
    EXPECT_FALSE(dump.done);
    readRouteMessages(route(AF_INET6, 0, RTN_UNICAST, {RTA_OIF}) + done(), dump);
    EXPECT_TRUE(dump.done);
    EXPECT_EQ(dump.defaultRoutes, 2);
    RouteDump refused;
    // The 0xff filler makes the error number -1. It must not be zero, because netlink uses an
    // error message with 0 as an acknowledgement.
    readRouteMessages(netlinkMessage(NLMSG_ERROR, QByteArray(sizeof(nlmsgerr), '\xff')), refused);
    EXPECT_TRUE(refused.failed);
    // A cut message is left alone.
    RouteDump cut;
    // Ten bytes are fewer than the 16 of a netlink header, so there is not even a full length
    // field's header to go by.
    readRouteMessages(route(AF_INET, 0, RTN_UNICAST, {RTA_GATEWAY}).left(10), cut);
    EXPECT_EQ(cut.defaultRoutes, 0);
}

TEST(SystemNetPath, FollowsNetworkManagersStateAndMeteredness)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("fake-network-manager");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        FakeNetworkManager manager;
        // The object is registered before the name is taken, so whoever sees the name owned also
        // finds something there to read.
        ASSERT_TRUE(bus.registerObject(nmPath, &manager, QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(ownNetworkManagersName(bus));

        NetWatch watch(std::make_unique<SystemNetPathMonitor>(session));
        std::vector<std::optional<NetKind>> told;
        // Declared after the list it guards: it is destroyed first, which cuts the connection
        // before the list that the lambda writes to is gone.
        QObject context;
        QObject::connect(&watch, &NetWatch::kindChanged, &context,
                         [&](std::optional<NetKind> kind) { told.push_back(kind); });
        watch.start();
        ASSERT_TRUE(settle([&] { return watch.kind() == NetKind::wifi; }));
        EXPECT_TRUE(watch.isMetered());

        manager.change(bus, {{QStringLiteral("State"), QVariant::fromValue(20u)}});
        EXPECT_TRUE(settle([&] { return watch.kind() == NetKind::none; })) << "the drop was missed";
        manager.change(bus, {{QStringLiteral("State"), QVariant::fromValue(70u)},
                             {QStringLiteral("PrimaryConnectionType"), QStringLiteral("802-3-ethernet")},
                             {QStringLiteral("Metered"), QVariant::fromValue(4u)}});
        EXPECT_TRUE(settle([&] { return watch.kind() == NetKind::other; })) << "the wired path was missed";
        // Not waited for: the three values came in one signal, so the meteredness must be new by
        // the time the kind is.
        EXPECT_FALSE(watch.isMetered());
        // A change of a property it does not read, or in a state it reads nothing from, tells nothing.
        manager.change(bus, {{QStringLiteral("WirelessEnabled"), true}});
        manager.change(bus, {{QStringLiteral("State"), QVariant::fromValue(40u)}});
        // Nothing can be awaited when nothing should happen, so events simply run for 200 ms to
        // give an unwanted change time to show up.
        QDeadlineTimer quiet(200);
        settle([&] { return quiet.hasExpired(); });
        // Compares the full list, so a repeated kind or a passing unknown would fail as well as a
        // missing one.
        EXPECT_EQ(told, (std::vector<std::optional<NetKind>>{NetKind::wifi, NetKind::none, NetKind::other}));
        // NetworkManager's path never loads Qt's network information.
        EXPECT_EQ(QNetworkInformation::instance(), nullptr);
        bus.unregisterService(nmService);
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST(SystemNetPath, WithoutNetworkManagerTheKernelsDefaultRoutesTellThePath)
{
    // No system bus, as in a container (the session bus may hold another test's stand-in).
    NetWatch watch(std::make_unique<SystemNetPathMonitor>(QDBusConnection(QStringLiteral("no-system-bus"))));
    watch.start();
    // Waits for just some kind, because which one is right depends on the machine's routes.
    ASSERT_TRUE(settle([&] { return watch.kind().has_value(); })) << "the routes never told a path";
    EXPECT_EQ(watch.kind(), kindByRoutes());
    EXPECT_FALSE(watch.isMetered());
    EXPECT_EQ(QNetworkInformation::instance(), nullptr) << "Qt's network information was loaded";
    // And the keychain's wait on GLib's loads is over.
    GLibSetup::waitUntilIdle();
}

TEST(SystemNetPath, ALateNetworkManagerKeepsThePathUnknownAndHoldsNoOtherWatchUp)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("slow-network-manager");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        SlowNetworkManager manager;
        ASSERT_TRUE(bus.registerVirtualObject(nmPath, &manager));
        ASSERT_TRUE(ownNetworkManagersName(bus));

        NetWatch late(std::make_unique<SystemNetPathMonitor>(session));
        late.start();
        // Shows that the read is under way, so the unknown kind checked next comes from a missing
        // answer and not from a watcher that has yet to begin.
        ASSERT_TRUE(settle([&] { return !manager.asked.empty(); })) << "NetworkManager was never read";
        EXPECT_EQ(late.kind(), std::nullopt);
        // The keychain does not wait for NetworkManager's answer: only Qt's own load of GLib holds it.
        auto keychainWait = std::async(std::launch::async, [] { GLibSetup::waitUntilIdle(); });
        // The wait runs on a second thread so that a hang shows as a failed expectation. Should it
        // time out, the future's destructor still waits for that thread at the end of the block.
        EXPECT_EQ(keychainWait.wait_for(std::chrono::seconds(2)), std::future_status::ready)
            << "the keychain waited for NetworkManager";
        // The monitors share one thread: another watch is told its path while the read waits.
        NetWatch other(std::make_unique<SystemNetPathMonitor>(QDBusConnection(QStringLiteral("no-system-bus"))));
        other.start();
        EXPECT_TRUE(settle([&] { return other.kind().has_value(); }, 1500)) << "the waiting read held the thread";
        // Still unknown, so the other watch got its path while this read was pending and not
        // because it had ended.
        EXPECT_EQ(late.kind(), std::nullopt);

        // The routes could give only other or none, so mobile proves that the late answer itself
        // was used.
        manager.answer(bus, 70, QStringLiteral("gsm"));
        EXPECT_TRUE(settle([&] { return late.kind() == NetKind::mobile; })) << "the late answer was missed";
        bus.unregisterService(nmService);
        bus.unregisterObject(nmPath);
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST(SystemNetPath, ANetworkManagerThatNeverAnswersGivesWayToTheKernelsRoutes)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("mute-network-manager");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        SlowNetworkManager manager;
        ASSERT_TRUE(bus.registerVirtualObject(nmPath, &manager));
        ASSERT_TRUE(ownNetworkManagersName(bus));

        NetWatch watch(std::make_unique<SystemNetPathMonitor>(session));
        watch.start();
        ASSERT_TRUE(settle([&] { return !manager.asked.empty(); })) << "NetworkManager was never read";
        EXPECT_EQ(watch.kind(), std::nullopt);
        ASSERT_TRUE(settle([&] { return watch.kind().has_value(); }, 6000)) << "the read never gave up";
        EXPECT_EQ(watch.kind(), kindByRoutes());
        EXPECT_EQ(QNetworkInformation::instance(), nullptr) << "Qt's network information was loaded";
        // An answer after the time-out changes nothing.
        manager.answer(bus, 70, QStringLiteral("802-11-wireless"));
        QDeadlineTimer quiet(300);
        settle([&] { return quiet.hasExpired(); });
        // The late answer says Wi-Fi, which the routes never give, so using it would show here.
        EXPECT_EQ(watch.kind(), kindByRoutes());
        bus.unregisterService(nmService);
        bus.unregisterObject(nmPath);
    }
    QDBusConnection::disconnectFromBus(name);
    GLibSetup::waitUntilIdle();
}

#include "SystemNetPathTests.moc"
