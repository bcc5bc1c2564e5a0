/*
 * Builds what a channel pane needs from the container and ties the channel catalog sheet to the
 * window's state. paneContext fills a set of closures that reach the account, the feed and the
 * chat list when they are called, and each pane made by install gets its own context, while the
 * media loader is shared through the main window. The catalog is driven in both directions: the
 * state's flag opens and closes the sheet, and a sheet that finishes clears the flag.
 */
#include "Services/ChannelsWiring.h"

#include "Channels/MacChannelsCatalog.h"
#include "Channels/ChannelLinks.h"
#include "Channels/MacChannelPane.h"
#include "FeedApi/FeedAPI.h"
#include "Feed/FeedForwardItem.h"
#include "FeedStore/FeedForwardStore.h"
#include "Recipients/MacRecipients054.h"
#include "SafetyViews/SafetyUI.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "ChannelRooms/ChannelMediaLoader.h"
#include "Runtime/PublicImageLoader.h"
#include "Services/AppServices.h"
#include "ChannelRooms/ChannelRooms.h"
#include "Services/ChannelServices.h"
#include "Services/FeedWiring.h"
#include "Services/PublicImages.h"
#include "Services/ServicePorts.h"
#include "Recipients/SystemRecipient066.h"
#include "Support/Error.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {

// What the panes of one main window share: the public media loader of their videos.
class ChannelMediaHolder final : public QObject {
public:
    // Being a child of the window's widget, the holder and its loader are destroyed with it.
    explicit ChannelMediaHolder(QObject* parent) : QObject(parent) {}
    ChannelMediaLoader loader;
};

// The picker sends only to the chats of the list that may take it, as the list is when asked.
RecipientBatch::MaySendTo sendable(AppServices* s)
{
    return SystemRecipient066::sendableIn(
        [s] { return s->chatList() ? s->chatList()->chats() : std::vector<ChatSummary>(); });
}

} // namespace

// The first call for a widget creates the loader and later calls find it again among the direct
// children, so panes share one only if they pass the same holder. The holder must not be null.
ChannelMediaLoader& ChannelsWiring::mediaLoader(QWidget* holder)
{
    // Told apart by its C++ type: without a meta-object of its own, findChild took the
    // window's first child of any kind for it.
    for (QObject* child : holder->children())
        if (auto* media = dynamic_cast<ChannelMediaHolder*>(child))
            return media->loader;
    return (new ChannelMediaHolder(holder))->loader;
}

std::optional<QUrl> ChannelsWiring::commentLink(const Post& post, const QString& commentId)
{
    const std::optional<QString> channel = post.channelOf();
    if (!channel)
        return std::nullopt;
    return ChannelLinks::contentURL(*channel, post.id, commentId);
}

