#pragma once
// The call windows of the desktop over the call window presenter: each call screen is a
// CallScreenController shown by the call screen's frame, header, participant stage and
// control bar, drawing the call's video over the media's signalling thread (placeholders
// without one), its snapshots saved or sent into the call's chat, and the incoming-call panel (the call views' incoming view in a floating panel,
// shown above the other windows without taking the keyboard) is handed to the presenter's
// slots. Main thread only.

#include "CallsDesktop/CallWindowPorts.h"
#include "CallsDesktop/IncomingCallPresenter.h"

#include "CallWindows/CallWindow.h"
#include "CallWindows/CallUIPresenter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace qelt {

class CallCaptureRecipientHost;
class CallCaptureRecipients;
class IncomingCallAlert;
class CallSnapshots;
class CoordinatorCallState;

class AppCallWindows final : public QObject, public CallWindowPresenter {
    Q_OBJECT
public:
    // The media's camera access, log lines and video views, when they are the desktop's media.
    AppCallWindows(CallCoordinator& coordinator, CallPresenterDependencies deps, CallScreenMedia media,
                   std::function<QWidget*()> mainWindow = {});
    ~AppCallWindows() override;

    void open(const CallUI::Route& route) override;
    void showIncoming(const IncomingCallInfo& info) override;
    void closeAll() override;
    void showToast(const QString& text) override;

    IncomingCallPresenter& incoming() const { return *m_incoming; }
    CallUIPresenter& presenter() const { return *m_presenter; }
    CallWindow* callWindow() const { return m_presenter->callWindow(); }

    CallSnapshots& snapshots() const { return *m_snapshots; }

private:
    std::shared_ptr<CoordinatorCallState> m_state;
    // The picture waiting for its chats; before the snapshots that hand it and the host that asks.
    std::unique_ptr<CallCaptureRecipients> m_recipientRequest;
    // Before the presenter: its controllers take their snapshots here.
    std::unique_ptr<CallSnapshots> m_snapshots;
    std::unique_ptr<CallCaptureRecipientHost> m_recipients;
    // Outlives the presenter, which ends it with the panel.
    std::unique_ptr<IncomingCallAlert> m_alert;
    std::unique_ptr<CallUIPresenter> m_presenter;
    std::unique_ptr<IncomingCallPresenter> m_incoming;
};

// The presenter maker the container is given; the main window carries the toasts while
// no call window is up.
MakeCallPresenter appCallWindows(std::function<QWidget*()> mainWindow = {});

} // namespace qelt
