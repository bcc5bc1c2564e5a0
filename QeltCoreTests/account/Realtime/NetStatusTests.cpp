/*
 * Checks small pieces of the realtime layer without a network: the status texts, the raw names of
 * the network kinds, the reconnect back-off and the presence reporter's filter for repeated
 * states. The first two compare the library's own value lists with tables written here, so the
 * order of those lists is checked as well. The reporter writes into a socket that only records
 * what it is given.
 */
#include "Realtime/NetKind.h"
#include "Presentation/NetStatus.h"
#include "Realtime/PresenceReporter.h"
#include "Realtime/SocketService.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(NetStatusTests, TextsAndCases)
{
    const std::pair<NetStatus, const char*> cases[] = {
        {NetStatus::online, ""},
        {NetStatus::noInternet, "Нет интернета"},
        {NetStatus::connecting, "Переподключение…"},
        {NetStatus::serviceUnavailable, "Сервис VAMO временно недоступен"},
        {NetStatus::vamoUnreachable, "Нет связи с VAMO"},
    };
    // Fatal on purpose: the loop indexes allNetStatuses up to the table's size, so a shorter list
    // would be read past its end.
    ASSERT_EQ(allNetStatuses.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allNetStatuses[i], cases[i].first);
        EXPECT_EQ(text(cases[i].first), QString::fromUtf8(cases[i].second));
    }
}

TEST(NetKindTests, RawValuesAreTheCaseNames)
{
    const char* names[] = {"none", "wifi", "mobile", "vpn", "other"};
    for (std::size_t i = 0; i < allNetKinds.size(); ++i) {
        EXPECT_EQ(rawValue(allNetKinds[i]), QString::fromLatin1(names[i]));
        EXPECT_EQ(netKindFromRawValue(QString::fromLatin1(names[i])), allNetKinds[i]);
    }
    // Matching is case-sensitive, and an unknown or empty name gives no kind rather than a default
    // one.
    EXPECT_EQ(netKindFromRawValue(u"WiFi"), std::nullopt);
    EXPECT_EQ(netKindFromRawValue(u""), std::nullopt);
}

TEST(SocketReconnectDelayTests, DoublesUpToTheMaximumWithinTheJitter)
{
    using std::chrono::milliseconds;
    const milliseconds min(1000), max(5000);
    for (double r : {0.0, 0.25, 0.5, 0.999}) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const milliseconds d = socketReconnectDelay(attempt, min, max, 0.5, r);
            // The expected delay before jitter: attempt 2 gives 4000 ms, attempt 3 would give 8000
            // and is held at 5000.
            const double nominal = std::min(1000.0 * std::pow(2.0, std::min(attempt, 30)), 5000.0);
            // A jitter of 0.5 may halve the delay; the extra millisecond leaves room for rounding.
            EXPECT_GE(d.count(), qint64(nominal * 0.5) - 1) << attempt;
            EXPECT_LE(d, max) << attempt;
        }
    }
    // A random value of 0.5 is the middle of the jitter range and leaves the delay unchanged.
    EXPECT_EQ(socketReconnectDelay(0, min, max, 0.5, 0.5), min);
    EXPECT_EQ(socketReconnectDelay(1, min, max, 0.0, 0.9), milliseconds(2000));
    EXPECT_EQ(socketReconnectDelay(10, min, max, 0.0, 0.9), max);
}

namespace {
struct RecordingPresenceSocket : PresenceSocket {
    std::vector<std::pair<QString, JSONValue>> emitted;
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
    bool isConnected() const override { return false; }
    void emitEvent(const QString& name, const JSONValue& data) override { emitted.emplace_back(name, data); }
};
} // namespace

TEST(PresenceReporterTests, ReportsOnlyChanges)
{
    RecordingPresenceSocket socket;
    PresenceReporter reporter(&socket, false, RoutedEvents());
    reporter.setActive(false);
    EXPECT_TRUE(socket.emitted.empty());
    reporter.setActive(true);
    reporter.setActive(true);
    reporter.setActive(false);
    // Four calls but two changes: the first false equals the starting state, and the second true
    // repeats the one before.
    ASSERT_EQ(socket.emitted.size(), 2u);
    EXPECT_EQ(socket.emitted[0].first, "presence:state");
    EXPECT_EQ(socket.emitted[0].second, JSONValue::object({{"active", true}}));
    EXPECT_EQ(socket.emitted[1].second, JSONValue::object({{"active", false}}));
    EXPECT_FALSE(reporter.isActive());
}
