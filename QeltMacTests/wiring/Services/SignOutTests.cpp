// Two people sign in and out in turn in one process, in the application's real
// container over the fake server: the first one's account ends the moment her sign-out
// starts (her open room with it), and nothing of hers reaches the second: not his list,
// his rooms, the message database, the cached answers or the media files.

#include "ChatPaneServerFixture.h"

#include "Services/AccountSession.h"
#include "Services/MediaViewerLink.h"
#include "TreeCanvas/KinPhotoCache.h"
#include "ViewKit/UserAvatar.h"

#include "Login/LoginView.h"

#include "Cache/JSONDiskCache.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatStore.h"
#include "MediaCache/MediaFileService.h"
#include "Secrets/TokenStore.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qelt;
using namespace qelt::test;

namespace {

// Runs the application against a fake server with two group chats, one for each person who signs
// in, and a media file service that the accounts' ends are tied to. Alice is u1 and Boris u2; u3
// belongs to both groups and never signs in here.
class SignOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = TestServer::withSeed(TestServer::threeUsersSeed());
        // Alice is only in the first group and Boris only in the second, so the chat ids tell
        // whose list is shown.
        addChat("c-alice", "Алиса и Вера", {"u1", "u3"});
        addChat("c-boris", "Борис и Вера", {"u2", "u3"});
        app = std::make_unique<SignedInApp>(server->baseURL().toString().chopped(4), home.path());
        MediaFileService::Options options;
        options.server = server->baseURL();
        files = std::make_unique<MediaFileService>(
            network, std::make_shared<MediaFileCache>(media.filePath(QStringLiteral("cache")), 1 << 20),
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, options);
        // The tests store pictures in this service of their own, so it has to be tied to the
        // accounts' ends by hand; otherwise the sign-out would not reach it.
        endMediaWithEachAccount(*app->services, files.get(), nullptr, nullptr);
    }

    void addChat(const char* id, const char* title, const QStringList& members)
    {
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", id}, {"type", "group"}, {"title", QString::fromUtf8(title)},
                                    {"members", QJsonArray::fromStringList(members)}});
    }

    // False both when the chat is not in the list and when there is no list, as after a sign-out.
    // A test that means the first waits for another chat to be listed before it asks.
    bool listed(const char* chatId) const
    {
        ChatListPort* list = app->services->chatList();
        if (!list)
            return false;
        for (const ChatSummary& chat : list->chats())
            if (chat.id == QLatin1String(chatId))
                return true;
        return false;
    }

    // Runs the lookup to its end; empty when no file is kept for the address.
    std::optional<QString> cached(const QUrl& address) { return runTask(files->cachedFile(address)); }

    // Destruction goes from the last member to the first: the file service, then the application,
    // then the server, network and folders they use.
    TempHome home;
    QTemporaryDir media;
    QNetworkAccessManager network;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedInApp> app;
    std::unique_ptr<MediaFileService> files;
};

} // namespace

