#include "Services/ChatPaneWiring.h"

#include "Services/ChatAnimationSource.h"
#include "ViewKit/MediaToast.h"
#include "ChatPane/PinnedBar.h"
#include "Families/FamilyHub.h"
#include "FamilySettingsView/FamilySettingsView.h"
#include "Services/TreeWiring.h"

#include "ChatPane/MessageInfoSheet.h"
#include "MessageInfo/MessageInfoStore.h"
#include "SocketRouting/SocketEventRouter.h"

#include "Services/AppServices.h"
#include "Contacts/MacContacts.h"
#include "Camera/CameraCaptureSheet.h"
#include "Camera/QtCameraBackend.h"
#include "ChatAttachments/AttachmentFileOpener.h"
#include "MessageNotices/DesktopNotifier.h"
#include "Services/FeatureLinks.h"
#include "Services/UserCardWiring.h"

#include "Account/AuthSession.h"
#include "Account/LocalSettingsStore.h"
#include "Account/ProfileAPI.h"
#include "Api/APIClient.h"
#include "ChatList/ChatListStore.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedBubbleOverlay.h"
#include "ChatVisuals/MacBubbleBirdView.h"
#include "ChatFeed/VideoLinkCards.h"
#include "ChatInfo/ChatInfoSide.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatInfo/MediaFavorites.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPaneCommands.h"
#include "ChatRoom/ChatRoomModel.h"
#include "ChatSearch/MessageSearchStore.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatStore.h"
#include "Chats/ChatDelivery.h"
#include "Chats/SystemAccount066.h"
#include "ChatMentionSource/ChatMentionSourceRules089.h"
#include "ComposerBar/MacMentions089.h"
#include "LinkCards/VideoPlayerProcess.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "MessageNotices/MacNotificationAudio.h"
#include "Realtime/SocketService.h"
#include "SafetyViews/BlockGate.h"
#include "SafetyViews/SafetyUI.h"
#include "ChatAttachments/MediaImageRequest.h"
#include "Services/MediaViewerLink.h"
#include "Shell/ChatSoundEffects.h"
#include "Services/FamiliesWiring.h"
#include "Services/ImagePick.h"
#include "TreeStores/FamilySettingsModel.h"
#include "ViewKit/Toast.h"
#include "CommunityServices/CommunityServices.h"
#include "Community/CommunityOpeners.h"
#include "Events/EventsText.h"
#include "Polls/PollsText.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace qelt {

namespace {
// Keeps what a room was handed (the list adapter) alive for as long as the room.
class Keeper final : public QObject {
public:
    Keeper(std::shared_ptr<void> kept, QObject* parent)
        : QObject(parent)
        , m_kept(std::move(kept))
    {
    }

private:
    std::shared_ptr<void> m_kept;
};
} // namespace

