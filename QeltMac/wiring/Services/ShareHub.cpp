#include "Services/ShareHub.h"

#include "AccountScope/AccountScope.h"
#include "Api/APIClient.h"
#include "ChatOutbox/ChatOutbox.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"
#include "Services/AppServices.h"
#include "Services/ServicePorts.h"
#include "Share/ShareBridge.h"
#include "Support/Error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

namespace qelt {

Q_LOGGING_CATEGORY(lcShareHub, "ru.soluvan.qelt.sharehub")

namespace {

struct Slot {
    QPointer<ShareHub> hub;
};

Slot& slot()
{
    static Slot s;
    return s;
}

ShareHub::Links linksOf(AppServices& services)
{
    QPointer<AppServices> container(&services);
    ShareHub::Links links;
    links.status = [container] {
        return container ? container->auth().status() : AuthSession::Status::unknown;
    };
    links.userId = [container]() -> std::optional<QString> {
        if (!container)
            return std::nullopt;
        const std::optional<User> user = container->auth().user();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    };
    links.account = [container] {
        const AccountScope* scope = container ? container->accountScope() : nullptr;
        return scope ? scope->lifetime() : AccountLifetime();
    };
    links.pendingMessages = [container]() -> QCoro::Task<std::vector<ChatMessage>> {
        std::vector<ChatMessage> all;
        ChatStore* store = container ? container->chatStore() : nullptr;
        if (!store)
            co_return all;
        auto reading = store->pendingRows().pendingChatIds();
        const QSet<QString> chats = co_await std::move(reading);
        for (const QString& chatId : chats) {
            // The database goes with the container only, which outlives the hub's runs.
            if (!container || container->chatStore() != store)
                break;
            auto messages = store->pendingRows().pendingMessages(chatId);
            std::vector<ChatMessage> pending = co_await std::move(messages);
            all.insert(all.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
        }
        co_return all;
    };
    links.queuedMessageAvailable = [container](const ChatMessage& message) {
        if (AccountScope* scope = container ? container->accountScope() : nullptr)
            scope->outbox().queuedMessageAvailable(message);
    };
    links.drain = [container]() -> QCoro::Task<void> {
        AccountScope* scope = container ? container->accountScope() : nullptr;
        if (!scope)
            co_return;
        // The outbox goes with its sign-in: a drain that outlives it ends there.
        try {
            auto draining = scope->lifetime().guard(scope->outbox().drain(true));
            co_await std::move(draining);
        } catch (const CancellationError&) {
        }
    };
    links.afterFirstFrame = [container](QObject* context, std::function<void()> run) {
        if (container)
            container->firstFrame().deferring(context, std::move(run))();
    };
    return links;
}

// The core's bridge, fed the container's database, user and chat list.
class DesktopShareBridge final : public ShareBridgePort {
public:
    DesktopShareBridge(const QString& root, AppServices& services)
    {
        QPointer<AppServices> container(&services);
        ShareBridge::Links links;
        links.store = [container]() -> ChatStore* { return container ? container->chatStore() : nullptr; };
        links.me = [container]() -> std::optional<User> {
            if (!container || container->auth().status() != AuthSession::Status::authenticated)
                return std::nullopt;
            return container->auth().user();
        };
        links.watchChats = [container](std::function<void(std::vector<ChatSummary>)> deliver) {
            if (!container)
                return;
            auto follow = [container, deliver] {
                ChatListPort* list = container ? container->chatList() : nullptr;
                if (!list)
                    return;
                const auto deliverAfterFrame =
                    container->firstFrame().deferring(list, [list, deliver] { deliver(list->chats()); });
                QObject::connect(list, &ChatListPort::chatsChanged, list, deliverAfterFrame);
                // A list loaded before the watch began counts as published (a start's, with
                // the kept chats, once the window's first frame is out).
                if (list->appBadgeCount())
                    deliverAfterFrame();
            };
            QObject::connect(container.data(), &AppServices::accountStarted, container.data(), follow);
            follow();
        };
        m_bridge = std::make_unique<ShareBridge>(root, std::move(links));
    }
    void start() override { m_bridge->start(); }
    QCoro::Task<int> collect() override { return m_bridge->collect(); }
    void signedOut() override { m_bridge->signedOut(); }
    void quitting() override { m_bridge->quitting(); }

private:
    std::unique_ptr<ShareBridge> m_bridge;
};

} // namespace

std::unique_ptr<ShareBridgePort> ShareHub::desktopBridge(AppServices& services)
{
    const QString root = ShareJobStore::defaultRoot();
    if (!ShareJobStore::isUsableRoot(root)) {
        qCWarning(lcShareHub) << "the share folder is a link or not this user's; sharing stays off";
        return nullptr;
    }
    return std::make_unique<DesktopShareBridge>(root, services);
}

void ShareHub::make(AppServices& services,
                    const std::function<std::unique_ptr<ShareBridgePort>(AppServices&)>& makeBridge)
{
    Slot& hub = slot();
    if (hub.hub)
        return;
    // No share folder: this process imports no share jobs.
    std::unique_ptr<ShareBridgePort> bridge = makeBridge ? makeBridge(services) : nullptr;
    if (!bridge)
        return;
    // It serves the container it reads and ends with it, its wake-ups too: a container made
    // after that one (a test's next) gets a hub of its own.
    hub.hub = new ShareHub(std::move(bridge), linksOf(services), &services);
    hub.hub->installWakeUps(&services.auth());
}

ShareHub* ShareHub::shared()
{
    return slot().hub;
}

ShareHub::ShareHub(std::unique_ptr<ShareBridgePort> bridge, Links links, QObject* parent)
    : QObject(parent), m_bridge(std::move(bridge)), m_links(std::move(links))
{
}

ShareHub::~ShareHub() = default;

void ShareHub::installWakeUps(QObject* authSession)
{
    // The status at once, then every change; a sign-in seen here starts a run and the timer
    // before the other wake-ups exist.
    statusDelivered(m_links.status());
    if (auto* auth = qobject_cast<AuthSession*>(authSession))
        connect(auth, &AuthSession::statusChanged, this, &ShareHub::statusDelivered);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                kick();
        });
}

