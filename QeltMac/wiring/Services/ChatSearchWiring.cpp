#include "Services/ChatSearchWiring.h"

#include "Services/AppServices.h"

#include "AccountScope/AccountScope.h"
#include "ChatSearch/DirectChatRequest.h"
#include "Services/FeatureLinks.h"
#include "Services/UserCardWiring.h"

#include "ChatSearch/ChatSearchPresenter.h"
#include "ChatSearch/DiscoverySearch.h"
#include "Services/ChannelServices.h"
#include "Channels/ChannelRules.h"
#include "ChatSearch/GlobalSearch093.h"
#include "ChatSearch/NewChatStore.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatStore.h"
#include "Support/SharedTask.h"
#include "Contacts/MacContacts.h"
#include "Contacts/MacContactsButton.h"

#include <QtWidgets/QWidget>

namespace qelt {

ChatSearchContext ChatSearchWiring::context(AppServices& services, MainState& state, DiscoverySearch* discovery)
{
    AppServices* s = &services;
    ChatSearchContext context;
    context.messageSearch = [s] { return std::make_unique<GlobalSearchStore093>(s->api()); };
    context.newChat = [s](bool isGroup) { return std::make_unique<NewChatStore>(isGroup, s->api(), s->chatsAPI()); };
    context.cache = &services.api().cache();
    context.state = &state;
    context.discovery = discovery;
    context.chatList = [s]() -> std::optional<std::vector<ChatSummary>> {
        ChatListPort* list = s->chatList();
        if (!list || !list->appBadgeCount())
            return std::nullopt;
        return list->chats();
    };
    context.refreshChatList = [s] {
        if (ChatListPort* list = s->chatList())
            list->refreshSoon();
    };
    context.myId = [s]() -> std::optional<QString> {
        const auto user = s->auth().user();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    };
    context.contactName = [](const QString& userId, const QString& fallback) {
        return MacContacts::shared().name(userId, fallback);
    };
    context.contactMatches = [] { return MacContacts::shared().matches(); };
    context.onContactsChanged = [](QObject* receiver, std::function<void()> changed) {
        QObject::connect(&MacContacts::shared(), &MacContacts::revisionChanged, receiver, changed);
        QObject::connect(&MacContacts::shared(), &MacContacts::matchesChanged, receiver, std::move(changed));
    };
    context.myAvatarURL = [s]() -> std::optional<QString> {
        const auto user = s->auth().user();
        return user ? user->avatarUrl : std::nullopt;
    };
    context.contactsBlock = [](std::function<void(const QString&)> select, QWidget* parent) -> QWidget* {
        return new MacContactsButton(MacContacts::shared(), std::move(select), parent);
    };
    context.personCard = UserCardWiring::factory(services, state, PersonCardView::Sheet::user);
    context.activity = [s](QString userId, Date since, std::function<void(QHash<QString, MyChatActivity>)> read) {
        ChatStore* store = s->chatStore();
        if (!store) {
            read({});
            return;
        }
        auto reading = store->lookups().myActivity(std::move(userId), since);
        startDetached([reading = std::make_shared<QCoro::Task<QHash<QString, MyChatActivity>>>(std::move(reading)),
                       read = std::move(read)]() -> QCoro::Task<void> { read(co_await std::move(*reading)); });
    };
    return context;
}

ChatSearchPresenter* ChatSearchWiring::install(AppServices& services, MainState& state, QWidget* host)
{
    // The catalog's channels, reconciled with what the discovery store knows of the
    // user's memberships.
    QPointer<AppServices> container(&services);
    DiscoverySearch::ChannelFetch fetch = [container](QString query,
                                                      TaskContext ctx) -> QCoro::Task<std::vector<FoundChannel>> {
        AccountScope* account = container ? container->accountScope() : nullptr;
        if (!account)
            co_return std::vector<FoundChannel>();
        auto searching = account->channelDiscovery().searchCatalog(std::move(query), std::move(ctx));
        const std::vector<VamoChannel> found = co_await std::move(searching);
        std::vector<FoundChannel> rows;
        rows.reserve(found.size());
        for (const VamoChannel& channel : found)
            rows.push_back({channel.id, channel.name, channel.slug, channel.preview(), channel.pinned, channel.muted,
                            channel.avatarUrl, channel.subscribed});
        co_return rows;
    };
    auto* discovery = new DiscoverySearch(services.api(), std::move(fetch), &ChannelRules::error, host);
    // The channels found follow each account's row actions and live membership events,
    // and a live event for a channel found only there is completed from what it shows.
    const auto follow = [container, discovery] {
        AccountScope* account = container ? container->accountScope() : nullptr;
        if (!account)
            return;
        discovery->followAccount(account->lifetime());
        account->channelDiscovery().setShownResults(
            [shown = QPointer<DiscoverySearch>(discovery)](const QString& id) -> std::optional<ChannelMembershipUpdate> {
                const FoundChannel* found = shown ? shown->foundChannel(id) : nullptr;
                if (!found)
                    return std::nullopt;
                return ChannelMembershipUpdate{found->id, found->pinned, found->muted, found->subscribed};
            });
        QObject::connect(&account->channelDiscovery(), &ChannelDiscoveryStore::membershipApplied, discovery,
                         [discovery](const ChannelMembershipUpdate& update) {
                             discovery->applyMembership(update.channelId, update.pinned, update.muted,
                                                        update.subscribed);
                         });
    };
    follow();
    QObject::connect(&services, &AppServices::accountStarted, discovery, follow);
    auto* presenter = new ChatSearchPresenter(context(services, state, discovery), host);
    QObject::connect(&services.auth(), &AuthSession::statusChanged, presenter, [presenter](AuthSession::Status status) {
        if (status != AuthSession::Status::authenticated)
            presenter->closeAll();
    });
    return presenter;
}

DirectChatPort::Links ChatSearchWiring::directChat(AppServices& services)
{
    AccountScope* scope = services.accountScope();
    return directChat(services, scope ? scope->lifetime() : AccountLifetime());
}

DirectChatPort::Links ChatSearchWiring::directChat(AppServices& services, AccountLifetime account)
{
    QPointer<AppServices> container(&services);
    DirectChatPort::Links links;
    links.find = [container, account](QString userId, QString title) -> QCoro::Task<ChatRoute> {
        if (!container)
            throw CancellationError();
        account.check();
        APIClient& api = container->api();
        const DirectChatRequest request{api, container->chatsAPI()};
        auto opening = account.guard(request.open(userId, title, api.requestSession()));
        co_return co_await std::move(opening);
    };
    links.show = [container](const ChatRoute& route) {
        if (!container)
            return;
        container->mainState().open(route);
        if (container->featureLinks().showMainWindow)
            container->featureLinks().showMainWindow();
    };
    return links;
}

} // namespace qelt
