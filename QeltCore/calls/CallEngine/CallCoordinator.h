#pragma once
// The calls of the process: at most a current and a held call, and one waiting
// invitation for a second incoming call. It answers, holds and switches calls, offers and
// expires the waiting call, and leaves everything on a change of account. It owns its
// engines (shared_ptr) and forgets them only by dropping its own references; every engine
// keeps itself alive while one of its methods runs. Main thread only.

#include "CallEngine/CallEngine.h"
#include "CallEngine/CallSessionPorts.h"
#include "CallEngine/CallWaitingInvitation.h"
#include "CallModel/CallMergeRequest.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

#include <memory>
#include <optional>

namespace qelt {

class CallCoordinator final : public QObject, public std::enable_shared_from_this<CallCoordinator> {
    Q_OBJECT

public:
    enum class WaitingTransition { answering, merging, switching };

    // The engines' ports; audio, sound and VoIP are the real ones, which every engine
    // reaches through its own box.
    using Ports = CallEngine::Ports;

    static inline const QString twoCallsText = QStringLiteral("Сначала завершите один из двух разговоров.");
    static inline const QString answerFailedText =
        QStringLiteral("Не удалось ответить. Первый разговор сохранён.");
    // How long an answered call may take to be admitted into its room.
    static constexpr double admissionLimit = 12;
    // How long the requester of a merge waits for the server's verdict.
    static constexpr double mergeLimit = 20;
    static inline const QString mergeUnconfirmedText =
        QStringLiteral("Объединение не подтверждено. Текущий разговор продолжается.");
    static inline const QString mergeIncompleteOfferText =
        QStringLiteral("Сервер прислал неполное предложение объединения. Прежний разговор продолжается.");
    static inline const QString mergeAbandonedText =
        QStringLiteral("Объединение не состоялось. Прежний разговор сохранён.");
    // The text for a failed merge result.
    static QString mergeFailureText(const JSONValue& payload);

    static std::shared_ptr<CallCoordinator> create(Ports ports);
    ~CallCoordinator() override;

    const std::shared_ptr<CallEngine>& current() const { return m_current; }
    const std::shared_ptr<CallEngine>& heldEngine() const { return m_heldEngine; }
    // The held call as the call screens show it.
    struct HeldCall {
        QString roomId;
        QString title;
        bool video = false;
    };
    // Present while the held engine is in a call of a room.
    std::optional<HeldCall> heldCall() const;
    std::optional<WaitingTransition> waitingTransition() const { return m_waitingTransition; }
    const std::optional<QString>& waitingError() const { return m_waitingError; }
    // The invitation the waiting error is about; none for an error of no invitation.
    const std::optional<CallWaitingInvitation::Key>& waitingErrorKey() const { return m_waitingErrorKey; }
    // Hides the waiting error, and any later one of the same user action.
    void dismissWaitingError();
    const std::optional<WaitingCall>& incomingCall() const { return m_incomingCall; }
    // The platform did not show the promoted call itself: the application's window must.
    bool incomingNeedsNativeUI() const { return m_incomingNeedsNativeUI; }
    // When the promoted call stops ringing.
    std::optional<Date> incomingCallExpiresAt() const;
    static inline const QString systemAnswerFailedText =
        QStringLiteral("Не удалось принять системный звонок. Попробуйте ещё раз.");
    static inline const QString systemWaitingAnswerFailedText =
        QStringLiteral("Не удалось принять системный звонок. Первый разговор сохранён.");
    const std::optional<CallWaitingInvitation>& invitation() const { return m_invitation; }
    int mergeProtocolVersion() const { return m_mergeProtocolVersion; }
    // Stores the version the server announced and tells the call screen.
    void setMergeProtocolVersion(int version);
    bool closing() const { return m_closing; }
    const CallSessionPlatform& platform() const { return *m_platform; }
    bool owns(const std::shared_ptr<CallEngine>& engine) const { return m_identities.contains(engine.get()); }
    // The id of the engine's box of platform ports.
    std::optional<QUuid> boxOf(const std::shared_ptr<CallEngine>& engine) const
    {
        const auto it = m_identities.constFind(engine.get());
        return it == m_identities.cend() ? std::nullopt : std::optional<QUuid>(*it);
    }

