/*
 * Joins the places where a call can begin, and the calls section, to the call center of whoever is
 * signed in. Presses from an open chat and from the info hook meet in place, which runs the one
 * process-wide starter as a detached task and turns a refusal into a toast; a direct call goes
 * straight to the call center, and the calls log hands the starter's outcome back to its caller.
 * The account is looked up again at each press rather than stored, so a sign-out between presses
 * yields null and no call. install needs an account already present to wire the missed-calls
 * badge.
 */
#include "Services/CallsWiring.h"

#include "Account/AuthSession.h"
#include "AccountScope/AccountScope.h"
#include "Api/APIClient.h"
#include "CallHistory/CallDiagnosticsStore.h"
#include "CallHistory/CallsLogStore.h"
#include "CallHistory/MissedCallsStore.h"
#include "CallLog/CallLog.h"
#include "CallPorts/CallPeerConnection.h"
#include "CallWindows/ToastPanel.h"
#include "Contacts/MacContacts.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "MainView/SectionRail.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyStores/SafetyTexts.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Services/AppServices.h"
#include "CallsDesktop/CallCenter.h"
#include "Services/FeatureLinks.h"
#include "Services/ServicePorts.h"
#include "Recipients/SystemRecipient066.h"
#include "Support/SharedTask.h"

#include <QtWidgets/QApplication>

namespace qelt {

namespace {

// The signed-in account's calls; none while nobody is signed in or without call media.
CallCenter* callsOf(AppServices* services)
{
    // Null is accepted, so a caller can pass a QPointer whose container is gone and simply gets
    // null back.
    AccountSession* account = services ? services->account() : nullptr;
    return account ? account->callCenter() : nullptr;
}

// The account's own media decides; this desktop keeps no refusal of its own to read
// before asking, so no settings page is opened.
class AccountCallMedia final : public ChatCallMedia {
public:
    explicit AccountCallMedia(AppServices& services) : m_services(&services) {}