TEST_F(SignOutTest, NothingOfTheFirstAccountReachesTheSecondAndItsRoomsEndAsItsSignOutStarts)
{
    const QUrl photo = server->url(QStringLiteral("/uploads/alice-photo.jpg"));
    // In the second round Alice comes back after Boris, so what his sign-out leaves behind is put
    // to the test as well.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Alice, with her group open and a message of hers sent and stored.
        ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        ASSERT_TRUE(waitUntil([&] { return listed("c-alice"); }, SignedInApp::patience));
        // The round's number makes the text unique; otherwise the message of round 0, still on the
        // server, could be taken for the one just sent.
        const QString text = QStringLiteral("Только для Алисы %1").arg(round);
        QPointer<ChatRoomModel> room =
            liveRoom(app->openChat(ChatRoute::make(QStringLiteral("c-alice"), QStringLiteral("Алиса и Вера"),
                                                   std::nullopt, QStringLiteral("group"))));
        ASSERT_TRUE(room);
        // Waiting lets events run, during which the room may be destroyed, so the pointer is
        // checked again at each look.
        ASSERT_TRUE(waitUntil([&] { return room && room->isOpened(); }, SignedInApp::patience));
        ASSERT_TRUE(room->sendText(text));
        ASSERT_TRUE(waitUntil([&] { return room && accepted(*room, text); }, SignedInApp::patience));
        const auto stored = runTask(app->services->chatStore()->inbox().cachedWindow120(QStringLiteral("c-alice"), 50));
        // Shows that the database holds her messages now; without this the empty result under
        // Boris would prove nothing.
        ASSERT_TRUE(stored && !stored->messages.empty());
        // A picture she saw, in the media files.
        QTemporaryDir source;
        QFile picture(source.filePath(QStringLiteral("p.jpg")));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly) && picture.write("jpeg bytes") > 0);
        picture.close();
        ASSERT_TRUE(runTask(files->store(picture.fileName(), photo)));
        // The same precondition for the picture: it must be found while she is signed in.
        ASSERT_TRUE(cached(photo));

        // Her sign-out: everything of her account ends at once, her room first.
        auto signingOut = app->services->signOut();
        // signOut() runs up to its first suspension as it is called, and no event has been
        // processed since. So these three checks hold for the very start of the sign-out, not for
        // its end.
        EXPECT_FALSE(room) << "the open room outlived the start of the sign-out";
        EXPECT_EQ(app->services->accountScope(), nullptr);
        EXPECT_EQ(app->services->chatList(), nullptr);
        // The rest of the sign-out, after which the status has changed as well.
        runTask(std::move(signingOut));
        EXPECT_EQ(app->services->auth().status(), AuthSession::Status::unauthenticated);

        // Boris, in the same process.
        ASSERT_TRUE(app->signIn(QStringLiteral("boris"), QStringLiteral("boris-password")));
        // His own chat must be there first: in a list not yet loaded hers would be missing for the
        // wrong reason.
        ASSERT_TRUE(waitUntil([&] { return listed("c-boris"); }, SignedInApp::patience));
        EXPECT_FALSE(listed("c-alice"));
        ASSERT_NE(app->services->accountScope(), nullptr);
        EXPECT_TRUE(app->services->accountScope()->rooms().empty()) << "a room of hers is in his scope";
        // Asks his store for her chat by its id. No stored window and an empty one are both right.
        const auto hers = runTask(app->services->chatStore()->inbox().cachedWindow120(QStringLiteral("c-alice"), 50));
        EXPECT_TRUE(!hers || hers->messages.empty()) << "her messages are in the database";
        // Cached answers are kept under the user they belong to, which must now be Boris's id.
        EXPECT_EQ(app->services->cache().scope().user, std::optional<QString>(QStringLiteral("u2")));
        EXPECT_FALSE(cached(photo)) << "her picture is answered to him";
        // Leaves nobody signed in, as the next round expects.
        runTask(app->services->signOut());
        ASSERT_EQ(app->services->auth().status(), AuthSession::Status::unauthenticated);
    }
}

// What once lived in the process for whoever was signed in is each account's now: her
// channels and the photos of her tree end with her, and his are his own from the start.
TEST_F(SignOutTest, TheNextAccountsChannelsAndTreePhotosAreItsOwn)
{
    const QString hers = QStringLiteral("Только для Алисы");
    const QString photo = QStringLiteral("http://media.test/alice-relative.jpg");
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    // Valid only until her sign-out, so it is not used after that.
    AccountScope* alice = app->services->accountScope();
    ASSERT_NE(alice, nullptr);
    const std::optional<VamoChannel> made =
        runTask(alice->channels().create(hers, QStringLiteral("alice_only"), QString()));
    ASSERT_TRUE(made);
    // Her own list is fetched from the server, so it shows the new channel only after a refresh.
    runTask(alice->channelDiscovery().refreshMine());
    const auto named = [&](const std::vector<VamoChannel>& channels) {
        return std::any_of(channels.begin(), channels.end(), [&](const VamoChannel& c) { return c.name == hers; });
    };
    // The channel has to be in both her lists, this one and the catalog below, for its absence
    // from his to mean something.
    ASSERT_TRUE(named(alice->channelDiscovery().mine()));
    runTask(alice->channels().load());
    ASSERT_TRUE(named(alice->channels().channels()));
    // Her relative's photo, in her tree's photos.
    struct Pictures final : KitImageSource {
        // Answers inside the call with a plain image made on the spot, so the photo's address is
        // never contacted.
        void load(const QUrl&, QObject*, std::function<void(const QImage&)> deliver) override
        {
            QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::green);
            deliver(image);
        }
    } pictures;
    // The image source is one for the whole process. The former one is kept to be put back at the
    // end, as the test's own lives only in this function's frame.
    KitImageSource* before = KitImageSource::current();
    KitImageSource::setCurrent(&pictures);
    KinPhotoCache& herPhotos = app->services->account()->kinPhotos();
    // The first request for the photo starts its loading; the wait below sees it become ready.
    herPhotos.image(photo);
    EXPECT_TRUE(waitUntil([&] { return herPhotos.isReady(photo); }, SignedInApp::patience));
    // Watches the object itself: it turns null only if her photo cache is destroyed, not merely
    // emptied.
    QPointer<KinPhotoCache> herPhotosLeft(&herPhotos);

    runTask(app->services->signOut());
    EXPECT_FALSE(herPhotosLeft) << "her tree's photos outlived her sign-out";

    ASSERT_TRUE(app->signIn(QStringLiteral("boris"), QStringLiteral("boris-password")));
    AccountScope* boris = app->services->accountScope();
    ASSERT_NE(boris, nullptr);
    // Asked before any fetch, when a list left over in the process would still show. The refresh
    // below then asks what the server gives him.
    EXPECT_FALSE(named(boris->channelDiscovery().mine())) << "her channels are his list's before any fetch";
    EXPECT_TRUE(boris->channels().channels().empty()) << "her catalog is his";
    runTask(boris->channelDiscovery().refreshMine());
    EXPECT_FALSE(named(boris->channelDiscovery().mine()));
    KinPhotoCache& hisPhotos = app->services->account()->kinPhotos();
    // Neither ready, failed nor loading: his cache has never heard of the address.
    EXPECT_FALSE(hisPhotos.isReady(photo));
    EXPECT_FALSE(hisPhotos.hasFailed(photo));
    EXPECT_FALSE(hisPhotos.isLoading(photo));
    KitImageSource::setCurrent(before);
}