    // Starts an outgoing call on the current engine when no call runs.
    SharedTask call(const QString& room, bool video, const QString& title);
    // Answers a call: the incoming one when nothing runs, else the waiting one, parking
    // the current call until the answered one is admitted.
    SharedTask answer(const QString& room, bool video, const QString& title, std::optional<WaitingCall> waiting,
                      bool alreadyAccepted);
    SharedTask acceptWaiting();
    void declineWaiting();
    // The waiting call shown as an ordinary incoming one once no call runs.
    // The call joins under `title` when given (a group call is the group's), else the caller's name.
    SharedTask acceptPromotedIncoming(const WaitingCall& call, std::optional<QString> title = std::nullopt);
    void declinePromotedIncoming(const WaitingCall& call);
    void callCancelled(const QString& room, const std::optional<QString>& callId);
    SharedTask switchHeldCall();
    // Asks the server to move the current call's waiting caller into the current call.
    SharedTask mergeWaiting();
    const std::optional<CallMergeRequest>& mergeRequest() const { return m_mergeRequest; }
    // The merge offer this user, the waiting caller, carries out.
    const std::optional<CallMergeRequest>& callerMerge() const { return m_callerMerge; }
    bool callerAwaitingCommit() const { return m_callerAwaitingCommit; }
    void setHold(bool hold);
    void systemHold(const QString& room, bool held);
    // Run with the current call's engine once it is parked for a switch, an answer or a
    // merge, and awaited before the other call goes on.
    std::function<SharedTask(std::shared_ptr<CallEngine>)> prepareForHold;

    SharedTask leave();
    void end(const QString& room);
    SharedTask leaveAll();

Q_SIGNALS:
    void changed();

private:
    explicit CallCoordinator(Ports ports);
    using Weak = std::weak_ptr<CallCoordinator>;

    void publish() { Q_EMIT changed(); }
    std::shared_ptr<CallEngine> spawnEngine();
    void adopt(const std::shared_ptr<CallEngine>& engine);
    void forget(const std::shared_ptr<CallEngine>& engine);
    void engineChanged(const std::shared_ptr<CallEngine>& engine);
    void handleSocketEvent(const SocketEvent& event, const CallEvent& call);
    void cancelTransition();
    // The one pending completion of a transition; resolved at most once, and only for its
    // own generation and attempt when they are given.
    struct Completion {
        SharedTask done;
        std::shared_ptr<bool> ok;
        quint64 generation = 0;
        QUuid attempt;
        std::shared_ptr<CallTimer> timer;
    };
    void finishCompletion(bool ok, std::optional<quint64> generation, std::optional<QUuid> attempt);
    // Opens the one merge completion of this generation, failed at the merge limit; hands back what to await.
    std::pair<SharedTask, std::shared_ptr<bool>> armCompletion(quint64 generation);
    void mergeResultArrived(const JSONValue& data);
    // Sets the waiting error unless a newer action began, the user dismissed this action's
    // errors, or the invitation of the key is over. Does not publish.
    void showWaitingError(const QString& text, const std::optional<CallWaitingInvitation::Key>& key,
                          std::optional<QUuid> attempt);
    QUuid freshAttempt();
    // The waiting caller's side of a merge.
    void mergeOfferArrived(const JSONValue& data);
    void receiveMergeOffer(const CallMergeRequest& offer, const QString& title, bool video);
    void callerMergeResult(const JSONValue& data);
    void mergeCommitArrived(const JSONValue& data);
    static QCoro::Task<void> callerMergeTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> old,
                                             CallMergeRequest offer, QString title, bool video, QUuid attempt);
    // The hold preparation of a parked engine; false when a newer operation took over meanwhile.
    static QCoro::Task<bool> prepareHold(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation);
    // Leaves the engine's call and, while the coordinator is still at the generation, lets
    // the engine go; false once it is not.
    static QCoro::Task<bool> leaveAndForget(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation);
    // The running call set aside for another: its sending parked, then its hold prepared;
    // false when a newer operation took over meanwhile.
    static QCoro::Task<bool> parkForHold(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation);
    // Back to a parked call after a failed answer or merge: false when a newer operation
    // took over meanwhile.
    static QCoro::Task<bool> resumeHeld(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation);
    static QCoro::Task<void> mergeTask(Weak weak, quint64 generation, WaitingCall waiting, CallMergeRequest request,
                                       QUuid attempt);
    void finishTransition();
    void holdEngine(const std::shared_ptr<CallEngine>& engine, bool hold);
    static QCoro::Task<void> holdTask(Weak weak, std::weak_ptr<CallEngine> target, bool hold, quint64 request);
    SharedTask answerCurrentWaiting();

