#pragma once
// The application's end of the hand-over from the share program. The share program
// leaves each shared item as a share job in the share folder and wakes the application
// (the "--share-job" hand-over); the hub then asks the share bridge to import the waiting
// jobs as pending messages and, when any came in, announces the signed-in user's pending
// messages to the outbox and has it send them at once. It also wakes when the
// application becomes active and every 30 s while someone is signed in, starts the
// bridge at sign-in (which keeps the chat list the share program shows up to date) and
// tells it at sign-out. One hub per process, made by the container while it starts;
// without a share folder there is none. Main thread.

#include "Account/AuthSession.h"
#include "Api/AccountLifetime.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace qelt {

class AppServices;

// The share bridge of the share program's side: the share folder's jobs and the chat
// list written for the share program.
class ShareBridgePort {
public:
    virtual ~ShareBridgePort() = default;
    // Keeps the chat list for the share program from now on; nothing when started before.
    virtual void start() = 0;
    // Imports the waiting jobs as pending messages; the number of messages imported.
    virtual QCoro::Task<int> collect() = 0;
    // Drops the chat list written for the share program.
    virtual void signedOut() = 0;
    // The program ends: the chat list still waiting is written before this returns.
    virtual void quitting() {}
};

class ShareHub final : public QObject {
    Q_OBJECT
public:
    static constexpr int wakeIntervalMs = 30'000;

    // What the hub reads and calls of the container, at the moment it needs it.
    struct Links {
        std::function<AuthSession::Status()> status;
        std::function<std::optional<QString>()> userId;
        // The signed-in account's scope; a handle never alive with nobody signed in.
        std::function<AccountLifetime()> account;
        // Every pending message of the database, chat by chat, in the database's order.
        std::function<QCoro::Task<std::vector<ChatMessage>>()> pendingMessages;
        std::function<void(const ChatMessage&)> queuedMessageAvailable;
        // A forced drain of the outbox.
        std::function<QCoro::Task<void>()> drain;
        // Runs `run` once the window's first frame is out (at once without one); none: at once.
        std::function<void(QObject* context, std::function<void()> run)> afterFirstFrame;
    };

    // One at a time: builds the hub over the bridge `makeBridge` gives (none: no share
    // folder, no hub) and installs its wake-ups. The hub ends with `services`; a call while
    // one lives changes nothing.
    static void make(AppServices& services,
                     const std::function<std::unique_ptr<ShareBridgePort>(AppServices&)>& makeBridge);
    // The bridge over this user's share folder ($XDG_DATA_HOME/qelt/Share) and the
    // container's database, sign-in and chat list; none when the folder is a link or
    // another user's.
    static std::unique_ptr<ShareBridgePort> desktopBridge(AppServices& services);
    // The hub, or none before it is made or when there is no share folder.
    static ShareHub* shared();

    // Starts a run when someone is signed in and no import runs; every wake-up calls it.
    void kick();
    // The program ends, the account still there: the share program's chat list is written now.
    void quitting();

    // For tests: the hub over its links, its wake-ups installed as `make` installs them.
    ShareHub(std::unique_ptr<ShareBridgePort> bridge, Links links, QObject* parent = nullptr);
    ~ShareHub() override;
    void installWakeUps(QObject* authSession);
    // The status observation's step: equal statuses in a row count once.
    void statusDelivered(AuthSession::Status status);
    bool hasTimer() const { return m_timer != nullptr; }
    int timersMade() const { return m_timersMade; }
    bool isCollecting() const { return m_collecting; }
    int runs() const { return m_runs; }

Q_SIGNALS:
    // A run has ended, announced and drained or not.
    void runEnded();

private:
    QCoro::Task<void> run(AccountLifetime account);
    void startTimer();
    void stopTimer();

    std::unique_ptr<ShareBridgePort> m_bridge;
    Links m_links;
    std::optional<AuthSession::Status> m_lastStatus;
    QTimer* m_timer = nullptr;
    bool m_collecting = false;
    int m_timersMade = 0;
    int m_runs = 0;
};

} // namespace qelt
