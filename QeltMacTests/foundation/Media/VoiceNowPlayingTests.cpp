/*
 * Tests remote playback control at two levels. VoiceNowPlaying069 runs against RecordingPorts,
 * whose log gives the order of writes, installs and removals, and whose kept handlers can still be
 * called after their removal. MprisNowPlaying runs on the session bus with a separate client
 * connection: a call goes over the bus to the installed handler, and the handler's boolean comes
 * back as a plain reply or as an error. Without a session bus this second part is skipped.
 */
#include "Media/MprisNowPlaying.h"
#include "Media/VoiceNowPlaying069.h"

#include "Harness/SignalWait.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusReply>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using Kind = VoiceRemoteAction069::Kind;

namespace {

// Ports that write down what they were asked, in order.
struct RecordingPorts {
    std::vector<QString> log;
    std::vector<VoiceNowPlayingPorts069::Handler> handlers; // every one installed, removed or not
    // Installs less removals: 0 at the end means that as many handlers were removed as installed,
    // and a second removal of the same one would take it too low.
    int live = 0;
    // The lambdas capture this, the nested remover included, so the RecordingPorts must stay in
    // place for as long as anything holds the ports or a remover.
    VoiceNowPlayingPorts069 ports()
    {
        return {[this](const std::optional<VoiceNowPlayingInfo>& info) {
                    // An info without an artist is logged as "write " with nothing behind it,
                    // which keeps it distinct from the "write nil" of a cleared display.
                    log.push_back(info ? QStringLiteral("write ") + info->artist.value_or(QString()) : QStringLiteral("write nil"));
                },
                [this](VoiceNowPlayingPorts069::Handler h) {
                    handlers.push_back(h);
                    ++live;
                    log.push_back(QStringLiteral("install"));
                    return std::function<void()>([this] {
                        --live;
                        log.push_back(QStringLiteral("remove"));
                    });
                }};
    }
};

VoiceNowPlayingInfo infoOf(const QString& who)
{
    VoiceNowPlayingInfo info;
    info.artist = who;
    return info;
}

TEST(VoiceNowPlaying, HandlersBelongToTheMessageThatPlayedWhenTheyWereInstalled)
{
    // Declared outside the inner scope so that the log and the handlers can still be examined once
    // the VoiceNowPlaying069 is destroyed.
    RecordingPorts recorded;
    std::vector<Kind> received;
    {
        VoiceNowPlaying069 now(recorded.ports(), [&](const VoiceRemoteAction069& a) {
            received.push_back(a.kind);
            // Accepts everything, so a false from a handler below means that the command was
            // stopped before it got here.
            return true;
        });
        now.publish("A", infoOf("a1"));
        now.publish("A", infoOf("a2"));
        // The first publish clears what may stand, then installs once; the second only writes.
        EXPECT_EQ(recorded.log, (std::vector<QString>{"write nil", "install", "write a1", "write a2"}));
        ASSERT_EQ(recorded.handlers.size(), 1u);
        EXPECT_TRUE(recorded.handlers[0]({Kind::pause}));

        recorded.log.clear();
        now.publish("B", infoOf("b"));
        // The change of key takes A's handlers down before anything is written for B; after that
        // the sequence is that of a first publish.
        EXPECT_EQ(recorded.log, (std::vector<QString>{"remove", "write nil", "install", "write b"}));
        // A late command of A's handler never reaches the player.
        EXPECT_FALSE(recorded.handlers[0]({Kind::play}));
        EXPECT_TRUE(recorded.handlers[1]({Kind::toggle}));

        // After a clear, A again gets new handlers under a new generation.
        const qint64 before = now.generation();
        now.clear();
        EXPECT_EQ(now.generation(), before + 1);
        EXPECT_FALSE(now.lease());
        EXPECT_FALSE(recorded.handlers[1]({Kind::stop}));
        now.publish("A", infoOf("a"));
        // Index 0 is A's first handler, 1 is B's and 2 is A's second. Publishing the same key
        // again does not revive handler 0, because it belongs to an older generation.
        ASSERT_EQ(recorded.handlers.size(), 3u);
        EXPECT_FALSE(recorded.handlers[0]({Kind::stop}));
        EXPECT_TRUE(recorded.handlers[2]({Kind::seek, 2.5}));
        // The refused play and the two refused stops left no trace: just the three accepted
        // commands arrived, in order.
        EXPECT_EQ(received, (std::vector<Kind>{Kind::pause, Kind::toggle, Kind::seek}));
        // Emptied right before the scope ends, so that what stands in the log afterwards was
        // written by the destructor alone.
        recorded.log.clear();
    }
    // Released: the handlers go, what was shown stays.
    EXPECT_EQ(recorded.log, (std::vector<QString>{"remove"}));
    EXPECT_EQ(recorded.live, 0);
    // The handler outlives the object that made it and must still answer false, so its check
    // cannot depend on that object being alive.
    EXPECT_FALSE(recorded.handlers[2]({Kind::play}));
}

// A call through the bus from a connection of its own, answered while the test waits.
struct BusCall {
    bool done = false;
    bool error = false;
    QString errorName;
};

// The call is asynchronous and the wait runs events, because the object that answers lives in this
// same thread; a blocking call would hold up its own reply.
BusCall call(const QString& service, const QString& method, const QVariantList& args = {})
{
    // A connection name of its own keeps this client apart from sessionBus(). Asking again with
    // the same name gives the same connection, so property() shares it.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("voice-test"));
    QDBusMessage message = QDBusMessage::createMethodCall(service, MprisNowPlaying::objectPath,
                                                          QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    message.setArguments(args);
    QDBusPendingCallWatcher watcher(client.asyncCall(message));
    BusCall out;
    waitUntil(&watcher, &QDBusPendingCallWatcher::finished, [&] { return watcher.isFinished(); });
    out.done = watcher.isFinished();
    out.error = watcher.isError();
    out.errorName = watcher.error().name();
    return out;
}

QVariant property(const QString& service, const QString& name)
{
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("voice-test"));
    QDBusMessage message = QDBusMessage::createMethodCall(service, MprisNowPlaying::objectPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    // Get takes the interface first and the property second.
    message << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
    QDBusPendingCallWatcher watcher(client.asyncCall(message));
    waitUntil(&watcher, &QDBusPendingCallWatcher::finished, [&] { return watcher.isFinished(); });
    QDBusPendingReply<QDBusVariant> reply = watcher;
    // A failed read becomes an empty QVariant, which converts to "" or 0, so the caller's
    // comparison fails with a readable value.
    return reply.isValid() ? reply.value().variant() : QVariant();
}

TEST(MprisNowPlaying, TheDesktopsControlsShowTheMessageAndCommandIt)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    MprisNowPlaying mpris;
    std::vector<VoiceRemoteAction069> received;
    // Captured by reference: setting it to false later makes the installed handler refuse from
    // then on.
    bool answer = true;
    auto uninstall = mpris.install([&](const VoiceRemoteAction069& a) {
        received.push_back(a);
        return answer;
    });
    ASSERT_TRUE(mpris.serviceName().startsWith(MprisNowPlaying::serviceBase));
    const QString service = mpris.serviceName();

    VoiceNowPlayingInfo info;
    info.album = QStringLiteral("VAMO");
    info.artist = QStringLiteral("Сергей");
    // MPRIS counts in microseconds, so 1.5 seconds are expected as a Position of 1,500,000 and the
    // duration of 3.0 as a length of 3,000,000.
    info.elapsedSeconds = 1.5;
    info.rate = 1.5;
    info.defaultRate = 1.5;
    info.durationSeconds = 3.0;
    mpris.write(info);
    EXPECT_EQ(property(service, "PlaybackStatus").toString(), "Playing");
    EXPECT_EQ(property(service, "Rate").toDouble(), 1.5);
    EXPECT_EQ(property(service, "Position").toLongLong(), 1'500'000);
    // The nested map arrives still marshalled as a QDBusArgument and has to be streamed out before
    // its keys can be looked up.
    const QDBusArgument metadataArgument = property(service, "Metadata").value<QDBusArgument>();
    QVariantMap metadata;
    metadataArgument >> metadata;
    EXPECT_EQ(metadata.value("xesam:title").toString(), "Голосовое сообщение");
    EXPECT_EQ(metadata.value("xesam:album").toString(), "VAMO");
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"Сергей"});
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 3'000'000);

    // Paused: the rate is 0 in the info, the status says so.
    info.rate = 0;
    mpris.write(info);
    EXPECT_EQ(property(service, "PlaybackStatus").toString(), "Paused");

    EXPECT_FALSE(call(service, "Pause").error);
    EXPECT_FALSE(call(service, "PlayPause").error);
    const QString track = QStringLiteral("/ru/soluvan/qelt/voice/1");
    // The position is in microseconds and the action in seconds: 2,000,000 reaches the handler as
    // a seek to 2.0.
    EXPECT_FALSE(call(service, "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(2'000'000)}).error);
    // A position for another track, or a refused command, is answered with an error.
    EXPECT_EQ(call(service, "SetPosition", {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/ru/soluvan/qelt/voice/9"))),
                                            qlonglong(1)})
                  .errorName,
              MprisNowPlaying::failedError);
    answer = false;
    EXPECT_EQ(call(service, "Stop").errorName, MprisNowPlaying::failedError);
    // Three accepted commands and the refused Stop. The SetPosition for the other track is not
    // among them, so it was turned down before the handler was asked.
    ASSERT_EQ(received.size(), 3u + 1u);
    EXPECT_EQ(received[0].kind, Kind::pause);
    EXPECT_EQ(received[1].kind, Kind::toggle);
    EXPECT_EQ(received[2], (VoiceRemoteAction069{Kind::seek, 2.0}));
    EXPECT_EQ(received[3].kind, Kind::stop);

    // Unrouted and cleared: commands fail, nothing plays.
    uninstall();
    mpris.write(std::nullopt);
    EXPECT_EQ(call(service, "Play").errorName, MprisNowPlaying::failedError);
    EXPECT_EQ(property(service, "PlaybackStatus").toString(), "Stopped");
    // Still four: with the handler uninstalled, Play got its error without reaching the test's
    // callback.
    EXPECT_EQ(received.size(), 4u);
}

} // namespace
