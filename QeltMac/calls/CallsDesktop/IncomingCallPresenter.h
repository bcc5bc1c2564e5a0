#pragma once
// The incoming-call panel of the call windows: at most one, for a call offered while no
// call runs and no call screen is open; its model rings and ends it, an answer goes to
// the coordinator and opens the call window, and the caller's avatar is filled in from
// the chat or the people directory. The window itself is a port. Main thread only.

#include "CallsDesktop/CallWindowPorts.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

namespace qelt {

// The panel's window and the desktop's alert (attention request and notice) for it.
class IncomingCallPanelPort {
public:
    virtual ~IncomingCallPanelPort() = default;
    // Shows the panel over the model, without taking the keyboard.
    virtual void show(IncomingCallModel& model) = 0;
    virtual void hide() = 0;
    virtual void requestAttention(const IncomingCallInfo& info) = 0;
    virtual void cancelAttention() = 0;
};

class IncomingCallPresenter final : public QObject {
    Q_OBJECT
public:
    struct Links {
        // Opens the call window.
        std::function<void(const CallUI::Route&)> open;
        // A call screen is open.
        std::function<bool()> screenOpen;
    };

    // The coordinator outlives the presenter.
    IncomingCallPresenter(CallCoordinator& coordinator, CallPresenterDependencies deps, Links links,
                          std::unique_ptr<IncomingCallPanelPort> panel, QObject* parent = nullptr);
    ~IncomingCallPresenter() override;

    // Shows the panel for the call, replacing one that is up; nothing while a call runs
    // or a call screen is open.
    void showIncoming(const IncomingCallInfo& info);
    // The panel goes without an answer and without its model's close (a call window opens).
    void dismiss();
    // The sign-out's end: a panel that is up closes as unanswered.
    void closeAll();
    // The answers of the call's desktop notice, for the call the panel rings for; nothing
    // for another or an ended one. Accepting never turns the camera on: a video call is
    // answered without video, as the panel's "Без видео".
    void acceptFromNotice(const IncomingCallInfo& info);
    void declineFromNotice(const IncomingCallInfo& info);

    IncomingCallModel* model() const { return m_incoming.get(); }

private:
    void accepted(const IncomingCallInfo& info);
    void closed();
    // Takes the model off the panel; freed on the event loop's next turn, since its own
    // callback may be running.
    void release();
    void fillAvatar();
    // The model ringing for that call, if any.
    IncomingCallModel* ringingFor(const IncomingCallInfo& info) const;

    CallCoordinator& m_coordinator;
    CallPresenterDependencies m_deps;
    Links m_links;
    std::unique_ptr<IncomingCallPanelPort> m_panel;
    std::unique_ptr<IncomingCallModel> m_incoming;
};

} // namespace qelt
