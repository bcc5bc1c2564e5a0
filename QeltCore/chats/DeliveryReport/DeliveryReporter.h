#pragma once
// Tells the server that chat messages reached this device: every socket message that
// somebody else wrote, and every message push it is told about, is marked delivered.
// A chat the server does not know (404) runs the owner's onMissing (a list reload),
// once per answer and only while the sign-in that sent the mark is still the current
// one. Nothing is retried; the reporter keeps no memory of what it marked.
//
// A socket message's mark waits for the database's work under way (the message's write,
// handed on as its event reached the list) and then for the paint that work's answer asked
// for: "delivered" says the device holds it, and the request's set-up on this thread holds
// up neither.
//
// Main thread. Nothing is marked while nobody is signed in (myId answers none).

#include "SocketRouting/RoutedEvent.h"
#include "Values/JSONValue.h"
#include "Settings/UserDefaults.h"

#include "Api/APIRequestSession.h"
#include "Support/AfterPaint.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class ChatsAPI;
class SocketEventRouter;

class DeliveryReporter final : public QObject {
    Q_OBJECT
public:
    struct Target {
        QString chatId;
        std::optional<QString> messageId;
        friend bool operator==(const Target&, const Target&) = default;
    };

    DeliveryReporter(ChatsAPI& api, SocketEventRouter& events, std::function<void()> onMissing,
                     QObject* parent = nullptr);

    void setMyId(std::function<std::optional<QString>()> myId) { m_myId = std::move(myId); }
    // Ends once the database has done the work handed to it before the call (none: at once).
    void setSettled(std::function<QCoro::Task<void>()> settled) { m_settled = std::move(settled); }
    // Marks the message a push names; returns at once.
    void notePush(const JSONValue& payload);
    // Never fails towards its caller.
    QCoro::Task<void> report(QString chatId, std::optional<QString> messageId);

    // A new socket message of somebody else, from the router's decoded message; one that
    // did not decode is read leniently from its payload (data).
    static std::optional<Target> fromRouted(const MessageEvent& event, const JSONValue& data,
                                            const std::optional<QString>& myId);
    // The lenient read of a socket message of somebody else: both ids present.
    static std::optional<Target> fromSocket(const JSONValue& data, const std::optional<QString>& myId);
    // A message push: the chat, and the message when it names one.
    static std::optional<Target> fromPush(const JSONValue& payload);

private:
    // The socket messages' receipts not sent yet, in their order, under their sign-ins.
    struct Waiting {
        APIRequestSession session;
        Target target;
    };
    QCoro::Task<void> sendOnceStored();
    void sendWaiting();

    std::vector<Waiting> m_waiting;
    AfterPaint m_afterPaint;
    std::function<QCoro::Task<void>()> m_settled;
    ChatsAPI& m_api;
    std::function<void()> m_onMissing;
    std::function<std::optional<QString>()> m_myId = [] { return std::optional<QString>(); };
};

// For a process that handles a push on its own: the receipt a push carries and the
// request that hands it to the server (no authorisation: the receipt names the
// delivery), with the API prefix the application remembers in shared defaults.
namespace PushDeliveryReceipt {

inline const QString apiPrefixKey = QStringLiteral("qelt.push.apiPrefix");
constexpr double timeout = 5;

// A POST of JSON, sent past any cached answer.
struct Request {
    QUrl url;
    QByteArray body;
    double timeout = PushDeliveryReceipt::timeout;
    QByteArray method = QByteArrayLiteral("POST");
    std::vector<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    bool ignoresCache = true;
};

std::optional<QString> receipt(const JSONValue& payload);
std::optional<Request> request(const QString& receipt, const QString& apiPrefix);
// The prefix remembered under `apiPrefixKey` when not empty, else the application's own.
QString apiPrefix(const UserDefaults* defaults);
// Stored for a later apiPrefix(), unless it is there already; nothing without defaults.
void rememberAPIPrefix(const QString& prefix, UserDefaults* defaults);

} // namespace PushDeliveryReceipt

} // namespace qelt
