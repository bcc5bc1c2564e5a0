#pragma once
// A realtime socket for call tests: it records what is sent and dropped, and delivers
// events to its subscribers at once when a test pushes them, read by the real router.

#include "CallPorts/CallSocketPort.h"
#include "SocketRouting/SocketEventRouter.h"

#include <vector>

namespace qelt::test {

class FakeCallSocket : public CallSocketPort {
public:
    struct Sent {
        QString name;
        JSONValue data;
    };
    bool connected = true;
    std::vector<Sent> sent;
    std::vector<std::pair<QString, QString>> dropped; // name, room (empty: every room)

    bool isConnected() const override { return connected; }
    void subscribeCallEvents(QObject* context, Handler handler) override
    {
        m_router.subscribeCallSignalling(context, std::move(handler));
    }
    // Also called with every send, when set (a fake server listens here).
    std::function<void(const QString&, const JSONValue&)> onSend;

    void send(const QString& name, const JSONValue& data) override
    {
        sent.push_back({name, data});
        if (onSend)
            onSend(name, data);
    }
    void dropBuffered(const QString& name) override { dropped.emplace_back(name, QString()); }
    void dropBuffered(const QString& name, const QString& room) override { dropped.emplace_back(name, room); }

    void push(const QString& name, JSONValue data, std::optional<APIRequestSession> session = std::nullopt)
    {
        // A handler that subscribes meanwhile waits for the next event.
        m_router.route(SocketEvent{name, std::move(data), std::move(session)});
    }
    // An event as the socket hands one over from its frame: its data read from there, and
    // made into a value only when a handler asks (bytes the frame does not take are read as
    // a value at once, as the socket's decoder would).
    void pushFrame(const QString& name, const QByteArray& json, std::optional<APIRequestSession> session = std::nullopt)
    {
        const JSONFrameValue root = m_frame.parse(json);
        m_router.route(SocketEvent{name, root.present() ? JSONFrameData::inFrame(root) : JSONFrameData(JSONValue::fromData(json)),
                                   std::move(session)});
    }
    // An event made beforehand, as the socket hands it over.
    void deliver(const SocketEvent& event) { m_router.route(event); }

    std::vector<Sent> sentNamed(const QString& name) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.name == name)
                out.push_back(s);
        return out;
    }

private:
    // The events come only from push().
    struct NoSource : SocketEventSource {
        QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override
        {
            return {};
        }
    };
    NoSource m_source;
    JSONFrame m_frame;
    SocketEventRouter m_router{m_source};
};

} // namespace qelt::test
