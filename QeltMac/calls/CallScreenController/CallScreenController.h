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

#include "CallMedia/ScreenCastPortal.h"
#include "CallMedia/ScreenShareTarget.h"
#include "CallScreen/CallScreenModel.h"

#include "CallHistory/CallPeopleBook.h"
#include "CallPorts/CallClock.h"
#include "CallScreen/CallChrome.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qelt {

class CallDeviceChoices;
class CallScreenControls;
class MacContacts;
class SerialQueue;

class CallScreenController final : public QObject, public CallScreenControllerPort {
    Q_OBJECT
public:
    // What the camera button says when the computer has no camera to give.
    static inline const QString noCameraText = QStringLiteral("Камера не найдена — подключите камеру к компьютеру");
    // What the screen says when the call starts on a computer without any microphone.
    static inline const QString noMicrophoneText =
        QStringLiteral("Микрофон не найден — собеседник вас не слышит. Подключите микрофон к компьютеру");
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

    // What the call screen's views show and ask: the device menu, the share's sources
    // and sheets, the link diagram. Each flag announces its change.
    static inline const QString shareOnHoldText = QStringLiteral("Разговор на удержании — показ экрана недоступен");
    static inline const QString nothingToShareText =
        QStringLiteral("Нечего показать — откройте нужное окно и попробуйте снова");
    static inline const QString sharingText = QStringLiteral("Собеседники видят ваш экран");
    static inline const QString shareFailedText = QStringLiteral("Не удалось показать экран");
    // The screens and windows that may be shared now; run on a worker.
    using LoadSources = std::function<std::vector<ScreenSource>()>;
    // The system's picker (the desktop portal), for the source list's entry that hands it the choice.
    using PickSystemSource = std::function<QCoro::Task<ScreenCastPick>()>;
    // The views' port over this controller (the stage's too), made on first use and freed
    // with it.
    CallScreenControls& screenControls();
    // The device store the device menu shows; it outlives the controller.
    void setDevices(CallDeviceChoices* devices) { m_devices = devices; }
    CallDeviceChoices* devices() const { return m_devices; }
    void setLoadSources(LoadSources load) { m_loadSources = std::move(load); }
    void setPickSystemSource(PickSystemSource pick) { m_pickSystemSource = std::move(pick); }
    // Gives up the system's picker still waiting; the screen's end does it.
    void setCancelSystemPick(std::function<void()> cancel) { m_cancelSystemPick = std::move(cancel); }
    // Takes a snapshot of the call window, to save or into the call's chat; none takes none.
    void setSnapshot(std::function<void(bool toChat)> snapshot) { m_snapshot = std::move(snapshot); }
    void captureSnapshot(bool toChat);
    void openDevicePicker();
    void chooseSource(const ScreenSource& source);
    void requestScreenAccess();
    void openScreenRecordingSettings();
    bool devicePickerOpen() const { return m_devicePickerOpen; }
    void setDevicePickerOpen(bool open) { setFlag(m_devicePickerOpen, open); }
    bool sourcePickerOpen() const { return m_sourcePickerOpen; }
    void setSourcePickerOpen(bool open) { setFlag(m_sourcePickerOpen, open); }
    bool sharePromptOpen() const { return m_sharePromptOpen; }
    void setSharePromptOpen(bool open) { setFlag(m_sharePromptOpen, open); }
    bool shareDeniedOpen() const { return m_shareDeniedOpen; }
    void setShareDeniedOpen(bool open) { setFlag(m_shareDeniedOpen, open); }
    bool diagramOpen() const { return m_diagramOpen; }
    void setDiagramOpen(bool open) { setFlag(m_diagramOpen, open); }
    void toggleDiagram() { setDiagramOpen(!m_diagramOpen); }
    bool shareStarting() const { return m_shareStarting; }
    const std::vector<ScreenSource>& sources() const { return m_sources; }
    // The one-to-one layout: a direct call (the route's until the call is active) with
    // fewer than two others joined or invited.
    bool isDirectOneToOne() const;
    bool showsLocalVideo() const { return m_call.hasLocalVideo() && !m_call.cameraOff(); }
    // A one-to-one view with the own camera on, or the other person's picture there.
    bool directHasVideo() const;
    // A one-to-one view that was answered or has the other person in it.
    bool directConnected() const;
    // The first participant's picture, else the people book's for the room.
    std::optional<QString> directAvatarURL() const;
    // The participants in the call's order, pictures from the people book, each named
    // ("Участник" for one without a name).
    std::vector<CallUI::Peer> peopleRows() const;
    std::vector<InvitedPeer> invitedRows() const;
    // The call's people completed by the people book, the user first.
    std::vector<CallUI::ScreenModel::Tile> tiles() const;
    // The top banner: the own link's trouble, else for 3 s the note that it is back.
    std::optional<CallUI::ScreenModel::Banner> banner() const;
    bool showRestored() const { return m_showRestored; }
    // Who joined or left, one at a time, for 3 s.
    const std::optional<CallUI::Chrome::PeerNotice>& peerNotice() const { return m_peerNotice; }
    void dismissNotice();
    // The room the notices take at the bottom; the host hears each new height once.
    void setNoticeClearance(double height);
    const std::optional<double>& noticeClearance() const { return m_noticeClearance; }
    // The bar's and the cards' height from the stage; ignored while the screen is ending.
    void reportBottomInset(double inset);