// The server ends her sign-in (her token expired, its refresh refused): her account
// takes the same one end, before her tokens go, her open room with it; the next one
// signed in here sees nothing of hers.
TEST_F(SignOutTest, ASignInTheServerEndsEndsItsAccountBeforeItsTokensGoAndLeavesTheNextOneNothing)
{
    const QUrl photo = server->url(QStringLiteral("/uploads/alice-photo.jpg"));
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_TRUE(waitUntil([&] { return listed("c-alice"); }, SignedInApp::patience));
    QPointer<ChatRoomModel> room = liveRoom(app->openChat(
        ChatRoute::make(QStringLiteral("c-alice"), QStringLiteral("Алиса и Вера"), std::nullopt, QStringLiteral("group"))));
    ASSERT_TRUE(room);
    ASSERT_TRUE(waitUntil([&] { return room && room->isOpened(); }, SignedInApp::patience));
    QTemporaryDir source;
    QFile picture(source.filePath(QStringLiteral("p.jpg")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly) && picture.write("jpeg bytes") > 0);
    picture.close();
    ASSERT_TRUE(runTask(files->store(picture.fileName(), photo)));

    // Three outcomes: empty when the signal never came, true when her tokens were still there at
    // her account's end, false when they had gone.
    std::optional<bool> tokensAtTheEnd;
    // Watched for this test's span only: the next account's end, at the fixture's sign-out,
    // would write into this frame long gone.
    QObject watch;
    QObject::connect(app->services.get(), &AppServices::accountEnding, &watch, [&] {
        // Read inside the signal, since the tokens are removed soon after it.
        tokensAtTheEnd = app->services->tokens().accessToken().has_value();
    });
    // The refresh first: a request refused in between would otherwise renew the pair.
    server->control("POST", QStringLiteral("/__test/revoke-refresh"),
                    QJsonObject{{QStringLiteral("token"), *app->services->tokens().refreshToken()}});
    // With the refresh token revoked and the access token expired, the next request is refused and
    // cannot renew the pair, which ends the sign-in.
    server->expireTokensOf(QStringLiteral("u1"));
    // The request is only the trigger. Whether it throws does not matter; the session's status
    // below is what counts.
    try {
        runTask(app->services->api().get(QStringLiteral("/users/me")));
    } catch (...) {
    }
    ASSERT_TRUE(waitUntil([&] { return app->services->auth().status() == AuthSession::Status::unauthenticated; },
                          SignedInApp::patience));
    // Fails for false and also for empty, so a signal that never came is not taken for the right
    // order.
    EXPECT_EQ(tokensAtTheEnd, std::optional<bool>(true)) << "her account ended after her tokens had gone";
    EXPECT_FALSE(room) << "her room outlived her sign-in";
    EXPECT_EQ(app->services->accountScope(), nullptr);
    EXPECT_EQ(app->services->chatList(), nullptr);
    // The notice tells this end from a sign-out of her own: it says that the sign-in expired.
    EXPECT_EQ(app->services->auth().endNotice(), std::optional<SessionEnd>(SessionEnd::expired));

    ASSERT_TRUE(app->signIn(QStringLiteral("boris"), QStringLiteral("boris-password")));
    ASSERT_TRUE(waitUntil([&] { return listed("c-boris"); }, SignedInApp::patience));
    EXPECT_FALSE(listed("c-alice"));
    EXPECT_TRUE(app->services->accountScope()->rooms().empty());
    const auto hers = runTask(app->services->chatStore()->inbox().cachedWindow120(QStringLiteral("c-alice"), 50));
    EXPECT_TRUE(!hers || hers->messages.empty()) << "her messages are in the database";
    EXPECT_EQ(app->services->cache().scope().user, std::optional<QString>(QStringLiteral("u2")));
    EXPECT_FALSE(cached(photo)) << "her picture is answered to him";
}

