/*
 * Runs one end, server or client, of a Unix stream socket on a thread of its own. Public calls
 * become jobs that Core::sync queues and waits for, and between jobs a timed tick accepts the
 * peer, sends what is left of the outgoing packet, reads and hands decoded messages to the
 * handler. The mutex guards the queue and the stop flag; the connection state needs no lock
 * because only that thread touches it once it runs. One packet is in flight at a time, and an end
 * that has closed never opens again.
 */
#include "ScreenBroadcast/BroadcastSocket.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qelt {

namespace {

Q_LOGGING_CATEGORY(lcBroadcast, "ru.soluvan.qelt.broadcast")

using SteadyClock = std::chrono::steady_clock;

constexpr qsizetype kChunk = 65536;
// Bounds the reading of one tick to 32 * 65536 = 2097152 bytes, so a busy peer cannot keep queued
// jobs waiting without end. What remains stays in the kernel until the next tick.
constexpr int kReadsPerTick = 32;

// Linux has no per-socket SIGPIPE switch: every send passes MSG_NOSIGNAL instead.
void applyOptions(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Room for a whole frame in the kernel, so that the one send of a tick can take it:
// the default buffer would hold a tenth of one. The kernel may grant less.
void widenSendBuffer(int fd)
{
    const int size = int(BroadcastWire::maxPayload + 4 + kChunk);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// These errors leave the connection usable; the send or read is tried again on a later tick.
bool isRetry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

} // namespace

QString BroadcastSocket::Failure::description() const
{
    switch (m_kind) {
    case Kind::socket: return QStringLiteral("broadcast socket: %1").arg(QString::fromLocal8Bit(std::strerror(m_error)));
    case Kind::pathTooLong: return QStringLiteral("broadcast socket: path too long");
    case Kind::unavailable: return QStringLiteral("broadcast socket: unavailable");
    }
    return {};
}

struct BroadcastSocket::Core {
    // The end's thread and its queue of calls.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;

    // Touched only on the end's thread.
    int listener = -1;
    int peer = -1;
    bool ticking = false;
    SteadyClock::time_point nextTick;
    BroadcastWire::Decoder decoder;
    QByteArray outgoing;
    qsizetype offset = 0;
    bool authenticated = false;
    bool closed = false;
    // Renewed when a peer is accepted and whenever bytes are sent or received. The wait for a
    // hello and the wait for a blocked send are both measured from it.
    SteadyClock::time_point lastProgress = SteadyClock::now();
    QByteArray path;
    QUuid token;
    bool server = false;
    Receive receive;
    std::chrono::milliseconds stallLimit{};
    // The socket file this end bound, by identity: only that one is ever removed.
    bool bound = false;
    dev_t boundDevice = 0;
    ino_t boundInode = 0;

    bool onThread() const { return std::this_thread::get_id() == threadId; }

    template<typename F>
    auto sync(F f) -> decltype(f())
    {
        using R = decltype(f());
        if (onThread())
            return f(); // from inside `receive`: waiting for ourselves would never end
        // std::function needs a copyable job and a promise can only be moved, hence the shared
        // pointer.
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> result = promise->get_future();
        {
            // The lock ends before the wait below; held any longer, it would keep run from ever
            // taking the job.
            std::lock_guard guard(mutex);
            jobs.push_back([promise, f]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        f();
                        promise->set_value();
                    } else {
                        promise->set_value(f());
                    }
                } catch (...) {
                    // Carries the exception over to the waiting thread, which is how a Failure
                    // from open reaches the constructor.
                    promise->set_exception(std::current_exception());
                }
            });
        }
        wake.notify_one();
        return result.get();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "qelt-broadcast");
        std::unique_lock lock(mutex);
        for (;;) {
            if (!stopping && jobs.empty()) {
                if (ticking)
                    wake.wait_until(lock, nextTick, [this] { return stopping || !jobs.empty(); });
                else
                    wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            }
            // Checked before the queue, so jobs still waiting when the end stops are not run.
            if (stopping)
                break;
            if (!jobs.empty()) {
                std::function<void()> job = std::move(jobs.front());
                jobs.pop_front();
                // Jobs and ticks run unlocked: a handler called from them may destroy the socket,
                // and the destructor takes this same mutex.
                lock.unlock();
                job();
                lock.lock();
                continue;
            }
            const auto now = SteadyClock::now();
            if (ticking && now >= nextTick) {
                lock.unlock();
                tick();
                lock.lock();
                // Keeps a steady beat but does not make up for missed ticks. With an interval of
                // 10 ms, a tick due at 100 that begins at 150 would give 110, so the next is set
                // to 160.
                nextTick += tickInterval;
                if (nextTick < now)
                    nextTick = now + tickInterval;
            }
        }
        lock.unlock();
        release();
    }

    void open()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw Failure(Failure::Kind::socket, errno);
        applyOptions(fd);
        // The extra byte is for the terminating zero, so the longest accepted path is maxPathBytes
        // - 1 bytes.
        if (path.size() + 1 > maxPathBytes) {
            ::close(fd);
            throw Failure(Failure::Kind::pathTooLong);
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const socklen_t length = socklen_t(sizeof(sa_family_t) + maxPathBytes);
        // Takes the error by value: errno is read before close can change it.
        const auto fail = [fd](int error) {
            ::close(fd);
            throw Failure(Failure::Kind::socket, error);
        };
        if (server) {
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
                fail(errno); // the file in the way is not ours: it stays
            struct stat info {};
            // Records the file's identity straight after bind, so that a failure in the steps
            // below still lets release remove it.
            if (::stat(path.constData(), &info) == 0) {
                bound = true;
                boundDevice = info.st_dev;
                boundInode = info.st_ino;
            }
            // Comes before listen, so no client can connect while the file still has the mode it
            // was created with.
            if (::chmod(path.constData(), 0600) != 0)
                fail(errno);
            if (::listen(fd, 1) != 0)
                fail(errno);
            // From here on the descriptor belongs to Core and closeDescriptors closes it; until
            // then each failure path closes it itself.
            listener = fd;
        } else {
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
                fail(errno);
            peer = fd;
            widenSendBuffer(fd);
        }
        applyOptions(fd);
        ticking = true;
        // The first tick is due at once.
        nextTick = SteadyClock::now();
    }

    void removeOurFile()
    {
        if (!server || !bound)
            return;
        struct stat info {};
        // lstat does not follow a link, and device and inode must both match, so a file that has
        // since taken the same path is left alone.
        if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == boundDevice
            && info.st_ino == boundInode)
            ::unlink(path.constData());
        bound = false;
    }

    void closeDescriptors()
    {
        // The field becomes -1 before the close, so a second call cannot close a number the system
        // has given out again.
        if (peer != -1)
            ::close(std::exchange(peer, -1));
        if (listener != -1)
            ::close(std::exchange(listener, -1));
    }

    void release()
    {
        ticking = false;
        closeDescriptors();
        removeOurFile();
    }

    void deliver(const Event& event)
    {
        if (!receive)
            return;
        // Ticks run outside sync, so an exception passing through here would leave the thread
        // function and end the process.
        try {
            receive(event);
        } catch (...) {
            qCWarning(lcBroadcast) << "a broadcast event handler threw; the event is dropped";
        }
    }

    void shutdown(bool notice)
    {
        if (closed)
            return;
        // Set first, so that a nested or repeated call returns at once. Unsent bytes are dropped,
        // and Closed is delivered last, when the descriptors are gone and the handler sees the
        // final state.
        closed = true;
        ticking = false;
        closeDescriptors();
        outgoing.clear();
        offset = 0;
        decoder.clear();
        removeOurFile();
        if (notice)
            deliver(Closed{});
    }

    bool stalled() const { return SteadyClock::now() - lastProgress > stallLimit; }

    void flush()
    {
        if (peer == -1 || outgoing.isEmpty())
            return;
        // Makes one attempt and remembers how far it got. If the kernel takes 200000 bytes of a
        // 300000-byte packet, offset becomes 200000 and the next tick offers the other 100000. An
        // empty outgoing is what marks the end as ready for another packet.
        const ssize_t n = ::send(peer, outgoing.constData() + offset, size_t(outgoing.size() - offset), MSG_NOSIGNAL);
        if (n > 0) {
            offset += n;
            lastProgress = SteadyClock::now();
            if (offset == outgoing.size()) {
                outgoing.clear();
                offset = 0;
            }
        } else if (n < 0 && !isRetry(errno)) {
            shutdown(true);
        }
    }

    void tick()
    {
        if (closed)
            return;
        // Accepts only while there is no peer, so a server serves a single client in its lifetime;
        // a further one is never accepted.
        if (server && peer == -1) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            applyOptions(fd);
            widenSendBuffer(fd);
            peer = fd;
            // Starts the time allowed for the hello now, leaving out the time spent waiting for a
            // client.
            lastProgress = SteadyClock::now();
            return;
        }
        if (peer == -1)
            return;
        flush();
        // A failed send has already shut the end down, and there is no peer left to read from.
        if (closed)
            return;
        QByteArray buffer(kChunk, Qt::Uninitialized);
        for (int i = 0; i < kReadsPerTick; ++i) {
            const ssize_t n = ::recv(peer, buffer.data(), size_t(kChunk), 0);
            // Zero bytes means that the other side has closed its end of the stream.
            if (n == 0) {
                shutdown(true);
                return;
            }
            if (n < 0) {
                if (isRetry(errno))
                    break;
                shutdown(true);
                return;
            }
            lastProgress = SteadyClock::now();
            std::vector<BroadcastWire::Message> messages;
            try {
                // The view shares the buffer without copying, and the next recv overwrites it, so
                // bytes kept beyond this chunk have to be copies.
                messages = decoder.append(QByteArray::fromRawData(buffer.constData(), n));
            } catch (...) {
                shutdown(true);
                return;
            }
            for (const BroadcastWire::Message& message : messages) {
                // Checked on every message, not just the first; one wrong token ends the
                // connection.
                if (message.token != token) {
                    shutdown(true);
                    return;
                }
                // A server's first message has to be a hello, which is used up here and not
                // delivered. A client has no such step and delivers from the first message on.
                if (server && !authenticated) {
                    if (message.kind != BroadcastWire::Message::Kind::hello) {
                        shutdown(true);
                        return;
                    }
                    authenticated = true;
                    continue;
                }
                deliver(message);
                if (closed)
                    return; // the handler closed the end
            }
        }
        if (server && !authenticated && stalled()) {
            shutdown(true);
            return;
        }
        // Silence alone does not end an authenticated connection; it ends only when bytes are
        // waiting to go out and nothing has moved in either direction for longer than stallLimit.
        if (!outgoing.isEmpty() && stalled())
            shutdown(true);
    }
};