    // The waiting invitation.
    void offerInvitation(const WaitingCall& call, const std::shared_ptr<CallEngine>& from);
    // By value: callers pass the invitation's own strings, which the drop destroys.
    void dropInvitation(QString room, QString callId, bool cancelOnPlatform);
    void promoteInvitation();
    void expireInvitation(const QUuid& token);
    // An answer takes the invitation: it no longer runs out until the claim is given back.
    bool claimAnswer(const CallWaitingInvitation& invitation);
    void releaseAnswerClaim();
    void armInvitationExpiry();
    static QCoro::Task<void> presentTask(Weak weak, quint64 generation, CallWaitingInvitation invitation);
    static QCoro::Task<void> promotedAnswerTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> engine,
                                                CallWaitingInvitation invitation, bool nativeUI, QString title);

    // Takes the call of a room while no call runs.
    static QCoro::Task<void> incomingAnswerTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> engine,
                                                bool alreadyAccepted, QString room, bool video, QString title);
    // Parks the running call and takes the other one beside it; on failure the first call comes back.
    static QCoro::Task<void> answerWaitingTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> old,
                                               std::optional<WaitingCall> waiting, bool alreadyAccepted,
                                               std::optional<CallWaitingInvitation::Key> key, QUuid attempt,
                                               QString room, bool video, QString title);
    // The parked call current again, and the transition over when no newer operation took over.
    static QCoro::Task<void> returnToFirstCall(Weak weak, std::shared_ptr<CallEngine> old, quint64 generation);
    static QCoro::Task<void> switchTask(Weak weak, quint64 generation);
    static QCoro::Task<bool> awaitAdmission(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation);
    static QCoro::Task<void> leaveAllTask(Weak weak, quint64 leaveRun, std::optional<WaitingCall> answering,
                                          SharedTask currentLeave, std::optional<SharedTask> heldLeave,
                                          std::shared_ptr<CallEngine> held);

    const Ports m_ports;
    std::shared_ptr<CallSessionPlatform> m_platform;
    std::shared_ptr<CallEngine> m_current;
    std::shared_ptr<CallEngine> m_heldEngine;
    std::optional<WaitingTransition> m_waitingTransition;
    std::optional<QString> m_waitingError;
    std::optional<WaitingCall> m_incomingCall;
    std::optional<CallWaitingInvitation::Key> m_pendingIncoming;
    std::optional<CallWaitingInvitation> m_invitation;
    std::shared_ptr<CallTimer> m_invitationTimer;
    RetiredWaitingCalls m_retired;
    std::optional<CallWaitingInvitation::Key> m_selectedInvitation;
    QHash<const CallEngine*, std::shared_ptr<QObject>> m_observations;
    QHash<const CallEngine*, QUuid> m_identities;
    quint64 m_generation = 0;
    bool m_closing = false;
    // Counts leaveAll runs: a teardown ends `closing` unless a newer leaveAll began.
    quint64 m_leaveAllRun = 0;
    // Hold requests in order; the park or resume of the newest one.
    quint64 m_holdRequestGeneration = 0;
    SharedTask m_holdTask = SharedTask::finished();
    std::optional<WaitingCall> m_pendingAnswer;
    int m_mergeProtocolVersion = 0;
    std::optional<Completion> m_completion;
    std::optional<CallMergeRequest> m_mergeRequest;
    QUuid m_mergeAttempt;
    std::optional<CallMergeRequest> m_callerMerge;
    std::optional<quint64> m_callerMergeGeneration;
    bool m_callerAwaitingCommit = false;
    bool m_callerMergeAborted = false;
    std::optional<CallWaitingInvitation::Key> m_waitingErrorKey;
    std::optional<QUuid> m_answerClaimToken;
    bool m_incomingNeedsNativeUI = false;
    QUuid m_waitingActionAttempt = QUuid::createUuid();
    std::optional<QUuid> m_dismissedErrorAttempt;
    QObject m_socketContext;
};

} // namespace qelt
