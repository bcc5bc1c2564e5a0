/*
 * Builds the factory that makes a user card sheet and wires its links to the profile, chat and
 * call services. Block state lives in one process-wide SessionBlocks, which the links read and
 * which is emptied when a card is made under a different sign-in. Block and unblock requests run
 * in setBlocked, which marks the person busy, sends, records the result and refreshes the sheet. A
 * sheet may close while a request is pending, so the links reach it through a guarded pointer.
 */
#include "Services/UserCardWiring.h"

#include "Services/AppServices.h"
#include "Services/FeatureLinks.h"

#include "Account/AuthSession.h"
#include "Account/ProfileStore.h"
#include "Api/APIClient.h"
#include "ChatListSync/ChatsErrorText.h"
#include "ChatSearch/DirectChatRequest.h"
#include "ChatsApi/ChatsAPI.h"
#include "MainState/MainState.h"
#include "Profile/UserCardSheet.h"
#include "ViewKit/Toast.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QMessageBox>

namespace qelt {

namespace {

// The direct chat with a person through the chats API, under the task's session.
class ChatsDirectOpener final : public DirectChatOpener {
public:
    ChatsDirectOpener(APIClient& api, ChatsAPI& chats) : m_api(api), m_chats(chats) {}
    APIClient& client() const override { return m_api; }
    QCoro::Task<DirectChatTarget> openDirect(QString userId, QString title, TaskContext ctx) override
    {
        // A caller's session wins over the current one, so a chat asked for under one sign-in is
        // not opened under the next. The request is a local of the coroutine and stays alive
        // across the await below.
        const APIRequestSession session = ctx.session.value_or(m_api.requestSession());
        const DirectChatRequest request{m_api, m_chats};
        auto opening = request.open(userId, title, session, ctx);
        const ChatRoute route = co_await std::move(opening);
        co_return DirectChatTarget{route.chatId, route.title, userId};
    }

private:
    APIClient& m_api;
    ChatsAPI& m_chats;
};

// Who the user blocked, as far as this sign-in learnt it, and the block calls.
class SessionBlocks {
public:
    static SessionBlocks& shared()
    {
        static SessionBlocks blocks;
        return blocks;
    }
    // A sign-in as someone else starts from nothing.
    void follow(const std::optional<QString>& user)
    {
        // The same user keeps what was learnt from card to card. A change from one id to another,
        // or to nobody after a sign-out, clears both sets.
        if (user == m_user)
            return;
        m_user = user;
        blocked.clear();
        busy.clear();
    }
    QSet<QString> blocked;
    QSet<QString> busy;

private:
    std::optional<QString> m_user;
};

// Blocks or unblocks, then tells the sheet if it is still there; the block list
// changes only for the sign-in that asked.
QCoro::Task<void> setBlocked(APIClient* client, QString userId, bool block, QPointer<UserCardSheet> sheet)
{
    // The arguments are taken by value because they are used after the await, when the caller's
    // strings may be gone. The client is a raw pointer and must outlive the request.
    SessionBlocks& blocks = SessionBlocks::shared();
    const APIRequestSession session = client->requestSession();
    blocks.busy.insert(userId);
    // Refreshed once now so that the card can show the busy state, and again after the answer.
    if (sheet)
        sheet->refresh();
    std::exception_ptr failure;
    try {
        ProfileAPI profiles{*client};
        auto sending = block ? profiles.block(userId, TaskContext(session, {}))
                             : profiles.unblock(userId, TaskContext(session, {}));
        co_await std::move(sending);
    } catch (...) {
        // Kept rather than handled here, so that success and failure share the cleanup below and
        // the busy mark is removed either way.
        failure = std::current_exception();
    }
    blocks.busy.remove(userId);
    // The session was taken before sending. If the sign-in changed meanwhile, the answer belongs
    // to the earlier user and must not enter the present list.
    if (!failure && client->isCurrent(session)) {
        if (block)
            blocks.blocked.insert(userId);
        else
            blocks.blocked.remove(userId);
    }
    if (!sheet)
        co_return;
    sheet->refresh();
    if (failure)
        sheet->toast()->setMessage(ChatsErrorText::text(failure));
}

} // namespace

// The returned function keeps plain pointers to the services and the state, so both must outlive
// it and the cards it makes.
UserCardHost::CardFactory UserCardWiring::factory(AppServices& services, MainState& state)
{
    AppServices* container = &services;
    MainState* main = &state;
    return [container, main](const QString& userId, std::function<void()> close, QWidget* parent) -> QWidget* {
        APIClient* client = &container->api();
        const std::optional<User> me = container->auth().user();
        SessionBlocks::shared().follow(me ? std::optional<QString>(me->id) : std::nullopt);
        // Made per card, owned by the sheet through the store's parent.
        auto* opener = new ChatsDirectOpener(*client, container->chatsAPI());
        auto* profiles = new ProfileStore(*client, opener, container->auth());
        std::unique_ptr<UserCardStore> store = profiles->makeUserCard(userId);
        // The links are built before the sheet exists, so they share this holder, which is empty
        // until the sheet is constructed and turns null again when the sheet is destroyed.
        auto holder = std::make_shared<QPointer<UserCardSheet>>();
        UserCardLinks links;
        links.isBlocked = [](const QString& id) { return SessionBlocks::shared().blocked.contains(id); };
        links.blockBusy = [](const QString& id) { return SessionBlocks::shared().busy.contains(id); };
        links.noteBlocked = [holder](const QString& id, bool blocked, const QString&) {
            // The casts give both branches the type void, since insert and remove return different
            // types.
            blocked ? (void)SessionBlocks::shared().blocked.insert(id) : (void)SessionBlocks::shared().blocked.remove(id);
            if (*holder)
                (*holder)->refresh();
        };
        links.confirmBlock = [client, holder](const BlockedUser& user) {
            const auto answer = QMessageBox::question(
                holder->data(), QStringLiteral("Заблокировать?"),
                user.name + QStringLiteral(" не сможет писать вам и звонить."),
                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
            // The question runs its own event loop, during which the sheet may go away; setBlocked
            // accepts a null sheet.
            if (answer == QMessageBox::Yes)
                setBlocked(client, user.id, true, *holder);
        };
        links.unblock = [client, holder](const QString& id, const QString&) { setBlocked(client, id, false, *holder); };
        links.openChat = [main](const ChatRoute& route) { main->open(route); };
        // The handler is copied when the card is made. Without one, startCall stays empty, and a
        // handler set later reaches only cards made afterwards.
        if (const auto& call = FeatureLinks::shared().startChatCall)
            links.startCall = [call](const ChatRoute& route) { call(route, false); };
        auto* sheet = new UserCardSheet(std::move(store), std::move(links), std::move(close), parent);
        *holder = sheet;
        profiles->setParent(sheet);
        // The destroyed signal comes before QObject deletes its children, so the opener goes
        // before the profile store, whose destructor must not use it.
        QObject::connect(sheet, &QObject::destroyed, [opener] { delete opener; });
        return sheet;
    };
}

} // namespace qelt
