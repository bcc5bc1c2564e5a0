#pragma once
// One end of the screen-broadcast channel: a Unix-domain stream socket in the file
// system (the session's folder is AppPaths::runtimeDirectory()). The listening end
// makes the socket file, accepts one peer and demands a hello with the session token
// before it passes anything on; the connecting end connects to an existing file.
// All input and output is non-blocking, driven by a 20 ms tick on the end's own
// thread, which is also where every event is delivered.

#include "ScreenBroadcast/BroadcastWire.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace qelt {

class BroadcastSocket final {
public:
    class Failure final : public Error {
    public:
        enum class Kind { socket, pathTooLong, unavailable };
        Failure(Kind kind, int error = 0) : m_kind(kind), m_error(error) {}
        Kind kind() const { return m_kind; }
        int errorNumber() const { return m_error; } // of the failing system call, for socket
        QString description() const override;
        friend bool operator==(const Failure& a, const Failure& b) { return a.m_kind == b.m_kind && a.m_error == b.m_error; }

    private:
        Kind m_kind;
        int m_error;
    };

    struct Closed {}; // the connection ended for a reason other than close(); sent once
    using Event = std::variant<BroadcastWire::Message, Closed>;
    using Receive = std::function<void(const Event& event)>;

    // Bytes of the path with its terminating zero that the address takes; both ends
    // keep to the shorter of the platforms' limits.
    static constexpr qsizetype maxPathBytes = 104;
    static constexpr std::chrono::milliseconds tickInterval{20};
    // How long a listening end waits for its hello, and a frame may stay partly
    // written, without progress.
    static constexpr std::chrono::milliseconds defaultStallLimit{5000};

    // Opens the end; throws Failure. `receive` runs on the end's thread.
    BroadcastSocket(const QString& path, const QUuid& token, bool server, Receive receive,
                    std::chrono::milliseconds stallLimit = defaultStallLimit);
    // Closes the descriptors and removes the socket file this end made; no event.
    ~BroadcastSocket();
    BroadcastSocket(const BroadcastSocket&) = delete;
    BroadcastSocket& operator=(const BroadcastSocket&) = delete;

    // These run on the end's thread and wait for it; called from inside `receive`
    // they run at once instead of waiting for themselves.
    bool send(const BroadcastWire::Message& message); // false while closed, unconnected or busy
    bool readyForFrame() const;
    void close(); // no Closed event

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace qelt
