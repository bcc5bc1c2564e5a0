#include "Services/FamiliesWiring.h"

#include "AccountScope/AccountScope.h"
#include "Announcements/AnnouncementsText.h"
#include "Api/APIError.h"
#include "Account/AuthSession.h"
#include "Account/SectionUnreadStore.h"
#include "ChatList/ChatListStore.h"
#include "ChatListActions/ChatListActions.h"
#include "ChatListActions/ChatListStoreActions084.h"
#include "ChatListActions/ChatsAPIListActions084.h"
#include "Community/CommunityOpeners.h"
#include "CommunityKit/CommunityText.h"
#include "CommunityServices/CommunityServices.h"
#include "Support/Error.h"
#include "Families/FamiliesComponents.h"
#include "Families/FamiliesHolder.h"
#include "FamilySettingsView/FamilySettingsView.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "PaneNavigation/PaneNavigator.h"
#include "SectionKit/FamilySections.h"
#include "Services/AppServices.h"
#include "Services/ImagePick.h"
#include "Services/StoreChatList.h"
#include "Services/TreeWiring.h"
#include "Support/SharedTask.h"
#include "TreeStores/FamilySettingsModel.h"
#include "Trees/TreeText.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

QCoro::Task<std::optional<ChatActionResult>> createSubgroup(QPointer<AppServices> container, QString familyId,
                                                            QString title)
{
    auto* list = container ? dynamic_cast<StoreChatList*>(container->chatList()) : nullptr;
    if (!list)
        co_return ChatActionResult::failed(ChatsErrorText::network);
    ChatsAPIListActions084 network(container->chatsAPI());
    ChatListStoreActions084 listSide(list->store());
    auto made = ChatListActions::make(network, listSide, nullptr);
    std::unique_ptr<ChatListActions> actions = co_await std::move(made);
    auto creating = actions->createSubgroup(std::move(familyId), std::move(title), std::nullopt);
    co_return co_await std::move(creating);
}

} // namespace

std::shared_ptr<FamiliesContext> FamiliesWiring::makeContext(AppServices& services, MainState& state)
{
    QPointer<AppServices> container(&services);
    MainState* mainState = &state;
    auto context = std::make_shared<FamiliesContext>();
    context->families = [container] {
        AccountScope* scope = container ? container->accountScope() : nullptr;
        return FamiliesPagesPort(scope ? &scope->community() : nullptr);
    };
    context->user = [container]() -> std::optional<User> {
        return container ? container->auth().user() : std::nullopt;
    };
    context->followUser = [container](QObject* receiver, std::function<void()> changed) {
        if (container)
            QObject::connect(&container->auth(), &AuthSession::userChanged, receiver, std::move(changed));
    };
    context->chats = [container] {
        ChatListPort* list = container ? container->chatList() : nullptr;
        return list ? list->chats() : std::vector<ChatSummary>();
    };
    context->followChats = [container](QObject* receiver, std::function<void()> changed) {
        if (!container)
            return;
        // The list of whichever account is signed in, followed again at each sign-in.
        auto follow = std::make_shared<QMetaObject::Connection>();
        const auto attach = [container, receiver, changed, follow] {
            QObject::disconnect(*follow);
            if (ChatListPort* list = container ? container->chatList() : nullptr)
                *follow = QObject::connect(list, &ChatListPort::chatsChanged, receiver, changed);
            changed();
        };
        QObject::connect(container.data(), &AppServices::accountStarted, receiver, attach);
        if (ChatListPort* list = container->chatList())
            *follow = QObject::connect(list, &ChatListPort::chatsChanged, receiver, changed);
    };
    context->sectionUnread = [container] {
        return container ? container->sectionUnread().unread() : SectionUnread();
    };
    context->followSectionUnread = [container](QObject* receiver, std::function<void()> changed) {
        if (container)
            QObject::connect(&container->sectionUnread(), &SectionUnreadStore::unreadChanged, receiver,
                             std::move(changed));
    };
    context->openChat = [mainState](const ChatRoute& route) { mainState->open(route); };
    context->createSubgroup = [container](QString familyId, QString title,
                                          std::function<void(std::optional<ChatActionResult>)> done) {
        startDetached([container, familyId, title, done]() -> QCoro::Task<void> {
            auto creating = createSubgroup(container, familyId, title);
            done(co_await std::move(creating));
        });
    };
    // Events and polls open their own pages over the account's container; announcements the kit's page.
    context->sectionPage = [container, mainState](SectionKey key, const QString& familyId,
                                                  PaneNavigator& navigator) -> QWidget* {
        if (container && key != SectionKey::announcements) {
            const CommunityViewContext community{
                std::make_shared<CommunityPagesPort>(container->community().current(), &container->auth()), mainState};
            return key == SectionKey::events ? CommunityPages::eventsPage(community, familyId, navigator)
                                                : CommunityPages::pollsPage(community, familyId, navigator);
        }
        return FamilySections::familySectionPage(key, familyId, *mainState, navigator.close(), nullptr, &navigator);
    };
    context->treePage = [container, mainState](const QString& familyId, const QString& familyName,
                                               PaneNavigator& navigator) -> QWidget* {
        if (!container)
            return new CenteredNote(TreeText::title(familyName));
        return TreeWiring::screen(*container, *mainState, familyId, familyName, navigator);
    };
    context->settingsPage = [container](const QString& familyId, const QString& familyName,
                                        PaneNavigator& navigator) -> QWidget* {
        AccountScope* account = container ? container->accountScope() : nullptr;
        if (!account)
            return new CenteredNote(TreeText::settingsTitle(familyName));
        QPointer<AccountScope> scope(account);
        return new FamilySettingsView(
            [scope, familyId] { return std::make_shared<FamilySettingsModel>(scope->familySettingsStore(familyId)); },
            familyName, &navigator, std::make_unique<PanelImagePicker>());
    };
    context->imagePicker = []() -> std::unique_ptr<ImagePicker> { return std::make_unique<PanelImagePicker>(); };
    context->publishAnnouncement = [container](QString text, std::function<void(QString)> toast) {
        if (container)
            publishAnnouncement(*container, std::move(text), std::move(toast));
    };
    return context;
}

