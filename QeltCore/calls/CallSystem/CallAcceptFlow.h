#pragma once
// A call the user accepted or declined outside the call screen (through a system-call
// service), carried to the call engine and the server, on the main thread. The flow
// knows neither the engine nor the socket: everything it does goes through the
// callbacks its owner sets. It ends a conversation still active before joining a new
// one, keeps an accept or a decline that arrives before the owner is ready and hands it
// over later, and remembers the hold state agreed with the system.

#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallAcceptFlow final {
public:
    struct Call {
        Call() = default;
        Call(QString roomId, QString callerName, bool video, QString callKitId)
            : roomId(std::move(roomId)), callerName(std::move(callerName)), video(video), callKitId(std::move(callKitId))
        {
        }

        QString roomId;
        QString callerName;
        bool video = false;
        QString callKitId;

        friend bool operator==(const Call&, const Call&) = default;
    };

    using Accept = std::function<void(const QString& roomId, bool video, const QString& callerName)>;
    using AcceptCall = std::function<QCoro::Task<bool>(const Call& call)>;
    using Decline = std::function<void(const QString& roomId)>;
    using DeclineSession = std::function<void(const QString& roomId, const std::optional<QString>& callId)>;
    using IsCallActive = std::function<bool()>;
    using EndActiveCall = std::function<QCoro::Task<void>()>;
    using Ended = std::function<void(const QString& roomId)>;
    using OpenCallScreen = std::function<void(const QString& roomId, bool video, const QString& callerName)>;
    using Emit = std::function<void(const QString& event, const JSONValue& payload)>;
    using Log = std::function<void(const QString& line)>;
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // How long an accept waits for the previous conversation to end: this many pauses.
    static constexpr std::chrono::milliseconds endPollInterval{50};
    static constexpr int endPollLimit = 40;

    // The sleep is a seam for tests; by default a timer on the main thread.
    CallAcceptFlow(Emit emit, Log log, Sleep sleep = {});
    ~CallAcceptFlow();
    CallAcceptFlow(const CallAcceptFlow&) = delete;
    CallAcceptFlow& operator=(const CallAcceptFlow&) = delete;

    // Setting onAccept or onAcceptCall hands over a kept accept; setting openCallScreen
    // (also to none) tries to open the screen. The others are only stored.
    const Accept& onAccept() const;
    void setOnAccept(Accept callback);
    const AcceptCall& onAcceptCall() const;
    void setOnAcceptCall(AcceptCall callback);
    const Decline& onDecline() const;
    void setOnDecline(Decline callback);
    const DeclineSession& onDeclineSession() const;
    void setOnDeclineSession(DeclineSession callback);
    const IsCallActive& isCallActive() const;
    void setIsCallActive(IsCallActive callback);
    const EndActiveCall& endActiveCall() const;
    void setEndActiveCall(EndActiveCall callback);
    const Ended& onEnded() const;
    void setOnEnded(Ended callback);
    const OpenCallScreen& openCallScreen() const;
    void setOpenCallScreen(OpenCallScreen callback);
    const Emit& emitter() const;
    void setEmit(Emit callback);
    const Log& log() const;
    void setLog(Log callback);

    const std::optional<Call>& pending() const;
    const std::optional<Call>& pendingAccept() const;
    const QList<QString>& pendingDeclines() const;
    const std::optional<QString>& acceptedRoom() const;
    const std::optional<QString>& acceptedCallKitId() const;
    bool lastHold() const;

    // Both return when the join has been handed over (or given up).
    QCoro::Task<void> accepted(Call call);
    QCoro::Task<void> resume(Call call);

    void declined(const QString& room, const std::optional<QString>& callId);
    void flushPendingDecline();
    void timedOut(const QString& room, const std::optional<QString>& callId);
    void callEnded(const QString& room);
    void callKitCallGone(const QString& callKitId);
    void conversationEnded();
    void roomLeft(const QString& room);
    void reset();
    // Whether the engine should follow the system's hold.
    bool holdFromSystem(const QString& callKitId, bool onHold);
    // The system call whose hold state to update, when the engine's changed.
    std::optional<QString> holdFromEngine(bool onHold);
    bool canReconcile() const;
    void tryOpen();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qelt
