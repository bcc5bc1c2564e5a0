#pragma once
// The controller of one call window: it starts the screen (joins the route's room, marks
// the screen open), follows the call's changes (errors shown once, the window closed when
// the call ends or moves to another room, the engine's request to pick people served
// once) and turns the user's actions into calls on the call state or its host: the
// camera with its access, hold, hang-up, close or minimise, adding and re-inviting people,
// the waiting call, and the participant and overflow menus. It reaches the call only
// through CallScreenState. Main thread only.

#include "CallWindows/CallUIPresenter.h"
#include "CallWindows/CallWindow.h"

#include "CallHistory/CallPeopleBook.h"
#include "CallPorts/CallClock.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallScreenController final : public QObject, public CallScreenControllerPort {
    Q_OBJECT
public:
    static inline const QString cameraDeniedText =
        QStringLiteral("Нет доступа к камере — разрешите его VAMO в Системных настройках");
    // How long after the overflow menu closed its chosen action runs.
    static constexpr double afterMoreDelay = 0.15;

    // Whether the camera may be used; none: always.
    using CameraAccess = std::function<QCoro::Task<bool>()>;

    // The call state outlives the controller.
    CallScreenController(CallScreenState& call, CallUI::Route route, CallScreenHost host,
                         std::shared_ptr<CallClock> clock = nullptr, CameraAccess cameraAccess = {},
                         QObject* parent = nullptr);
    ~CallScreenController() override;

    // The port.
    const CallUI::Route& route() const override { return m_route; }
    bool stopped() const override { return m_stopped; }
    void start() override;
    void close() override { stop(); }
    void requestClose() override { closeScreen(); }
    void toggleCamera() override;
    // Stops a running share; choosing what to share is the source picker's.
    void toggleScreenShare() override;
    QCoro::Task<void> awaitPendingTask() override;
    void setOwnWindowNumbers(std::function<QList<quintptr>()> provider) override
    {
        m_ownWindowNumbers = std::move(provider);
    }

    void stop();
    void toggleHold();
    QCoro::Task<void> hangUp();
    void closeScreen();
    QCoro::Task<bool> addParticipant();
    void reinvite(const InvitedPeer& person);
    void acceptWaiting();
    void declineWaiting();
    // When the call may go on without its window, closes the window and answers true.
    bool leaveScreenIfPossible();
    void openChat();
    void writeTo(const QString& userId, const QString& name);
    void showProfile(const QString& userId);
    void focusParticipant(const QString& userId);
    void setFocus(std::optional<QString> id);
    void clearFocus() { setFocus(std::nullopt); }
    void setParticipantId(std::optional<QString> id);
    void closeParticipant(std::function<void()> then);
    // The view's participant menu finished closing.
    void participantMenuDismissed();
    void setMoreOpen(bool open);
    void closeMore(std::function<void()> then);

    Date now() const { return m_now; }
    const std::optional<QString>& focusedId() const { return m_focusedId; }
    const std::optional<QString>& participantId() const { return m_participantId; }
    bool moreOpen() const { return m_moreOpen; }
    bool popped() const { return m_popped; }
    bool ending() const { return m_ending; }
    bool wasActive() const { return m_wasActive; }
    const CallPeopleBook& people() const { return *m_people; }
    // The title the call is shown under: the room's, else the route's.
    QString callTitle() const;

Q_SIGNALS:
    void changed();

private:
    void callDidChange();
    void peopleDidChange(const QString& userId);
    void showError(const QString& text);
    void closeWindow();
    void runPickFlow();
    void track();
    static QCoro::Task<void> joinTask(QPointer<CallScreenController> self, SharedTask joining);
    static QCoro::Task<void> cameraTask(QPointer<CallScreenController> self, CameraAccess access);

    CallScreenState& m_call;
    const CallUI::Route m_route;
    const CallScreenHost m_host;
    const std::shared_ptr<CallClock> m_clock;
    const CameraAccess m_cameraAccess;
    std::unique_ptr<CallPeopleBook> m_people;
    std::function<QList<quintptr>()> m_ownWindowNumbers = [] { return QList<quintptr>(); };

    Date m_now;
    std::optional<QString> m_focusedId;
    std::optional<QString> m_participantId;
    bool m_moreOpen = false;
    std::function<void()> m_afterMore;
    std::function<void()> m_afterParticipant;

    bool m_started = false;
    bool m_stopped = false;
    bool m_popped = false;
    bool m_ending = false;
    bool m_wasActive = false;
    bool m_pickShown = false;
    std::optional<QString> m_shownError;
    std::shared_ptr<CallTimer> m_tick;
    std::shared_ptr<CallTimer> m_afterMoreTimer;
    QMetaObject::Connection m_changes;
};

} // namespace qelt