// Signed in, the window holds no sign-in or waiting page; each end of a sign-in (her own sign-out,
// the server's end of his) brings a new one, empty: nothing of the last person's sign-in shows.
TEST_F(SignOutTest, TheWindowDropsTheSignInPageWhileSignedInAndShowsANewOneAtEachEnd)
{
    RootView& view = *app->view;
    // Takes the window from the waiting page to the sign-in page, since nobody is signed in yet.
    runTask(app->services->start());
    ASSERT_TRUE(waitUntil([&] { return view.page() == RootPage::signIn; }, SignedInApp::patience));
    // Signs in through the page's own fields, as a person would. It returns a result instead of
    // asserting, so the ASSERT_TRUE around each call stops the test itself and prints which step
    // failed.
    const auto signInOnThePage = [&](const QString& login, const QString& password) -> ::testing::AssertionResult {
        auto* page = view.findChild<LoginView*>();
        // Asks for visibility relative to the view, which holds even when the view itself is not
        // shown on screen.
        if (!page || !page->isVisibleTo(&view) || !page->passwordForm())
            return ::testing::AssertionFailure() << "no sign-in page shows";
        PasswordLoginForm* form = page->passwordForm();
        form->identifier()->setText(login);
        form->password()->setText(password);
        form->submit();
        // Waits for the socket as well as the page, so that the connection is up before the test
        // ends the sign-in.
        if (!waitUntil([&] { return view.page() == RootPage::main && app->services->socket().isConnected(); },
                       SignedInApp::patience))
            return ::testing::AssertionFailure() << "the main view did not come";
        // The old page may be destroyed a little after the main page comes, so its absence is
        // waited for, not read at once.
        if (!waitUntil([&] { return view.findChild<LoginView*>() == nullptr; }, SignedInApp::patience))
            return ::testing::AssertionFailure() << "the sign-in page stayed in the window";
        // Nor the waiting page: the main page alone.
        auto* pages = view.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // The search above takes direct children only, so a stack inside the main page cannot be
        // counted by mistake.
        if (!pages || pages->count() != 1)
            return ::testing::AssertionFailure() << "pages kept: " << (pages ? pages->count() : 0);
        return ::testing::AssertionSuccess();
    };
    // Used after both kinds of end. A failed ASSERT leaves only this lambda, not the test that
    // calls it.
    const auto newPageAfterTheEnd = [&] {
        ASSERT_TRUE(waitUntil([&] { return view.page() == RootPage::signIn; }, SignedInApp::patience));
        auto* page = view.findChild<LoginView*>();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisibleTo(&view));
        ASSERT_NE(page->passwordForm(), nullptr);
        // The fields were filled with the last person's login and password, so empty ones show
        // that the page was made anew and not brought back.
        EXPECT_TRUE(page->passwordForm()->identifier()->text().isEmpty());
        EXPECT_TRUE(page->passwordForm()->password()->text().isEmpty());
    };

    ASSERT_TRUE(signInOnThePage(QStringLiteral("alice"), QStringLiteral("alice-password")));
    runTask(app->services->signOut());
    newPageAfterTheEnd();

    ASSERT_TRUE(signInOnThePage(QStringLiteral("boris"), QStringLiteral("boris-password")));
    // Boris's sign-in is ended by the server: first his refresh token is revoked, then his access
    // token expires, so the request below cannot renew them.
    server->control("POST", QStringLiteral("/__test/revoke-refresh"),
                    QJsonObject{{QStringLiteral("token"), *app->services->tokens().refreshToken()}});
    server->expireTokensOf(QStringLiteral("u2"));
    try {
        runTask(app->services->api().get(QStringLiteral("/users/me")));
    } catch (...) {
    }
    // Here nothing ran a sign-out to its end beforehand, so the wait inside covers the whole way
    // from the refused request to the new page.
    newPageAfterTheEnd();
}