namespace {

// The composer's member sources over the container's services.
MacMentions089::SourceMaker mentionSources(AppServices& services)
{
    AuthSession* auth = &services.auth();
    ChatMentionSourceRules089::Services rules{
        services.chatsAPI(), services.events(), services.safety(),
        [auth](QObject* context, std::function<void(const std::optional<User>&)> handler) {
            return auth->subscribeUser(context, std::move(handler));
        }};
    return [rules](ChatPaneRoom& room, const QString& viewer,
                                           ChatMentionSource089::Valid barActive,
                                           QObject* parent) -> ChatMentionSource089* {
        auto* model = qobject_cast<ChatRoomModel*>(&room);
        if (!model)
            return nullptr;
        // A chat the user may not write in offers nobody and loads nothing.
        QPointer<ChatRoomModel> alive(model);
        auto holds = [barActive = std::move(barActive), alive] {
            return barActive && barActive() && alive && alive->canSendMessages();
        };
        return ChatMentionSourceRules089::make(rules, model->config().chatId, viewer, std::move(holds), parent);
    };
}

ChatSoundEffects& soundEffects()
{
    static ChatSoundEffects* effects = new ChatSoundEffects(qApp);
    return *effects;
}

bool callActive(AppServices* services) { return services && services->account() && services->account()->hasActiveCall(); }

// The chat sounds of every pane: one gate for the process, silent in the background
// and during a call. Arriving messages sound through the desktop notifications' audio,
// which the notices share.
ChatSoundPlayer& chatSounds(AppServices& services)
{
    static QPointer<AppServices> current;
    current = &services;
    static ChatSoundPlayer player(soundEffects(), [] { return Date::now(); }, [] { return callActive(current); });
    static const bool configured = [&services] {
        player.setApplicationActive(
            [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
        MacNotificationAudio* audio = &ChatPaneWiring::messageSound(services);
        player.setMessageSound([audio](const QString& key) { audio->playMessageSound(key); });
        return true;
    }();
    Q_UNUSED(configured);
    return player;
}

// The application's chats, calls, sounds and user cards, where they are installed.
// The autumn wallpaper's bird sits on the feed's bubbles, in the layer over the feed.
void perchBirdOver(ChatFeedView& feed, const QString& chatId, LocalSettingsStore& settings, AuthSession& auth)
{
    FeedBubbleOverlay* overlay = feed.bubbleOverlay(chatId);
    MacBubbleBirdView::Environment environment;
    environment.accountID = [session = QPointer<AuthSession>(&auth)]() -> std::optional<QString> {
        const std::optional<User> user = session ? session->user() : std::nullopt;
        return user ? std::optional<QString>(user->id) : std::nullopt;
    };
    auto* bird = new MacBubbleBirdView(settings, SparkleClock::shared(), std::move(environment), overlay);
    auto* fill = new QVBoxLayout(overlay);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(bird);
    bird->setChatID(chatId);
    // The bird comes only over the autumn wallpaper: over any other the feed's paints
    // gather no bubbles for it.
    const auto wanted = [overlay, store = QPointer<LocalSettingsStore>(&settings)] {
        overlay->setWantsFrames(store && store->chatWallpaperChoice() == ChatWallpaperChoice::autumnLandscape);
    };
    wanted();
    QObject::connect(&settings, &LocalSettingsStore::chatWallpaperChoiceChanged, overlay, wanted);
    bird->setFrames(overlay->frames());
    QObject::connect(overlay, &FeedBubbleOverlay::framesChanged, bird,
                     [bird](const QHash<QString, QRectF>& frames) { bird->setFrames(frames); });
    // The feed paints its GIFs' frames under the layer alone where the bird is not.
    const auto drawn = [overlay, bird] { overlay->setSceneArea(QRegion(bird->drawnArea().translated(bird->pos()))); };
    drawn();
    QObject::connect(bird, &MacBubbleBirdView::drawnAreaChanged, overlay, drawn);
}

ChatPaneLinks paneLinks(ChatPane& pane, MainState* mainState, AppServices& services)
{
    ChatPaneLinks links;
    ChatSoundPlayer* sounds = &chatSounds(services);
    links.playSound = [sounds](ChatSound sound) { sounds->play(sound); };
    links.playIncomingSound = [sounds](const QString& messageId) { sounds->playIncoming(messageId); };
    // The main window ignores the chat that is already open.
    links.openChat = [mainState](const ChatRoute& route) { mainState->open(route); };
    links.mentionSources = mentionSources(services);
    FeatureLinks* hooks = &services.featureLinks();
    links.openURL = [hooks](const QUrl& url) { hooks->open(url); };
    if (hooks->placeChatCall) {
        const ChatRoute route = pane.route();
        QPointer<ChatPaneRoom> room(pane.room());
        QPointer<QWidget> over(&pane);
        links.call = [hooks, route, room, over](bool video, bool group) {
            const auto& place = hooks->placeChatCall;
            if (!place)
                return;
            // A group call's banner goes once the media is granted.
            place(route, video, group, [room] {
                if (room)
                    room->willStartGroupCall();
            }, over);
        };
        links.canCall = [hooks](const ChatRoute& route) {
            const auto& test = hooks->canCallChat;
            return test ? test(route) : SystemAccount066::canCall(route);
        };
    }
    links.openVideo = [](const VideoLink& link, QWidget* over) -> std::function<void()> {
        QPointer<VideoPlayerProcess> player = VideoPlayerProcess::open(link.videoID, link.canonicalURL(), over);
        return [player] {
            if (player)
                player->end();
        };
    };
    QPointer<AppServices> container(&services);
    links.openCamera = [container](QWidget* over, std::function<void(std::optional<QString>)> use) {
        presentCameraSheet(over, std::make_unique<QtCameraBackend>(), [container] { return callActive(container); },
                           std::move(use));
    };
    // The message menu's complaint goes to the application's report sheet.
    SafetyUI* safety = &services.safetyFlows();
    links.report = [safety](const ChatMessage& message) {
        const std::optional<QString> author = message.senderName.isEmpty() ? std::nullopt
                                                                           : std::optional<QString>(message.senderName);
        safety->report(ReportTarget{ReportTargetType::message, message.id, message.senderId, author});
    };
    // An administrator publishes a member's proposal as an announcement; the pane says how it went.
    QPointer<ChatPane> shown(&pane);
    links.publishAnnouncement = [container, shown](const ChatMessage& message) {
        if (!container)
            return;
        FamiliesWiring::publishAnnouncement(*container, message.text, [shown](QString notice) {
            if (shown)
                shown->toast()->setMessage(notice);
        });
    };
    // An administrator turns a member's proposal into an event or a poll: the form, filled
    // from the message, in a sheet over the pane for the chat's family.
    links.propose = [container, shown, mainState](ChatMessageAction::Kind kind, const ChatMessage& message) {
        using Kind = ChatMessageAction::Kind;
        if (!container || !shown || (kind != Kind::placeInCalendar && kind != Kind::putToVote))
            return;
        const CommunityViewContext context{std::make_shared<CommunityPagesPort>(container->community().current(), &container->auth()),
                                           mainState};
        std::optional<QString> familyId = shown->route().familyId;
        // A proposals chat that says no family (opened from the chat list): the user's first,
        // as the family pages take it; a poll or event without one shows in no family.
        if (CommunityServices* community = container->community().current(); community && !familyId) {
            const QList<Membership> approved = community->myFamilies().approved();
            if (!approved.isEmpty())
                familyId = approved.first().family.id;
        }
        if (kind == Kind::placeInCalendar)
            presentPaneSheet(shown, EventsText::createTitle,
                             CommunityPages::proposalEventSheet(context, message.text, familyId));
        else
            presentPaneSheet(shown, PollsText::createTitle,
                             CommunityPages::proposalPollSheet(context, message.text, familyId));
    };
    ChatPanels* panels = pane.panels();
    // The person's user card over the chat, shown while the pane's request stands; closing
    // the card clears the request.
    const UserCardHost::CardFactory userCards =
        mainState ? UserCardWiring::factory(services, *mainState, PersonCardView::Sheet::user)
                  : UserCardHost::CardFactory();
    auto shownCard = std::make_shared<QPointer<QDialog>>();
    QPointer<ChatPane> host(&pane);
    QObject::connect(panels, &ChatPanels::userCardChanged, &pane, [panels, hooks, userCards, shownCard, host] {
        const auto& request = panels->userCard();
        if (!userCards) {
            const auto& open = hooks->openUserCard;
            if (request && open)
                open(request->userId, nullptr);
            return;
        }
        // Later, not now: this may run inside the card's own close.
        if (QDialog* old = shownCard->data()) {
            *shownCard = nullptr;
            old->hide();
            old->deleteLater();
        }
        if (!request || !host)
            return;
        auto* sheet = new QDialog(host->window());
        sheet->setObjectName(QStringLiteral("userCardSheet"));
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<ChatPanels> requests(panels);
        const auto clear = [requests] {
            if (requests)
                requests->setUserCard(std::nullopt);
        };
        layout->addWidget(userCards(request->userId, clear, sheet));
        // Closed by the window's own means (Escape, its close button): the request goes too.
        QObject::connect(sheet, &QDialog::finished, panels, [clear, sheet, shownCard] {
            if (shownCard->data() == sheet)
                clear();
        });
        *shownCard = sheet;
        sheet->open();
    });
    return links;
}

} // namespace

MacNotificationAudio& ChatPaneWiring::messageSound(AppServices& services)
{
    static QPointer<AppServices> current;
    current = &services;
    static MacNotificationAudio audio(
        soundEffects(), MacNotificationAudio::Links{[] {
                                                        return current ? DesktopNotifier::prefs(current->defaults())
                                                                       : MacNotifier::Prefs{};
                                                    },
                                                    [] { return callActive(current); },
                                                    [] {
                                                        return current ? current->localSettings().messageSound()
                                                                       : MessageSoundChoice::vamoReceived;
                                                    },
                                                    [] { return Date::now(); }},
        // One ledger for every process of this user on the computer (a second window of
        // another account included).
        MessageSoundRules::claims());
    return audio;
}

AccountHeld<ChatRoomModel> ChatPaneWiring::openRoom(AppServices& services, std::shared_ptr<StoreRoomChatList> list,
                                                   const ChatRoute& route)
{
    ChatStore* store = services.chatStore();
    AccountScope* account = services.accountScope();
    if (!store || !list || !account)
        return {};
    AuthSession* auth = &services.auth();
    auto deps = ChatRoomDependencies::standard(services.chatsAPI(), *store, *list, &services.sectionUnread(),
                                               services.socket(), [auth] { return auth->user(); }, nullptr);
    deps.events = &services.events();
    // With the account's registry and lane, so that the inbox prefetch's wait covers what
    // this chat saves.
    AccountHeld<ChatRoomModel> model = account->openRoom(route, std::move(deps));
    // Deleted after the model, so that nothing the model ends with finds the list gone.
    new Keeper(list, model.get());
    return model;
}

void ChatPaneWiring::install(AppServices& services, MainState& state, ChatListStore& store, MainView& main,
                             ChatHeaderRules::NameLookup names, std::shared_ptr<ChatDrafts> drafts)
{
    AppServices* container = &services;
    MainState* mainState = &state;
    AuthSession* session = &services.auth();
    auto list = std::make_shared<StoreRoomChatList>(store, [session]() -> std::optional<QString> {
        const std::optional<User> user = session->user();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    });
    // The media panel's pictures: the feed's address rule and its loader, which carries the
    // token to the server's origin only; without it the kit's source, which carries none.
    MediaPictures& pictures = services.chatMedia().pictures;
    pictures.address = [container](const Attachment& attachment) {
        if (FeedPictureSource* feed = container->feedSources().pictures)
            return feed->address(attachment);
        return mediaImageRequest(attachment, {});
    };
    pictures.load = [container](const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) {
        if (FeedPictureSource* feed = container->feedSources().pictures)
            feed->load(url, context, std::move(deliver));
        else if (KitImageSource* source = KitImageSource::current())
            source->load(url, context, std::move(deliver));
    };
    // Drafts live as long as the view's panes may come and go.
    if (!drafts)
        drafts = std::make_shared<ChatDrafts>();
    ChatListStore* chatList = &store;
    // A family chat's hub and the info panel's subgroups read the account through it.
    std::shared_ptr<FamiliesContext> families = FamiliesWiring::makeContext(services, state);
    main.setChatPane([container, mainState, list, drafts, names, chatList, families](const ChatRoute& route,
                                                                                     bool singlePane) -> QWidget* {
        AccountHeld<ChatRoomModel> opened = ChatPaneWiring::openRoom(*container, list, route);
        // Without a database or an account there is no room to show.
        if (!opened)
            return new QWidget;
        AuthSession* auth = &container->auth();
        const std::optional<User> me = auth->user();
        auto* model = opened.release();
        ChatStore* store = container->chatStore();
        const QTimeZone zone = model->timeZone();
        QPointer<ChatRoomModel> room(model);
        // The pane reaches the room through its port: the chat's facts, state and operations.
        // The pages the chat stores are offered to automatic download, as the list's are.
        MediaDownloadsPort* downloads = &container->mediaDownloads();
        QObject::connect(model, &ChatRoomModel::committedMedia090, model,
                         [downloads](const std::vector<ChatMessage>& messages, const APIRequestSession& session) {
                             downloads->handleIncoming(messages, session);
                         });
        ChatFeedOptions feed;
        AccountSession* account = container->account();
        if (account)
            feed.voice = account->voicePlayer().feedPlayer(route, *model);
        feed.uploads = &container->uploadProgress();
        feed.animations = &container->chatAnimations();
        feed.quoteAdmissions = &container->chatAnimations();
        // A message the user reported shows as the placeholder, from the moment the server took it.
        SafetyPort* reports = &container->safety();
        feed.isReported = [reports](const QString& id) { return reports->isReportedMessage(id); };
        // Senders go by the names the header gives people: the phone book's, else the server's.
        if (names)
            feed.senderName = [names](const ChatMessage& m) {
                return names(m.senderId.isEmpty() ? std::nullopt : std::optional<QString>(m.senderId), m.senderName);
            };
        feed.videoCards = &container->videoCardMetadata();
        feed.pictures = container->feedSources().pictures;
        feed.quoteThumbnails = container->feedSources().quoteThumbnails;
        feed.ratios = container->feedSources().ratios;
        feed.contactCards = container->feedSources().contactCards;
        feed.wallpaper = container->wallpaperMaker();
        auto* pane = new ChatPane(route, model, std::move(feed));
        model->setParent(pane);
        perchBirdOver(*pane->feed(), route.chatId, container->localSettings(), *auth);
        // A family chat shows its hub between the header and the pinned message.
        if (route.type == u"family" && route.familyId && !route.familyId->isEmpty())
            pane->column()->insertWidget(pane->column()->indexOf(pane->pinnedBar()),
                                         new ChatFamilyHub(families, *route.familyId, route.title, pane));
        reports->subscribeReported(pane, [pane, first = true](const QSet<QString>&) mutable {
            if (!std::exchange(first, false))
                pane->feed()->refreshRows();
        });
        // The chat records with its account's recorder, which goes at the sign-out.
        if (account)
            pane->media()->setVoiceRecorder(&account->voiceRecorder());
        pane->setLinks(paneLinks(*pane, mainState, *container));
        // The chat shows what its attachment views cannot do as its toast; the views ask
        // for the nearest chat's action when they fail.
        QPointer<ChatPane> shown(pane);
        MediaToast::set(pane, [shown](const QString& text) {
            if (shown)
                shown->toast()->setMessage(text);
        });
        QPointer<ChatFeedView> feedView(pane->feed());
        const auto mediaToast = [feedView](const QString& text) {
            if (feedView)
                MediaToast::of(feedView)(text);
        };
        if (MediaViewerWindow* viewer = container->mediaViewer().viewer()) {
            openMediaOf(*pane->feed(), *pane->room(), *viewer, me ? me->id : QString());
            if (MediaDownloads* downloads = viewer->downloads())
                fileCommandsOf(*pane->feed(), *downloads, me ? me->id : QString(), mediaToast);
        }
        if (AttachmentFileOpener* opener = container->mediaViewer().fileOpener())
            openFilesOf(*pane->feed(), *opener, mediaToast);
        pane->setDrafts(drafts.get(), ChatDrafts::key(me ? std::optional<QString>(me->id) : std::nullopt, route.chatId));
        auto* commands = new ChatPaneCommands(*pane);
        commands->follow(*mainState);
        ChatMessageDialogs* dialogs = commands->dialogs();
        SocketEventRouter* events = &container->events();
        ChatMessagesAPI* messages = &container->chatsAPI().messages;
        const bool direct = MessageInfoSheet::isDirect(route);
        QPointer<ChatPane> infoOver(pane);
        pane->setDialogs({[dialogs](const ChatMessage& m) { dialogs->confirmDelete(m); },
                          [dialogs](const ChatMessage& m) { dialogs->choosePin(m); },
                          [dialogs](const ChatMessage& m) { dialogs->forward(m); },
                          [infoOver, room, messages, events, direct, route](const ChatMessage& m) {
                              if (!infoOver || !room)
                                  return;
                              auto store = std::make_unique<MessageInfoStore>(
                                  MessageInfoStore::Requests::over(*messages), m, direct, route.title, route.avatarURL,
                                  events);
                              auto* sheet = new MessageInfoSheet(std::move(store), room->delivery(m), infoOver);
                              sheet->setWindowModality(Qt::WindowModal);
                              sheet->setAttribute(Qt::WA_DeleteOnClose);
                              sheet->open();
                          }});
        ChatHeader* header = pane->header();
        header->setSinglePane(singlePane);
        // Block and report from the "Ещё" menu go through the application's flows.
        SafetyUI* safety = &container->safetyFlows();
        header->setSafety(safety);
        // A blocked person's chat offers to unblock instead of the composer.
        pane->gateComposer([safety, route](QWidget* bar) -> QWidget* {
            return new BlockGate(*safety, route.peerId, route.title, bar);
        });
        if (names) {
            header->setNames(names);
            // A phone book read or changed while the chat is open renames its people at once.
            QObject::connect(&MacContacts::shared(), &MacContacts::revisionChanged, pane, [pane] {
                pane->header()->refreshTitle();
                pane->feed()->refreshRows();
            });
        }
        QObject::connect(header, &ChatHeader::backRequested, pane,
                         [mainState] { mainState->send(MainState::Request::closeChat); });
        // The chat-info column, the last of the pane's row, opened from the header.
        ChatsAPI* api = &container->chatsAPI();
        // The card's source lives as long as the column that makes stores over it.
        auto profiles = std::make_shared<ProfileAPI>(ProfileAPI{container->api()});
        ChatPanels* panels = pane->panels();
        // Each opening's port, bound to the sign-in of that moment. An upload's, a leave's or a
        // member's direct chat's outcome reaches the pane and the window also when the column
        // has closed: a group left while its conversation is open closes it.
        auto* info = new ChatInfoSide(
            route,
            [route, store, api, chatList, zone, profiles, auth, mainState,
             toastOn = QPointer<ChatPanels>(panels)](std::optional<PeerPresence> presence,
                                                     QObject* parent) -> ChatInfoPort* {
                ChatInfoDependencies deps = ChatInfoDependencies::forClient(
                    *store, *api, *chatList, zone, profiles.get(), [auth] { return auth->user(); });
                deps.tell = [toastOn](const QString& text) {
                    if (toastOn)
                        toastOn->setToast(text);
                };
                deps.left = [mainState](const QString& chatId) {
                    if (mainState->openChat() && mainState->openChat()->chatId == chatId)
                        mainState->setOpenChat(std::nullopt);
                };
                deps.openChat = [mainState](const ChatRoute& chat) { mainState->open(chat); };
                return new ChatInfoStore(route, std::move(deps), std::move(presence), parent);
            },
            model, panels, ChatInfoSide::seekInRoom(model), pane);
        info->setMedia(&container->chatMedia());
        pane->setSideColumn(info);
        // What the person's card says of the block mirrors into the account's list.
        // The card's answer belongs to the account the pane was opened in.
        const std::optional<QString> owner = me ? std::optional<QString>(me->id) : std::nullopt;
        info->setNoteBlocked([safety, owner](const QString& peer, bool blocked, const QString& name) {
            safety->note(peer, blocked, name, owner);
        });
        info->setPanelSetup([mainState, container, names, safety, families](ChatInfoPanel& panel) {
            panel.setSafety(safety);
            FeatureLinks* hooks = &container->featureLinks();
            if (hooks->startChatCall) {
                panel.setCallStarter([hooks](const ChatRoute& chat, bool video) {
                    if (const auto& start = hooks->startChatCall)
                        start(chat, video);
                });
            }
            panel.setOpenChat([mainState](const ChatRoute& chat) { mainState->open(chat); });
            // The new chat sheet's store, over the client of the sign-in current when it opens.
            panel.setNewChatMaker(
                [container](const UserSearchResult& picked) -> std::shared_ptr<NewChatStore> {
                    if (!container)
                        return nullptr;
                    auto store = std::make_shared<NewChatStore>(false, container->api(), container->chatsAPI());
                    store->preselect(picked);
                    return store;
                },
                [container] {
                    if (container)
                        if (ChatListPort* list = container->chatList())
                            list->refreshSoon();
                });
            // The family's tree settings over the account's kin tree store, the family's tree
            // page and its subgroups.
            panel.setFamilyPage([container, mainState, families](ChatInfoFamilyCard::Screen screen,
                                                                 const QString& familyId, const QString& familyName,
                                                                 PaneNavigator& navigator) -> QWidget* {
                if (screen == ChatInfoFamilyCard::Screen::subgroups)
                    return new SubgroupsView(families, familyId, familyName, true, &navigator);
                AccountScope* account = container ? container->accountScope() : nullptr;
                if (screen == ChatInfoFamilyCard::Screen::tree && account)
                    return TreeWiring::screen(*container, *mainState, familyId, familyName, navigator);
                if (screen == ChatInfoFamilyCard::Screen::settings && account) {
                    QPointer<AccountScope> scope(account);
                    return new FamilySettingsView(
                        [scope, familyId] { return std::make_shared<FamilySettingsModel>(scope->familySettingsStore(familyId)); },
                        familyName, &navigator, std::make_unique<PanelImagePicker>());
                }
                return new PendingScreen(ChatInfoFamilyCard::title(screen), nullptr, &navigator);
            });
            if (names)
                panel.setNames([names](const QString& userId, const QString& fallback) { return names(userId, fallback); });
        });
        // One search store per opened search, over the client of the sign-in current then.
        APIClient* client = &api->frame.api();
        panels->setSearchMaker([client](const ChatRoute& chat) {
            return std::make_unique<MessageSearchStore>(*client, chat.chatId, chat.title);
        });
        header->setSearchAvailable(true);
        pane->setOnClose([room] {
            if (room)
                room->close();
        });
        model->track([room]() -> QCoro::Task<void> {
            if (!room)
                co_return;
            auto preparing = room->prepare();
            co_await std::move(preparing);
            if (!room || room->isClosed())
                co_return;
            room->open();
            auto loading = room->load();
            co_await std::move(loading);
        });
        return pane;
    });
}

} // namespace qelt