    // The call controls (header and bar) hide 4 s after the last pointer activity while
    // the call allows it, and come back on activity, a click or whatever forbids hiding.
    bool chromeVisible() const { return m_chromeOverride.value_or(m_chromeShown); }
    // The hint that hidden controls come back, raised on the first two hides ever.
    bool hintVisible() const { return m_hintOverride.value_or(m_chromeHint); }
    // Set, they take the place of the controller's own values for the views.
    void setChromeOverride(std::optional<bool> shown);
    void setHintOverride(std::optional<bool> shown);
    bool canAutoHideChrome() const;
    // Pointer activity over the call window.
    void userActivity();
    void showChrome();
    // A click on the picture: hides the controls at once when they may hide.
    void hideChromeNow();
    void updateChrome();
    // Whether a screen reader runs; none: the accessibility system's answer.
    void setScreenReader(std::function<bool()> running) { m_screenReader = std::move(running); }
    // How many cameras are known; none: one.
    void setCameraCount(std::function<int()> count) { m_cameraCount = std::move(count); }
    int cameraCount() const { return m_cameraCount ? m_cameraCount() : 1; }
    bool pipSwapped() const { return m_pipSwapped; }
    void setPipSwapped(bool swapped);
    // A message of the call window (a toast).
    void showMessage(const QString& text);

    Date now() const { return m_now; }
    const std::optional<QString>& focusedId() const { return m_focusedId; }
    const std::optional<QString>& participantId() const { return m_participantId; }
    bool moreOpen() const { return m_moreOpen; }
    bool popped() const { return m_popped; }
    bool ending() const { return m_ending; }
    bool wasActive() const { return m_wasActive; }
    const CallPeopleBook& people() const { return *m_people; }
    // The title the call is shown under: the route's, or the room's after the call moved
    // to another room; a one-to-one call takes the user's own name for the other person.
    QString callTitle() const;

    // The other person of a direct chat, from the chat list; none when the list does
    // not know the chat.
    using DirectPeer = std::function<std::optional<QString>(const QString& chatId)>;
    // The user's own names for people, which titles and rows take; the screen redraws
    // when they change. None: the names the call and the route give.
    void setContacts(MacContacts* contacts, DirectPeer directPeer = {});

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
    void warnWithoutMicrophone();
    static QCoro::Task<void> cameraTask(QPointer<CallScreenController> self, CameraAccess access);
    static QCoro::Task<void> sourcesTask(QPointer<CallScreenController> self);
    static QCoro::Task<void> shareTask(QPointer<CallScreenController> self, ScreenShareTarget target);
    static QCoro::Task<void> systemShareTask(QPointer<CallScreenController> self);
    void setFlag(bool& flag, bool value);
    void loadSources();
    void armHide();
    void hideChromeIfAllowed();
    void updateNetTrouble();
    void updatePresence();
    void finishLeave(const CallUI::Chrome::PeerChange& change);
    void announce(const CallUI::Chrome::PeerChange& change);
    void showNotice(const CallUI::Chrome::PeerChange& change);
    static QCoro::Task<void> announceTask(QPointer<CallScreenController> self, CallUI::Chrome::PeerChange change);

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

    std::unique_ptr<CallScreenControls> m_screenControls;
    CallDeviceChoices* m_devices = nullptr;
    LoadSources m_loadSources = [] { return loadShareableContent(); };
    PickSystemSource m_pickSystemSource = [] { return ScreenCastPortal::shared().pick(); };
    std::function<void()> m_cancelSystemPick = [] { ScreenCastPortal::shared().cancelPick(); };
    // The system's picker is up for this screen.
    bool m_systemPickWaiting = false;
    std::unique_ptr<SerialQueue> m_sourcesWorker;
    std::function<void(bool)> m_snapshot;
    std::vector<ScreenSource> m_sources;
    bool m_devicePickerOpen = false;
    bool m_sourcePickerOpen = false;
    bool m_sharePromptOpen = false;
    bool m_shareDeniedOpen = false;
    bool m_diagramOpen = false;
    bool m_shareStarting = false;
    bool m_loadingSources = false;
    std::optional<double> m_noticeClearance;
    bool m_chromeShown = true;
    bool m_chromeHint = false;
    std::optional<bool> m_chromeOverride;
    std::optional<bool> m_hintOverride;
    bool m_netTrouble = false;
    bool m_showRestored = false;
    std::shared_ptr<CallTimer> m_restoredHideTask;
    std::optional<CallUI::Chrome::PeerNotice> m_peerNotice;
    std::shared_ptr<CallTimer> m_noticeHide;
    qint64 m_noticeSeq = 0;
    CallUI::Chrome::PeerPresence m_presence;
    std::map<QString, std::shared_ptr<CallTimer>> m_pendingLeaves;
    QSet<QString> m_quietlyGone;
    std::shared_ptr<CallTimer> m_hideTask;
    Date m_lastArm;
    std::function<bool()> m_screenReader;
    std::function<int()> m_cameraCount;
    bool m_pipSwapped = false;
    QPointer<MacContacts> m_contacts;
    DirectPeer m_directPeer;
    QMetaObject::Connection m_contactChanges;
};

} // namespace qelt
