/*
 * Runs BroadcastSocket over real Unix sockets in a temporary directory, against raw sockets,
 * another BroadcastSocket's leftovers and separate peer processes. The listening end must first
 * receive a hello with its own token before it passes messages on; the connecting end passes on
 * whatever carries the token. Events arrive on the socket's own thread, so the tests collect them
 * in a locked record and wait on a condition variable. Besides the message flow, the tests cover
 * the stall limit, one frame in flight at a time, the path length, and who may remove the socket
 * file.
 */
#include "ScreenBroadcast/BroadcastSocket.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qelt {

namespace {

using namespace std::chrono_literals;
using Message = BroadcastWire::Message;

// Both ends of a good connection use kToken; kOther is a valid id that must be turned away.
const QUuid kToken = QUuid::fromString(QStringLiteral("0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b"));
const QUuid kOther = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));

Message hello(const QUuid& token = kToken) { return {Message::Kind::hello, token, std::nullopt}; }
Message video(const QByteArray& jpeg) { return {Message::Kind::video, kToken, jpeg}; }

// What one end reported, for the test thread to wait on.
struct Events {
    // Held while the socket's thread records an event and while waitFor evaluates its predicate.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Message> messages;
    // A count rather than a flag, so that a closing reported twice would show.
    int closed = 0;

    // The handler keeps a pointer to this object, so declare Events before the socket: it is then
    // destroyed after it.
    BroadcastSocket::Receive receiver()
    {
        return [this](const BroadcastSocket::Event& event) {
            std::lock_guard guard(lock);
            if (const auto* m = std::get_if<Message>(&event))
                messages.push_back(*m);
            else
                ++closed;
            changed.notify_all();
        };
    }
    // The predicate runs with the lock held, so it may read the fields but must not lock again.
    // The result is the predicate's last value; false means the time ran out.
    template<typename P>
    bool waitFor(P predicate, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return predicate(); });
    }
};