BroadcastSocket::BroadcastSocket(const QString& path, const QUuid& token, bool server, Receive receive,
                                 std::chrono::milliseconds stallLimit)
    : m_core(std::make_shared<Core>())
{
    m_core->path = QFile::encodeName(path);
    m_core->token = token;
    m_core->server = server;
    m_core->receive = std::move(receive);
    m_core->stallLimit = stallLimit;
    {
        std::promise<void> started;
        std::future<void> ready = started.get_future();
        m_core->thread = std::thread([core = m_core, &started] {
            core->threadId = std::this_thread::get_id();
            started.set_value();
            core->run();
        });
        // sync compares against threadId, so the thread must have stored it before the first call.
        ready.wait();
    }
    try {
        Core* core = m_core.get();
        m_core->sync([core] { core->open(); });
    } catch (...) {
        {
            // The destructor does not run for an object whose constructor throws, so the thread
            // has to be stopped and joined here; destroying a joinable std::thread would end the
            // process.
            std::lock_guard guard(m_core->mutex);
            m_core->stopping = true;
        }
        m_core->wake.notify_one();
        m_core->thread.join(); // its release removes a file this end bound
        throw;
    }
}

BroadcastSocket::~BroadcastSocket()
{
    {
        std::lock_guard guard(m_core->mutex);
        m_core->stopping = true;
    }
    m_core->wake.notify_one();
    // A thread cannot join itself. The thread's function holds its own shared pointer to Core, so
    // the state outlives this object until the loop has ended. No Closed event is sent for this
    // way of ending.
    if (m_core->onThread())
        m_core->thread.detach(); // destroyed from its own handler: the loop ends after it
    else
        m_core->thread.join();
}

bool BroadcastSocket::send(const BroadcastWire::Message& message)
{
    Core* core = m_core.get();
    // Capturing the message by reference works because sync does not return before the job is
    // done.
    return core->sync([core, &message] {
        if (core->closed || core->peer == -1 || !core->outgoing.isEmpty())
            return false;
        try {
            core->outgoing = BroadcastWire::packet(message);
        } catch (const Error&) {
            return false;
        }
        core->offset = 0;
        core->flush();
        // True says that the packet was taken, not that the peer has it; later ticks send whatever
        // flush left over.
        return true;
    });
}

bool BroadcastSocket::readyForFrame() const
{
    Core* core = m_core.get();
    // The answer holds only for the moment it is given, as another thread may send in between;
    // send makes the same checks itself.
    return core->sync([core] { return !core->closed && core->peer != -1 && core->outgoing.isEmpty(); });
}

void BroadcastSocket::close()
{
    Core* core = m_core.get();
    // Closing from this side delivers no Closed event. Called from inside the handler it runs
    // directly, and tick stops after that message.
    core->sync([core] { core->shutdown(false); });
}

} // namespace qelt