ChannelPaneContext ChannelsWiring::paneContext(AppServices& services, MainState& state, QWidget* holder)
{
    ChannelPaneContext context;
    // The closures below keep the container and the state as plain pointers, so both must outlive
    // the pane. The two that save media hold a QPointer instead and pass it on.
    AppServices* s = &services;
    MainState* m = &state;
    ChannelMediaLoader* media = &mediaLoader(holder);
    context.state = &state;
    context.pictures = &publicImages(services);
    // A channel link opens its channel here; any other web address goes to the browser.
    context.openURL = [m](const QUrl& url) {
        // A link that names a post or a comment carries those ids along, so the channel can open
        // at that place.
        if (const std::optional<ChannelLinks::Destination> link = ChannelLinks::destination(url.toString(QUrl::FullyEncoded))) {
            m->openChannel(link->channelId, ChannelDestination{link->channelId, link->postId, link->commentId});
            return;
        }
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(url);
    };
    StoreChannelRoom::Links links;
    links.media = media;
    links.fetchPost = [s](QString postId) -> QCoro::Task<LinkedPostAnswer> {
        APIClient& api = s->api();
        // Taken before the wait, so the request belongs to the sign-in that asked for it.
        const APIRequestSession session = api.requestSession();
        // The account's feed client, whose invalidations the post's answer must see.
        AccountScope* account = s->accountScope();
        // Copied out because the scope may be destroyed during the wait; after the co_await only
        // this copy is consulted, never the account pointer.
        const AccountLifetime lifetime = account ? account->lifetime() : AccountLifetime();
        FeedAPI feed = account ? account->feedAPI() : FeedAPI(api);
        try {
            auto [post, json] = co_await feed.fetchPost(postId, session);
            Q_UNUSED(json);
            // A post that arrives after its account has ended is thrown away, and the pane gets an
            // empty answer.
            if (!lifetime.alive())
                co_return LinkedPostAnswer{};
            co_return LinkedPostAnswer{std::move(post), false};
        } catch (const CancellationError&) {
            // Cancelling is not a failure, so it gives the same empty answer as an ended account.
            co_return LinkedPostAnswer{};
        } catch (...) {
            // The flag is true only for a failure met while the account still lives; one that
            // comes after its end is not marked.
            co_return LinkedPostAnswer{std::nullopt, lifetime.alive()};
        }
    };
    context.callInProgress = [s] { return s->account() && s->account()->hasActiveCall(); };
    // Forwarding sends the post's link into the chosen chats while the post is on screen.
    context.forward = [s](const Post& post, const QUrl& link, std::function<bool()> maySend, QWidget* over) {
        std::shared_ptr<FeedForwardStore> store =
            FeedForwardStore::overChats(s->chatsAPI(), s->api().requestSession(), std::move(maySend));
        // The sheet gets a copy of the list as it is now, while sendable reads the list again when
        // asked. A chat that leaves the list while the sheet is open may still be shown, but is
        // judged by the newer list.
        std::vector<ChatSummary> targets = s->chatList() ? s->chatList()->chats() : std::vector<ChatSummary>();
        auto* sheet = new MacRecipients054(store->recipientBatch({FeedForwardItem::fromPost(post, link)}, sendable(s)), std::move(targets),
                                          over);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // This closure also keeps the store alive for as long as the sheet exists. Closing deletes
        // the sheet, which resets the store and then lets go of this reference.
        QObject::connect(sheet, &QObject::destroyed, [store] { store->reset(); });
        sheet->open();
    };
    // The report flow's presenter over the main window takes it from here.
    context.report = [s](const Post& post, QWidget*) {
        s->safetyFlows().report(ReportTarget{ReportTargetType::post, post.id, post.author.id, post.author.name()});
    };
    links.saveMedia = [held = QPointer<AppServices>(s)](Post post, QWidget* over, std::function<bool()> stillWanted) {
        return FeedWiring::saveMedia(std::move(post), over, held, std::move(stillWanted));
    };
    context.savesMedia = true;
    context.views.saveMedia = [held = QPointer<AppServices>(s)](Post post, QWidget* over,
                                                                std::function<void(std::optional<QString>)> told) {
        FeedWiring::saveMediaTold(std::move(post), over, held, std::move(told));
    };
    // The account's catalog opens the channel; a pane made while nobody is signed in gets
    // a store of its own that no list follows.
    context.open = [s, links](const QString& id) -> std::shared_ptr<ChannelRoom> {
        // links was copied when this closure was made, so a link has to be filled in above it to
        // reach the rooms.
        std::shared_ptr<ChannelStore> store;
        if (AccountScope* account = s->accountScope())
            store = account->channels().open(id);
        else
            store = std::make_shared<ChannelStore>(id, ChannelsAPI(s->api()), FeedAPI(s->api()), std::nullopt,
                                                   ChannelStore::OnListChanged());
        return std::make_shared<StoreChannelRoom>(std::move(store), links);
    };
    context.views.user = [s]() -> std::optional<User> { return s->auth().user(); };
    // A copy, so openURL must be assigned before this line.
    context.views.openLink = context.openURL;
    context.views.report = [s](const ReportTarget& target, QWidget*, std::function<void()>) {
        s->safetyFlows().report(target);
    };
    context.views.forward = [s](std::vector<FeedForwardItem> items, std::function<bool()> maySend, QWidget* over,
                                std::function<void(bool)> closed) {
        std::shared_ptr<FeedForwardStore> store =
            FeedForwardStore::overChats(s->chatsAPI(), s->api().requestSession(), std::move(maySend));
        std::vector<ChatSummary> targets = s->chatList() ? s->chatList()->chats() : std::vector<ChatSummary>();
        auto* sheet = new MacRecipients054(store->recipientBatch(std::move(items), sendable(s)), std::move(targets),
                                          over ? over->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The captured store lives as long as the connection, that is until the sheet is deleted.
        // The callback gets true for an accepted sheet and false for any other way of closing.
        QObject::connect(sheet, &QDialog::finished, sheet, [closed, store](int result) {
            if (closed)
                closed(result == QDialog::Accepted);
        });
        sheet->open();
    };
    context.views.commentLink = &ChannelsWiring::commentLink;
    context.wallpaper = s->wallpaperMaker();
    context.myId = [s]() -> std::optional<QString> {
        const auto user = s->auth().user();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    };
    return context;
}

void ChannelsWiring::install(AppServices& services, MainState& state, MainView& main)
{
    AppServices* s = &services;
    MainState* m = &state;
    QPointer<MainView> view(&main);
    main.setChannelPane([s, m, view](const QString& channelId) -> QWidget* {
        // The main view is passed as the holder, which is why all panes made here share one media
        // loader.
        return new MacChannelPane(channelId, paneContext(*s, *m, view.data()));
    });
    // Both connections below share this one guarded pointer. It becomes null by itself when the
    // sheet is deleted, so no code has to clear it.
    auto catalog = std::make_shared<QPointer<MacChannelsCatalog>>();
    QObject::connect(&state, &MainState::showChannelCatalogChanged, &main, [s, m, view, catalog](bool shown) {
        if (!view)
            return;
        if (!shown) {
            if (*catalog)
                (*catalog)->close();
            return;
        }
        AccountScope* account = s->accountScope();
        // A request while a sheet still exists opens no second one, and with nobody signed in
        // there is no store to show.
        if (*catalog || !account)
            return;
        // The port is made first because the sheet takes it by reference, then becomes the sheet's
        // child. Children are deleted after the sheet's own destructor has run, so the reference
        // holds until then.
        auto* port = new StoreChannelCatalog(account->channels());
        auto* sheet = new MacChannelsCatalog(*port, *m, view->window());
        port->setParent(sheet);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        *catalog = sheet;
        // Covers a sheet the user dismisses: without clearing the flag the state would still say
        // the catalog is shown, and the next request would be no change to react to.
        QObject::connect(sheet, &QDialog::finished, view, [m] { m->setShowChannelCatalog(false); });
        sheet->open();
    });
    // The catalog is the account's: it closes as the account ends, before its store goes.
    QObject::connect(s, &AppServices::accountEnding, &main, [catalog] {
        if (*catalog)
            (*catalog)->close();
    });
}

} // namespace qelt