// A plain client socket for writing exactly the bytes a test wants.
int rawConnect(const QString& path)
{
    // Close-on-exec keeps the descriptor out of started processes, where a copy would hold the
    // connection open after the close here.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The path must be shorter than sun_path; the zeroed address then supplies the ending null.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A failed ASSERT leaves only this helper, not the calling test. MSG_NOSIGNAL turns a write to a
// closed peer into an error instead of SIGPIPE.
void writeAll(int fd, const QByteArray& bytes)
{
    ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
}

// A raw listening socket, for the connecting end's tests.
int rawListen(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Once listen succeeds the kernel completes connections by itself. A test can therefore
    // construct the connecting end first and call accept afterwards on the same thread.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
        return -1;
    return fd;
}

class BroadcastSocketTest : public ::testing::Test {
protected:
    // Short, so that the 104-byte address limit is far.
    QTemporaryDir dir{QStringLiteral("/tmp/qbs-XXXXXX")};
    QString path() const { return dir.path() + QStringLiteral("/vb-test.sock"); }

    // Opens an end and drops it at once. Returns what the constructor threw, or nullopt if it
    // opened.
    std::optional<BroadcastSocket::Failure> openFailure(const QString& at, bool server)
    {
        try {
            BroadcastSocket end(at, kToken, server, {});
        } catch (const BroadcastSocket::Failure& f) {
            return f;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(BroadcastSocketTest, HelloAndVideoInOneWriteAuthenticateAndPassTheVideoOn)
{
    Events events;
    BroadcastSocket server(path(), kToken, true, events.receiver());
    const int fd = rawConnect(path());
    ASSERT_GE(fd, 0);
    // One write may arrive as one read, so the bytes after the hello must be kept and parsed as
    // the next packet.
    writeAll(fd, BroadcastWire::packet(hello()) + BroadcastWire::packet(video("jpeg")));
    ASSERT_TRUE(events.waitFor([&] { return !events.messages.empty(); }));
    // The hello itself is used up by the check of the token and not reported.
    EXPECT_EQ(events.messages, std::vector<Message>{video("jpeg")});
    EXPECT_EQ(events.closed, 0);
    ::close(fd);
    EXPECT_TRUE(events.waitFor([&] { return events.closed == 1; })); // the peer hung up
}

TEST_F(BroadcastSocketTest, TheListeningEndDemandsHelloWithItsToken)
{
    // A proper token on the wrong kind of message, a hello with the wrong token, and four zero
    // bytes. The last needs its length spelled out, because a plain literal would end at the first
    // zero.
    const QByteArray firsts[] = {BroadcastWire::packet(video("jpeg")), BroadcastWire::packet(hello(kOther)),
                                 QByteArray("\0\0\0\0", 4)};
    for (const QByteArray& first : firsts) {
        Events events;
        BroadcastSocket server(path(), kToken, true, events.receiver());
        const int fd = rawConnect(path());
        writeAll(fd, first);
        EXPECT_TRUE(events.waitFor([&] { return events.closed == 1; }));
        EXPECT_TRUE(events.messages.empty());
        EXPECT_FALSE(server.send(hello())); // closed for good
        EXPECT_FALSE(server.readyForFrame());
        ::close(fd);
    }
}

TEST_F(BroadcastSocketTest, TheConnectingEndPassesEverythingWithItsTokenAndClosesOnAnother)
{
    const int listener = rawListen(path());
    ASSERT_GE(listener, 0);
    Events events;
    BroadcastSocket client(path(), kToken, false, events.receiver());
    const int fd = ::accept(listener, nullptr, nullptr);
    // The connecting end needs no hello to begin with: the first is passed on as a message, the
    // foreign token closes the end, and the third packet comes too late.
    writeAll(fd, BroadcastWire::packet(hello()) + BroadcastWire::packet(hello(kOther)) + BroadcastWire::packet(hello()));
    ASSERT_TRUE(events.waitFor([&] { return events.closed == 1; }));
    EXPECT_EQ(events.messages, std::vector<Message>{hello()}); // the later hello was dropped
    ::close(fd);
    ::close(listener);
}

TEST_F(BroadcastSocketTest, ASilentPeerIsClosedAfterTheStallLimitButAnIdleOneIsNot)
{
    Events silent;
    BroadcastSocket waiting(path(), kToken, true, silent.receiver(), 200ms);
    // The 300 ms are longer than the 200 ms limit, which must start counting only when a peer
    // connects.
    std::this_thread::sleep_for(300ms); // no peer yet: no limit
    EXPECT_EQ(silent.closed, 0);
    const int fd = rawConnect(path());
    EXPECT_TRUE(silent.waitFor([&] { return silent.closed == 1; }));
    ::close(fd);

    // Authenticated and quiet: nothing to read is no failure.
    Events idle;
    const QString second = dir.path() + QStringLiteral("/vb-idle.sock");
    BroadcastSocket server(second, kToken, true, idle.receiver(), 200ms);
    const int peer = rawConnect(second);
    writeAll(peer, BroadcastWire::packet(hello()));
    // Waiting 500 ms, over twice the limit, must end without a closing; the hello has lifted the
    // limit for a quiet peer.
    EXPECT_FALSE(idle.waitFor([&] { return idle.closed > 0; }, 500ms));
    EXPECT_TRUE(server.readyForFrame());
    ::close(peer);
}

TEST_F(BroadcastSocketTest, OneFrameInFlightAndCloseSendsNoEvent)
{
    const int listener = rawListen(path());
    Events events;
    BroadcastSocket client(path(), kToken, false, events.receiver());
    const int fd = ::accept(listener, nullptr, nullptr);
    // Far more than the kernel holds while nobody reads.
    const Message big = video(QByteArray(1500000, 'p'));
    bool busy = false;
    // Nobody reads the other side yet, so a frame of 1.5 million bytes, 2 million as base64, gets
    // stuck and readyForFrame turns false. The bound only stops the loop if that never happens.
    for (int i = 0; i < 20 && !busy; ++i) {
        if (client.readyForFrame())
            ASSERT_TRUE(client.send(big));
        else
            busy = true;
    }
    ASSERT_TRUE(busy);
    // Even a tiny hello is refused while a frame is in flight.
    EXPECT_FALSE(client.send(hello()));
    // Reading lets the frame in flight finish, and the end takes the next one.
    std::atomic<bool> reading{true};
    // Non-blocking reads let the thread notice that reading has turned false; a blocking recv
    // could keep join waiting.
    std::thread drain([&] {
        QByteArray buffer(65536, Qt::Uninitialized);
        while (reading)
            if (::recv(fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT) <= 0)
                std::this_thread::sleep_for(1ms);
    });
    bool ready = false;
    // Allows about 5 seconds, 1000 rounds of 5 ms, for the stuck frame to drain.
    for (int i = 0; i < 1000 && !ready; ++i) {
        ready = client.readyForFrame();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(ready);
    client.close();
    // A second close must do no harm.
    client.close();
    EXPECT_FALSE(client.send(hello()));
    reading = false;
    drain.join();
    // Gives a wrongly sent closing event time to arrive before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events.closed, 0);
    ::close(fd);
    ::close(listener);
}

TEST_F(BroadcastSocketTest, PathLimit)
{
    QString at = dir.path() + QLatin1Char('/');
    // Pads the path to exactly 103 bytes whatever the directory's name; with the ending null that
    // makes 104. Linux itself has room for a little more, so the next byte is refused by the class
    // and not by the system.
    at += QString(103 - QFile::encodeName(at).size(), QLatin1Char('p'));
    ASSERT_EQ(QFile::encodeName(at).size(), 103);
    EXPECT_EQ(openFailure(at, true), std::nullopt);
    const auto tooLong = openFailure(at + QLatin1Char('q'), true);
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->kind(), BroadcastSocket::Failure::Kind::pathTooLong);
    // Connecting where nothing exists reports the system's own error code.
    const auto missing = openFailure(dir.path() + QStringLiteral("/none.sock"), false);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, BroadcastSocket::Failure(BroadcastSocket::Failure::Kind::socket, ENOENT));
}

// A file already at the path is not this end's: binding fails, and the file stays.
TEST_F(BroadcastSocketTest, AFileInTheWayFailsTheBindAndIsLeftAlone)
{
    {
        // The inner scope closes the file, so its content is on disk before the bind is tried.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
    }
    const auto failure = openFailure(path(), true);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, BroadcastSocket::Failure(BroadcastSocket::Failure::Kind::socket, EADDRINUSE));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "someone else's");
}

TEST_F(BroadcastSocketTest, NoSocketFileIsLeftBehindButAnotherEndsFileIsKept)
{
    {
        BroadcastSocket server(path(), kToken, true, {});
        EXPECT_EQ(QFileInfo(path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(path()));
    {
        Events events;
        BroadcastSocket server(path(), kToken, true, events.receiver());
        const int fd = rawConnect(path());
        writeAll(fd, BroadcastWire::packet(video("x")));
        EXPECT_TRUE(events.waitFor([&] { return events.closed == 1; }));
        // Checked right after the event, so the file has to be removed before the closing is
        // reported and not only in the destructor.
        EXPECT_FALSE(QFileInfo::exists(path())); // gone at the shut-down already
        ::close(fd);
    }
    {
        // The path now names a socket of another end: this end's release leaves it.
        auto first = std::make_unique<BroadcastSocket>(path(), kToken, true, BroadcastSocket::Receive());
        // Removing the name leaves the first socket open but frees the path, so the second end can
        // bind there. Releasing the first must then notice that the file is no longer its own.
        ASSERT_EQ(::unlink(QFile::encodeName(path()).constData()), 0);
        BroadcastSocket second(path(), kToken, true, {});
        first.reset();
        EXPECT_TRUE(QFileInfo::exists(path()));
        // A successful connection shows that the second end can still be reached, not merely that
        // some file exists.
        EXPECT_GE(rawConnect(path()), 0);
    }
}

// The handler runs on the end's thread; calling the end back from it must not wait
// for that thread.
TEST_F(BroadcastSocketTest, TheHandlerMayCallTheEndBack)
{
    const int listener = rawListen(path());
    std::atomic<int> answered{0};
    // Set only after the constructor returns. The handler cannot use it earlier, because the peer
    // writes nothing until after the assignment.
    BroadcastSocket* self = nullptr;
    BroadcastSocket client(path(), kToken, false, [&](const BroadcastSocket::Event& event) {
        if (std::holds_alternative<Message>(event) && self->readyForFrame() && self->send(hello())) {
            ++answered;
            self->close();
        }
    });
    self = &client;
    const int fd = ::accept(listener, nullptr, nullptr);
    // Both packets go out together, so the second may already be read when the handler closes the
    // end; it must be dropped all the same.
    writeAll(fd, BroadcastWire::packet(hello()) + BroadcastWire::packet(hello()));
    for (int i = 0; i < 500 && answered == 0; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(answered.load(), 1); // closed after the first: the second was not passed on
    QByteArray buffer(1024, Qt::Uninitialized);
    // The hello sent just before the close must still reach the peer.
    const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
    EXPECT_EQ(buffer.left(int(n)), BroadcastWire::packet(hello()));
    ::close(fd);
    ::close(listener);
}

// A peer that hangs up while a frame is being written: the write fails with an
// error, not a signal that would end this process.
TEST_F(BroadcastSocketTest, APeerGoneMidWriteClosesTheEndAndNothingElse)
{
    Events events;
    BroadcastSocket server(path(), kToken, true, events.receiver());
    const int fd = rawConnect(path());
    writeAll(fd, BroadcastWire::packet(hello()));
    // The listening end becomes ready only once the hello is accepted, so this waits for the
    // authentication, up to 2 seconds.
    for (int i = 0; i < 400 && !server.readyForFrame(); ++i)
        std::this_thread::sleep_for(5ms);
    ::close(fd);
    // The result of send is ignored: the end may notice the hang-up first while reading or while
    // writing, and refuses frames from then on.
    for (int i = 0; i < 10 && events.closed == 0; ++i)
        server.send(video(QByteArray(1500000, 'p')));
    EXPECT_TRUE(events.waitFor([&] { return events.closed == 1; }));
}

namespace {

// The peer process; ended by its own id at the end of each test.
struct Peer {
    QProcess process;
    Peer(const QStringList& args)
    {
        // The build supplies the path of the peer program through this macro.
        process.setProgram(QStringLiteral(QELT_BROADCAST_PEER));
        process.setArguments(args);
        process.start();
    }
    bool waitReady()
    {
        // There is no event loop here, so waitForReadyRead is what fetches output and notices an
        // exit. Other lines are skipped, and false means the process ended without saying "ready".
        while (process.state() != QProcess::NotRunning) {
            if (process.canReadLine() && process.readLine().trimmed() == "ready")
                return true;
            process.waitForReadyRead(100);
        }
        return false;
    }
    ~Peer()
    {
        // A test may have killed the process already; then there is nothing to do.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

TEST_F(BroadcastSocketTest, AHundredTwoMebibyteFramesCrossToAnotherProcess)
{
    constexpr int kFrames = 100;
    Events events;
    BroadcastSocket server(path(), kToken, true, events.receiver());
    Peer peer({QStringLiteral("send"), path(), kToken.toString(QUuid::WithoutBraces), QString::number(kFrames)});
    // One message more than the frames, for the closing "stopped". Any closing also ends the wait,
    // so a broken connection fails at once instead of after 100 seconds.
    ASSERT_TRUE(events.waitFor([&] { return events.messages.size() == kFrames + 1 || events.closed > 0; }, 100s));
    // Declared last, the guard is released before the peer and the server are destroyed, so the
    // server's thread cannot be stuck on this lock during its shut-down.
    std::lock_guard guard(events.lock);
    ASSERT_EQ(events.messages.size(), size_t(kFrames + 1));
    EXPECT_EQ(events.closed, 0);
    for (int f = 0; f < kFrames; ++f) {
        const Message& m = events.messages[size_t(f)];
        ASSERT_EQ(m.kind, Message::Kind::video);
        ASSERT_EQ(m.jpeg->size(), 1572000);
        // 1572000 bytes become 2096000 as base64, and the rest of the packet adds 77.
        ASSERT_EQ(BroadcastWire::packet(m).size(), 2096077);
        // Each byte depends on its place and its frame: byte 12345 of frame 0 is 86415 & 0xFF =
        // 143. Shifted data or swapped frames therefore show up at the three places checked.
        for (const qsizetype i : {qsizetype(0), qsizetype(12345), m.jpeg->size() - 1})
            ASSERT_EQ(m.jpeg->at(i), char((i * 7 + f) & 0xFF)) << f;
    }
    EXPECT_EQ(events.messages.back().kind, Message::Kind::stopped);
}

TEST_F(BroadcastSocketTest, APeerKilledMidFrameEndsTheConnectionOnly)
{
    {
        Events events;
        BroadcastSocket server(path(), kToken, true, events.receiver());
        Peer peer({QStringLiteral("partial"), path(), kToken.toString(QUuid::WithoutBraces)});
        // The kill must wait for "ready", or it could hit the peer before it has connected.
        ASSERT_TRUE(peer.waitReady());
        peer.process.kill();
        peer.process.waitForFinished(5000);
        EXPECT_TRUE(events.waitFor([&] { return events.closed == 1; }));
        // A frame cut short is not passed on, not even in part.
        EXPECT_TRUE(events.messages.empty());
    }
    {
        // This time the peer dies while this end writes to it.
        Events events;
        BroadcastSocket server(path(), kToken, true, events.receiver());
        Peer peer({QStringLiteral("sink"), path(), kToken.toString(QUuid::WithoutBraces)});
        ASSERT_TRUE(peer.waitReady());
        for (int i = 0; i < 400 && !server.readyForFrame(); ++i)
            std::this_thread::sleep_for(5ms);
        // Has to succeed, so that a frame has been handed over when the peer is killed.
        ASSERT_TRUE(server.send(video(QByteArray(1500000, 'p'))));
        peer.process.kill();
        peer.process.waitForFinished(5000);
        EXPECT_TRUE(events.waitFor([&] { return events.closed == 1; }));
    }
    // And a new end serves the next peer.
    Events events;
    // The ends in the blocks above are gone and their socket files with them, so the same path can
    // be bound again.
    BroadcastSocket server(path(), kToken, true, events.receiver());
    Peer peer({QStringLiteral("send"), path(), kToken.toString(QUuid::WithoutBraces), QStringLiteral("1")});
    // Two messages: the one frame asked for and the final "stopped".
    EXPECT_TRUE(events.waitFor([&] { return events.messages.size() == 2; }, 30s));
}

} // namespace qelt