void ShareHub::statusDelivered(AuthSession::Status status)
{
    if (m_lastStatus == status)
        return;
    m_lastStatus = status;
    switch (status) {
    case AuthSession::Status::unknown:
        return;
    case AuthSession::Status::authenticated:
        m_bridge->start();
        // The import reads the share folder on a worker of its own, which the first frame
        // need not wait for.
        if (m_links.afterFirstFrame)
            m_links.afterFirstFrame(this, [this] { kick(); });
        else
            kick();
        startTimer();
        return;
    case AuthSession::Status::unauthenticated:
        stopTimer();
        m_bridge->signedOut();
        return;
    }
}

void ShareHub::quitting()
{
    m_bridge->quitting();
}

void ShareHub::kick()
{
    // The session's status now, not the one a wake-up brought.
    if (m_links.status() != AuthSession::Status::authenticated || m_collecting)
        return;
    m_collecting = true;
    run(m_links.account());
}

QCoro::Task<void> ShareHub::run(AccountLifetime account)
{
    QPointer<ShareHub> self(this);
    ++m_runs;
    int imported = 0;
    try {
        auto collecting = m_bridge->collect();
        imported = co_await std::move(collecting);
    } catch (...) {
        // The bridge's own failure; the jobs stay for the next wake-up.
        qCWarning(lcShareHub) << "importing share jobs failed";
    }
    if (!self)
        co_return;
    m_collecting = false;
    const auto stillSignedIn = [this, &account] {
        return m_links.status() == AuthSession::Status::authenticated && account.alive()
               && m_links.userId().has_value();
    };
    if (imported <= 0 || !stillSignedIn()) {
        Q_EMIT runEnded();
        co_return;
    }
    auto reading = m_links.pendingMessages();
    const std::vector<ChatMessage> pending = co_await std::move(reading);
    // The read was awaited: announce only under the same sign-in.
    if (!self || !stillSignedIn()) {
        if (self)
            Q_EMIT runEnded();
        co_return;
    }
    const QString me = *m_links.userId();
    for (const ChatMessage& message : pending)
        if (message.senderId == me)
            m_links.queuedMessageAvailable(message);
    auto draining = m_links.drain();
    co_await std::move(draining);
    if (self)
        Q_EMIT runEnded();
}

void ShareHub::startTimer()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(wakeIntervalMs);
    // Second granularity: the wake-up may come a little late, never early by much.
    m_timer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &ShareHub::kick);
    m_timer->start();
    ++m_timersMade;
}

void ShareHub::stopTimer()
{
    delete m_timer;
    m_timer = nullptr;
}

} // namespace qelt
