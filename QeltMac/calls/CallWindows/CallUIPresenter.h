#pragma once
// The one owner of the call windows: the call window with the call screen of one route
// and its controller, the floating mini panel of a minimised call, the invite sheet, the
// incoming panel's slots, the process-wide return state the return bar and the call menu
// read, and the toasts of the call screen and the call center. The call screen's
// controller and view come from makers the container gives (they belong to the call
// center); the presenter sees the controller through the narrow port below. Main thread.

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallChrome.h"
#include "CallWindows/CallReturnState.h"
#include "Settings/CallReturnStyle.h"

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QSize>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qelt {

class CallPeopleSource;
class CallWindow;
class FloatingPanel;
class IncomingCallAlert;
class LocalSettingsPort;
class ViewTheme;

// The callbacks of one call screen.
struct CallScreenHost {
    std::function<void(const QString&)> showMessage;
    std::function<void()> close;
    std::function<QCoro::Task<bool>()> presentInvite;
    std::function<void(const QString&)> endSystemCall;
    std::function<void(const QString&, const QString&)> openChat;
    std::function<void(const QString&, const QString&)> writeTo;
    std::function<void(const QString&)> showProfile;
    std::shared_ptr<CallPeopleSource> people;
    std::function<void(std::optional<double>)> setNoticeClearance;
    CallUI::Chrome::HintCounter hintCounter;
};

// What the presenter asks of the controller of one call screen.
class CallScreenControllerPort {
public:
    virtual ~CallScreenControllerPort() = default;
    virtual const CallUI::Route& route() const = 0;
    virtual bool stopped() const = 0;
    // Starts it once.
    virtual void start() = 0;
    // Stops it once: its tasks end and the call's screen counts as closed.
    virtual void close() = 0;
    // The window's close button: minimise when the call can go on, else hang up.
    virtual void requestClose() = 0;
    virtual void toggleCamera() = 0;
    virtual void toggleScreenShare() = 0;
    // Hangs up and closes the screen.
    virtual QCoro::Task<void> awaitPendingTask() = 0;
    // The application's own call windows, which screen sharing leaves out.
    virtual void setOwnWindowNumbers(std::function<QList<quintptr>()> provider) = 0;
};

// The incoming panel's model as the presenter closes it.
class IncomingCallPanelModel {
public:
    virtual ~IncomingCallPanelModel() = default;
    virtual void stop() = 0;
    virtual bool isClosed() const = 0;
    // Closes it as a cancelled call closes it.
    virtual void closeAsCancelled() = 0;
};

class CallUIPresenter final : public CallMenuTarget {
    Q_OBJECT
public:
    struct Dependencies {
        ViewTheme* theme = nullptr;
        LocalSettingsPort* localSettings = nullptr;
        std::function<std::optional<QString>()> myId;
        std::function<std::optional<QString>(const QString&)> chatAvatar;
        std::shared_ptr<CallPeopleSource> people;
        std::function<void(const QString&, const QString&)> openChat;
        std::function<void(const QString&, const QString&)> writeTo;
        std::function<void(const QString&)> showProfile;
        // The call screen's controller and view for a route; no view: an empty screen.
        std::function<std::unique_ptr<CallScreenControllerPort>(CallScreenState&, const CallUI::Route&, CallScreenHost)>
            makeController;
        std::function<QWidget*(CallScreenControllerPort&)> makeScreen;
        // The invite sheet over the call window; it calls `finish` once with whether anybody was invited.
        std::function<QWidget*(QWidget* parent, std::function<void(bool)> finish)> makeInviteSheet;
        UserDefaults* defaults = nullptr;
        // The main window, for toasts while the call window is not up.
        std::function<QWidget*()> mainWindow;
        // The media's signalling thread, for the mini panel's video, asked when it is made.
        std::function<CallVideoViews*()> videoViews = nullptr;
        IncomingCallAlert* alert = nullptr;
        std::function<void(const QString&)> announce;
        // The process's, which the return bar and the call menu follow; none: the presenter's own.
        CallReturnState* returnState = nullptr;
    };

    CallUIPresenter(std::shared_ptr<CallScreenState> call, Dependencies deps, QObject* parent = nullptr);
    ~CallUIPresenter() override;

    static inline const QString windowTitle = QStringLiteral("Звонок");
    static constexpr QSize videoWindowSize{900, 640};
    static constexpr QSize audioWindowSize{480, 720};
    static constexpr QSize minimumWindowSize{400, 560};
    // Where the call window's frame is kept between launches, for video and voice calls.
    static inline const QString videoFrameKey = QStringLiteral("QeltCallVideoFrame");
    static inline const QString frameKey = QStringLiteral("QeltCallFrame");

    void present(const CallUI::Route& route);
    void raise();
    void refresh();
    void hideCallWindow();
    void dropController();
    void closeCallWindow();
    void closeIncoming();
    void hideIncomingPanel();
    QCoro::Task<bool> presentInvite();
    void finishCallPrompt(bool result);
    void showToast(const QString& message);
    QList<quintptr> ownWindowNumbers() const;
    void endSession();
    // An offered call after a sign-out: the windows of the new session may show again.
    void resumeSession() { m_sessionAvailable = true; }

    // The call menu's commands.
    void returnToCall() override;
    void toggleMicrophone() override;
    void toggleCamera() override;
    void toggleScreenShare() override;
    void endCall() override;

    // The incoming panel, as the call center shows it.
    void setIncoming(std::unique_ptr<IncomingCallPanelModel> model, QWidget* panel);

    CallWindow* callWindow() const { return m_callWindow; }
    CallScreenControllerPort* controller() const { return m_controller.get(); }
    FloatingPanel* mini() const { return m_mini; }
    bool miniVideo() const { return m_miniVideo; }
    const std::optional<QPoint>& miniOrigin() const { return m_miniOrigin; }
    QWidget* inviteSheet() const { return m_inviteSheet; }
    QWidget* incomingPanel() const { return m_incomingPanel; }
    bool sessionAvailable() const { return m_sessionAvailable; }
    // The mini panel shows the one peer's video when that peer sends it.
    std::optional<QString> miniVideoPeer() const;
    std::optional<QString> miniAvatarURL() const;

    // A stored place of the mini panel, kept on the screen nearest to it.
    static QPoint clampedOrigin(QPoint origin, QSize panel);

private:
    void giveKeysToMainWindow();
    void callChanged();
    CallWindow* makeCallWindow(bool video);
    void saveFrame();
    void showMini();
    bool screenHosted() const;
    CallReturnState& returnState() const;

    const std::shared_ptr<CallScreenState> m_call;
    const Dependencies m_deps;
    // Written when no state was given, which nothing outside follows.
    std::unique_ptr<CallReturnState> m_ownReturnState;
    QPointer<CallWindow> m_callWindow;
    QString m_frameKey;
    std::unique_ptr<CallScreenControllerPort> m_controller;
    std::unique_ptr<IncomingCallPanelModel> m_incoming;
    QPointer<QWidget> m_incomingPanel;
    QPointer<FloatingPanel> m_mini;
    bool m_miniVideo = false;
    bool m_sessionAvailable = true;
    std::optional<QPoint> m_miniOrigin;
    // The height the call screen's controls take at the window's bottom, while it runs.
    std::optional<double> m_toastClearance;
    QPointer<QWidget> m_inviteSheet;
    std::optional<SharedTask> m_inviteWaiter;
    std::shared_ptr<bool> m_inviteResult;
    bool m_hadWaiting = false;
};

} // namespace qelt