    Refusals refusals(bool) const override { return {}; }
    QCoro::Task<bool> requestAccess(bool video) override
    {
        CallCenter* calls = callsOf(m_services);
        // A copy of the shared pointer stays in the coroutine while the question is open, so the
        // port survives even if the call center goes before the user answers.
        const std::shared_ptr<CallMediaPort> media = calls ? calls->mediaPort() : nullptr;
        if (!media)
            co_return true; // nothing to ask; the call center refuses what it cannot place
        auto asking = media->requestMediaAccess(video);
        co_return co_await std::move(asking);
    }
    void openSettings(ChatCallPrivacyPane) override
    {
        CallCenter* calls = callsOf(m_services);
        if (const std::shared_ptr<CallMediaPort> media = calls ? calls->mediaPort() : nullptr)
            media->openAccessSettings();
    }

private:
    // Guarded because the starter that owns this object is never deleted and can outlast the
    // container; callsOf then sees null.
    QPointer<AppServices> m_services;
};

std::optional<QString> myId(AppServices& services)
{
    const std::optional<User> user = services.auth().user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// The active window comes first. The widget the press came from only counts when the program has
// no active window, and the result is null when that widget is gone too.
QWidget* toastWindow(QPointer<QWidget> over)
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return over ? over->window() : nullptr;
}

CallsLogRepository historyOf(AppServices& services)
{
    // The lifetime is read once, here, so the repository belongs to the account present at this
    // call; with nobody signed in it gets a default lifetime.
    const AccountScope* scope = services.accountScope();
    return CallsLogRepository::fromAPI(services.api(), scope ? scope->lifetime() : AccountLifetime());
}

void refreshMissed(QPointer<AppServices> services)
{
    CallCenter* calls = callsOf(services);
    if (calls)
        SharedTask::run(calls->missedCalls().refresh());
}

} // namespace

ChatCallStarter& CallsWiring::starter(AppServices& services)
{
    // Set before the static below is built, because building it dereferences this pointer for the
    // media port. The session, list, block and start closures read it at each use, so they notice
    // when the container has gone.
    static QPointer<AppServices> current;
    current = &services;
    // Built on the first call only and never deleted. That is what lets logLinks keep a plain
    // pointer to it and lets a suspended task hold a reference.
    static ChatCallStarter* made = [] {
        ChatCallStarter::Ports ports;
        ports.session = [] { return current ? current->api().requestSession() : APIRequestSession{}; };
        ports.isCurrent = [](const APIRequestSession& session) { return current && current->api().isCurrent(session); };
        ports.listAllows = [](const QString& chatId, const std::optional<QString>& peerId) {
            if (!current)
                return false;
            // Without a chat list the rule is still asked, over an empty list, so the decision
            // stays in one place.
            ChatListPort* list = current->chatList();
            return SystemRecipient066::canCall(chatId, peerId, list ? list->chats() : std::vector<ChatSummary>{},
                                               myId(*current));
        };
        ports.isBlocked = [](const QString& userId) {
            // With no account scope nobody counts as blocked.
            AccountScope* account = current ? current->accountScope() : nullptr;
            return account && account->blocks().isBlocked(userId);
        };
        ports.media = std::make_shared<AccountCallMedia>(*current);
        ports.startCall = [](const QString& chatId, bool video, const std::optional<QString>& title,
                             std::optional<bool> direct) {
            // Looked up at the moment of starting, since the account may have ended while
            // permission was being asked; without a call center the request ends here.
            if (CallCenter* calls = callsOf(current))
                calls->startCall(chatId, video, title, direct);
        };
        return new ChatCallStarter(std::move(ports));
    }();
    return *made;
}

namespace {

// Starts the request and returns at once; the outcome arrives later in the task. The closure
// captures nothing on purpose: it is a local that dies when this function returns, while its
// parameters are kept in the coroutine's own frame until the task ends.
void place(AppServices& services, ChatCallRequest request, QPointer<QWidget> over)
{
    // Named: a closure written inside the co_await would be destroyed twice (GCC 12).
    auto placing = [](ChatCallStarter& starter, ChatCallRequest request, QPointer<QWidget> over) -> QCoro::Task<void> {
        auto started = starter.start(std::move(request));
        const ChatCallOutcome outcome = co_await std::move(started);
        // Just these two outcomes are told to the user; any other passes without a toast. The
        // window is chosen now, after the wait, so it is the one active when the answer came.
        if (outcome == ChatCallOutcome::blocked)
            showToastPanel(SafetyTexts::callsBlocked, toastWindow(over));
        else if (outcome == ChatCallOutcome::noPermission)
            showToastPanel(CallUI::RecallPrompt::noPermission, toastWindow(over));
    };
    SharedTask::run(placing(CallsWiring::starter(services), std::move(request), over));
}

} // namespace

void CallsWiring::placeFromChat(AppServices& services, const ChatRoute& route, bool video, bool group,
                                std::function<void()> beforeStart, QPointer<QWidget> over)
{
    ChatCallRequest request = ChatCallRequest::fromRoute(route, video, group);
    request.beforeStart = std::move(beforeStart);
    place(services, std::move(request), over);
}

void CallsWiring::installHooks(FeatureLinks& links, AppServices& services)
{
    // The hooks are stored in links and may be called after the container is gone, so each one
    // checks this pointer first.
    QPointer<AppServices> container(&services);
    links.placeChatCall = [container](const ChatRoute& route, bool video, bool group, std::function<void()> beforeStart,
                                      QWidget* over) {
        // The plain widget pointer becomes a QPointer here, before any waiting begins, so a view
        // closed while permission is asked reads as null afterwards.
        if (container)
            placeFromChat(*container, route, video, group, std::move(beforeStart), over);
    };
    // The info tiles and the person card: a chat without a peer is a group call, a "direct" one one-to-one.
    links.startChatCall = [container](const ChatRoute& route, bool video) {
        // No widget is given, so a refusal can only be shown over the active window.
        if (container)
            place(*container, ChatCallRequest::fromInfoRoute(route, video), {});
    };
    links.startDirectCall = [container](const DirectChatTarget& target) {
        // Voice only, with the direct flag set. An empty title is passed as no title: "" becomes
        // nullopt, while "Team" is passed on as it is.
        if (CallCenter* calls = callsOf(container))
            calls->startCall(target.chatId, false,
                             target.title.isEmpty() ? std::nullopt : std::optional<QString>(target.title), true);
    };
    links.canCallChat = [container](const ChatRoute& route) {
        return container && starter(*container).callable(route);
    };
}

CallsLogLinks CallsWiring::logLinks(AppServices& services, MainState& state)
{
    QPointer<AppServices> container(&services);
    QPointer<MainState> main(&state);
    CallsLogLinks links;
    // The repository is made now and handed to each store this closure creates, so logLinks has to
    // run again for another account. The refresh callback looks the account up when it runs.
    links.history = [repository = historyOf(services), container] {
        return std::make_unique<CallsLogStore>(repository, [container] { refreshMissed(container); });
    };
    links.refreshMissed = [container] { refreshMissed(container); };
    ChatCallStarter* calls = &starter(services);
    // Unlike place, this shows no toast: the outcome goes to placed, which may be empty.
    links.call = [calls](ChatCallRequest request, std::function<void(ChatCallOutcome)> placed) {
        startDetached([calls, request = std::move(request), placed = std::move(placed)]() -> QCoro::Task<void> {
            const ChatCallOutcome outcome = co_await calls->start(request);
            if (placed)
                placed(outcome);
        });
    };
    links.listRoute = [container](const QString& chatId) -> std::optional<ChatRoute> {
        // Searches the list as it is at the time of asking. A missing container, a missing list
        // and an id not in the list all give nullopt.
        ChatListPort* list = container ? container->chatList() : nullptr;
        if (!list)
            return std::nullopt;
        for (const ChatSummary& chat : list->chats())
            if (chat.id == chatId)
                return ChatRoute::fromChat(chat);
        return std::nullopt;
    };
    links.openChat = [main](const ChatRoute& route) {
        if (main)
            main->open(route);
    };
    links.names = [](const std::optional<QString>& userId, const QString& fallback) {
        return MacContacts::shared().name(userId, fallback);
    };
    links.onNamesChanged = [](QObject* context, std::function<void()> changed) {
        return QObject::connect(&MacContacts::shared(), &MacContacts::revisionChanged, context, std::move(changed));
    };
    links.onWake = [container](QObject* context, std::function<void()> woke) {
        // The context object bounds the connection, so the callback is not called after its owner
        // is destroyed. Without a container the caller gets an empty connection, which is harmless
        // to disconnect.
        return container ? QObject::connect(container.data(), &AppServices::woke, context, std::move(woke))
                         : QMetaObject::Connection();
    };
    // The server posts a call's record into its chat when the call ends, missed or not.
    links.onCallRecorded = [container](QObject* context, std::function<void()> recorded) {
        if (!container)
            return QMetaObject::Connection();
        return container->events().subscribeMessages(
            context, [recorded = std::move(recorded)](const SocketEvent&, const MessageEvent& event) {
                // get_if gives null for every other kind of event, and the message itself may be
                // absent, so both are checked. A new message of type "call" is reported; a new
                // message of another type, or a later change to a call message, is not.
                const auto* created = std::get_if<MessageEvent::Created>(&event.value);
                if (created && created->message && created->message->type == u"call")
                    recorded();
            });
    };
    links.diagnostics = [] { return std::make_unique<CallDiagnosticsStore>(CallLog::shared()); };
    return links;
}

void CallsWiring::install(AppServices& services, MainState& state, MainView& main)
{
    AppServices* container = &services;
    MainState* mainState = &state;
    // The closure runs when the pane is wanted, not now, so logLinks reads the account at that
    // time. It holds plain pointers, so the container and the state must outlive the main view's
    // use of it.
    main.setSectionPane(MainState::Section::calls,
                        [container, mainState] { return new CallsLogPane(logLinks(*container, *mainState)); });
    // The rail counts the account's missed calls as the server last did.
    if (CallCenter* calls = callsOf(&services)) {
        SectionRail* rail = main.rail();
        MissedCallsStore& missed = calls->missedCalls();
        // Shows the count already held, connects for later changes, and only then asks the server,
        // so a change brought by that refresh reaches the rail.
        rail->setMissedCalls(missed.count());
        // The rail is the context, so the connection ends when either the rail or the store is
        // destroyed.
        QObject::connect(&missed, &MissedCallsStore::countChanged, rail, [rail](int count) { rail->setMissedCalls(count); });
        calls->refreshMissed();
    }
}

} // namespace qelt
