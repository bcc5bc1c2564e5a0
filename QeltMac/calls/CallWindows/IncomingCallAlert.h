#pragma once
// A ringing call while the program is in the background: the window system is asked for
// the user's attention (the taskbar entry flashes) and a desktop notice is posted; both go
// when the incoming panel goes. A click on the notice brings the panel forward; its
// buttons answer or decline the call as the panel's do. Main thread only.

#include "CallEngine/IncomingCallGate.h"
#include "CallHistory/CallDisplayNames.h"
#include "Notifications/NotificationCenterPort.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qelt {

// The window system's attention request.
class CallAttentionPort {
public:
    virtual ~CallAttentionPort() = default;
    virtual void request() = 0;
    virtual void cancel() = 0;
};

// The main window's urgency: set until the window is activated or the request cancelled.
class WindowAttention final : public CallAttentionPort {
public:
    explicit WindowAttention(std::function<QWidget*()> window) : m_window(std::move(window)) {}
    void request() override;
    void cancel() override;

private:
    std::function<QWidget*()> m_window;
};

class IncomingCallAlert final : public QObject {
    Q_OBJECT
public:
    struct Ports {
        std::function<bool()> appActive;
        std::shared_ptr<CallAttentionPort> attention;
        // None: no notice is posted.
        QPointer<NotificationCenterPort> notices;
        // The notice was clicked: bring the incoming panel and the program forward.
        std::function<void()> bringForward;
        // The user's own name for a caller; none: the server's name.
        CallDisplayNames::ResolveName names;
        // The notice's "Принять" and "Отклонить", for the call the notice is up for.
        std::function<void(const IncomingCallInfo&)> accept;
        std::function<void(const IncomingCallInfo&)> decline;
    };

    static inline const QString answerHint = QStringLiteral("Нажмите, чтобы ответить");

    explicit IncomingCallAlert(Ports ports, QObject* parent = nullptr);
    ~IncomingCallAlert() override;

    void startIncomingCallAlert(const IncomingCallInfo& call);
    // Safe when nothing is up.
    void stopIncomingCallAlert();

    // "call-" and the call id, or the room id when the call has none.
    static QString noticeId(const IncomingCallInfo& call);
    // Titled with the caller's name as the user knows them, else the server's.
    static DesktopNotice notice(const IncomingCallInfo& call, const CallDisplayNames::ResolveName& names = {});
    bool attentionRequested() const { return m_attention; }
    const std::optional<QString>& currentNotice() const { return m_noticeId; }

private:
    void post(DesktopNotice notice);
    void answered(const QString& id, const QString& action);

    Ports m_ports;
    bool m_attention = false;
    std::optional<QString> m_noticeId;
    std::optional<IncomingCallInfo> m_call;
};

} // namespace qelt