void FamiliesWiring::publishAnnouncement(std::function<QCoro::Task<bool>()> publish, std::function<void(QString)> toast)
{
    startDetached([publish = std::move(publish), toast = std::move(toast)]() -> QCoro::Task<void> {
        std::optional<QString> notice;
        try {
            auto publishing = publish();
            if (co_await std::move(publishing))
                notice = AnnouncementsText::promoted;
        } catch (const APIError& error) {
            if (!CommunityText::isCancellation(std::current_exception()))
                notice = QStringLiteral("Ошибка: ") + error.userMessage();
        } catch (const CancellationError&) {
        } catch (...) {
            notice = QStringLiteral("Ошибка: ") + ChatsErrorText::network;
        }
        if (notice && toast)
            toast(*notice);
    });
}

void FamiliesWiring::publishAnnouncement(AppServices& services, std::optional<QString> text,
                                         std::function<void(QString)> toast)
{
    // The community of the sign-in at the press; a sign-out meanwhile cancels its request.
    QPointer<CommunityServices> community(services.community().current());
    if (!community)
        return;
    publishAnnouncement(
        [community, text]() -> QCoro::Task<bool> {
            if (!community)
                throw CancellationError();
            auto publishing = community->publishAnnouncement(text);
            co_return co_await std::move(publishing);
        },
        std::move(toast));
}

FamiliesHolderServices FamiliesWiring::holderServices(AppServices& services)
{
    // The container outlives the holder.
    AppServices* s = &services;
    FamiliesHolderServices holder;
    holder.families = [s]() -> std::shared_ptr<MyFamiliesPort> {
        AccountScope* scope = s->accountScope();
        return scope ? std::make_shared<MyFamiliesPort>(&scope->community().myFamilies()) : nullptr;
    };
    holder.accountStarted = [s](QObject* context, std::function<void()> started) {
        QObject::connect(s, &AppServices::accountStarted, context, std::move(started));
    };
    holder.accountEnding = [s](QObject* context, std::function<void()> ending) {
        QObject::connect(s, &AppServices::accountEnding, context, std::move(ending));
    };
    return holder;
}

void FamiliesWiring::install(AppServices& services, MainState& state, MainView& main)
{
    std::shared_ptr<FamiliesContext> context = makeContext(services, state);
    QPointer<AppServices> container(&services);
    main.setSectionPane(MainState::Section::families, [container, context]() -> QWidget* {
        if (!container)
            return new QWidget;
        return new FamiliesHolder(holderServices(*container), context);
    });
}

} // namespace qelt
