/*
 * Drives the channel pane, its settings and new-post sheets, the catalog and the video sheet with
 * canned answers per route, then checks texts, geometry, pixels and the requests sent. The fixture
 * builds a channel store over the fake exchange, and show() registers the answers, makes the pane
 * and pumps events until loading ends. Whatever the pane reads when it opens (answers, link
 * destination, wallpaper, media loader) must therefore be set before show(). A test may also drive
 * the store through `opened`, and the pane follows the store's changes. Several tests change the
 * shared theme and put it back at the end.
 */
#include "FeedApi/FeedFixture.h"

#include "Channels/MacChannelsCatalog.h"
#include "Channels/ChannelComposerSheet.h"
#include "Channels/MacChannelPane.h"
#include "Channels/MacChannelSettings.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "Channels/MacWeatherView.h"
#include "ChannelsStore/ChannelsStore.h"
#include "ChatPane/ChatHeader.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "FeedParts/MacPublicImage.h"
#include "MainState/MainState.h"
#include "ChannelRooms/ChannelRooms.h"
#include "ViewKit/IconButton.h"
#include <QtCore/QScopeGuard>
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include "ViewKit/KitSpinner.h"
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace qelt;
using namespace qelt::test;

namespace {

// Posts p<first>.. newest first, a minute apart, with a few lines of text each.
QByteArray posts(int first, int count, const char* extra = "")
{
    // The page is built as JSON text. `extra` lands straight after the createdAt value inside the
    // object, so it has to begin with a comma, as in `, "canReact": true`. The same extra goes
    // into each post of the page.
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        // A higher number is an older post: p1 gets minute 999,999 and p20 gets minute 999,980.
        // posts(21, 5) thus continues posts(1, 20) without overlap, from minute 999,979 down to
        // 999,975.
        const qint64 minute = qint64(1'000'000) - (first + i);
        out += (i ? "," : "") + QByteArray(R"({"id": "p)") + QByteArray::number(first + i)
            + R"(", "text": "Публикация\nв несколько\nстрок", "channelId": "ch", "author": {"id": "a1"}, "createdAt": ")"
            + ISODate::string(Date::fromMilliseconds(minute * 60'000)).toUtf8() + "\"" + extra + "}";
    }
    // With a count of 0 the loop adds nothing and this is the empty list "[]".
    return out + "]";
}

// Pumps the event loop in slices of up to 10 ms until the condition holds or five seconds have
// passed. The condition runs many times, so it must bear repetition; several callers use it to
// assign a menu pointer, which simply gets assigned again on the next pass.
bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer patience(5000);
    while (!condition() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition that came true during the last slice still
    // counts, and a timeout gives false. A condition that holds at once is evaluated twice without
    // any events processed between.
    return condition();
}

// Takes the texts in menu order. A plain separator is an action with an empty text, so it shows up
// here as an empty string: comparing the list with expected entries also proves that there is no
// separator among them.
QStringList entries(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

// Holds what a channel pane needs to live: the list of stores, the store the pane opened and the
// pane itself, along with the answers and records for its links to the outside. Tests shape the
// fields first, call show(), and then look at the pane, at `opened` or at the recorded calls.
class MacChannelPaneTest : public FeedTest {
protected:
    // The base goes first, because the store list is built from the client and the API it sets up.
    void SetUp() override
    {
        FeedTest::SetUp();
        list = std::make_unique<ChannelsStore>(ChannelsAPI(*client), *api, nullptr, [] {});
    }
    // Undone in the reverse of the order of making: the pane, whose room shares the store, then
    // the store, then the list, and the base last. This runs after the test's body has ended, so a
    // pane that uses an object local to the body has to be reset inside the body.
    void TearDown() override
    {
        pane.reset();
        opened.reset();
        list.reset();
        FeedTest::TearDown();
    }
    // The posts' wallpaper; none unless a test gives one.
    std::function<QWidget*()> wallpaper;
    // Builds the pane's ports anew on each call. The wallpaper is copied here, while the media
    // loader and the linked answer are read later through `this`, when the channel is opened or
    // the linked post is fetched.
    ChannelPaneContext context()
    {
        ChannelPaneContext c;
        // Run by the pane to get its room. It puts a StoreChannelRoom over the store from the list
        // and keeps that store in `opened`, so a test can call the store directly while the pane
        // shows it. The store also outlives the pane, as `opened` shares it.
        c.open = [this](const QString& id) -> std::shared_ptr<ChannelRoom> {
            StoreChannelRoom::Links links;
            // Notes the id before answering, so `fetched` tells whether the post was asked for at
            // all. The answer is whatever `linked` holds when the coroutine runs.
            links.fetchPost = [this](QString postId) -> QCoro::Task<LinkedPostAnswer> {
                fetched << postId;
                co_return linked;
            };
            // Saves nothing: it stores the post's id with the `wanted` predicate and reports no
            // value. Keeping the predicate lets a test ask it again after the call has finished,
            // for example once the pane is hidden.
            links.saveMedia = [this](Post post, QWidget*, std::function<bool()> wanted)
                -> QCoro::Task<std::optional<QString>> {
                saving.emplace_back(post.id, wanted);
                co_return std::nullopt;
            };
            // Read as the channel is opened, so a test that needs videos sets `media` before
            // show().
            links.media = media;
            opened = list->open(id);
            return std::make_shared<StoreChannelRoom>(opened, links);
        };
        c.state = &state;
        c.savesMedia = true;
        // The reader's own id. Posts from posts() are by "a1", so they are someone else's unless
        // `extra` gives the author "me".
        c.myId = [] { return std::optional<QString>(QStringLiteral("me")); };
        c.wallpaper = wallpaper;
        c.report = [](const Post&, QWidget*) {};
        c.forward = [](const Post&, const QUrl&, std::function<bool()>, QWidget*) {};
        return c;
    }
    // Registers the channel and its first page, then opens a pane of 700 by 500 and waits for it
    // to load. The answers come first because showing the pane starts the requests. A test that
    // calls this more than once resets the pane in between, and later answers for the same route
    // replace these.
    void show(const char* channel, QByteArray page)
    {
        answer(QStringLiteral("/channels/ch"), 200, channel);
        answer(QStringLiteral("/channels/ch/posts"), 200, std::move(page));
        pane = std::make_unique<MacChannelPane>(QStringLiteral("ch"), context());
        pane->resize(700, 500);
        // Showing the pane runs its link task once.
        pane->show();
        settle();
    }
    // Works in two steps: it waits up to five seconds for the room to stop loading, then turns the
    // event loop twenty more times for the work that follows, such as queued signals and layout.
    // It reports no timeout, so a load that hangs shows up in the expectations after it. The pane
    // must exist.
    void settle()
    {
        QDeadlineTimer patience(5000);
        while (!patience.hasExpired() && pane->room()->loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // The ids from the top of the view down, which is oldest first: the reverse of the page the
    // server sends and of the order in the store.
    std::vector<QString> shownIds() const
    {
        std::vector<QString> out;
        for (const Post& p : pane->postsView()->posts())
            out.push_back(p.id);
        return out;
    }

    // Carries the destination of an opened link to the pane; openChannel() on it must come before
    // show() for the pane to find it.
    MainState state;
    std::unique_ptr<ChannelsStore> list;
    // The store of the channel the pane opened last.
    std::shared_ptr<ChannelStore> opened;
    // Made by show() or by the test itself, and reset by TearDown() at the latest.
    std::unique_ptr<MacChannelPane> pane;
    // The ids asked for through a link, in order. It stays empty when the pane refuses a link
    // without asking, and it grows over several panes of one test unless cleared.
    QStringList fetched;
    LinkedPostAnswer linked;
    // The videos' loader; none unless a test gives one.
    ChannelMediaLoader* media = nullptr;
    // Each save asked for: the post and whether it is still wanted.
    std::vector<std::pair<QString, std::function<bool()>>> saving;
};

// A follower without a role: sees the count of five but has no action at the bottom and no owner
// block in the settings.
const char* const member = R"({"id": "ch", "name": "Новости семьи", "slug": "family_news", "subscribed": true, "_count": {"members": 5}})";
// The channel's owner, who may publish and manage bots. It carries no member count.
const char* const owner = R"({"id": "ch", "name": "Новости семьи", "slug": "family_news", "subscribed": true, "role": "owner"})";

} // namespace

// The title is a plain button: held down, it looks as it does at rest.
TEST_F(MacChannelPaneTest, TheHeldDownTitleLooksAsItDoesAtRest)
{
    // setDown() changes the button's look without a click, so the title's action does not run. The
    // two grabs are compared pixel by pixel, and a pressed shade or a shifted text would tell them
    // apart.
    show(member, posts(1, 1));
    auto* title = pane->findChild<QPushButton*>(QStringLiteral("channelTitle"));
    ASSERT_TRUE(title);
    const QImage rest = title->grab().toImage();
    title->setDown(true);
    EXPECT_EQ(title->grab().toImage(), rest);
}

TEST_F(MacChannelPaneTest, OldestFirstScrolledToTheLatestOnce)
{
    // Twenty posts come as p1 to p20, newest first, and the view turns them round: p20 on top, p1
    // at the bottom. The page is long enough to scroll in a pane 500 high, which the maximum above
    // 0 proves; without that, "value equals maximum" would hold for an unscrolled list too.
    show(member, posts(1, 20));
    const std::vector<QString> ids = shownIds();
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.front(), "p20");
    EXPECT_EQ(ids.back(), "p1");
    QScrollBar* bar = pane->postsView()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // After a page of twenty there may be more, so the button for older posts is offered; the next
    // test shows it going after a shorter page of five.
    EXPECT_TRUE(pane->postsView()->loadOlderRect());
    EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("Новости семьи"));
    EXPECT_EQ(pane->subtitleLabel()->text(), QStringLiteral("Канал · 5 подписчиков"));
    // A subscriber who may not publish has no action at the bottom.
    EXPECT_FALSE(pane->bottomAction()->isVisible());
    EXPECT_TRUE(fetched.isEmpty());
}

TEST_F(MacChannelPaneTest, OlderPostsLoadWithoutAJump)
{
    show(member, posts(1, 20));
    QScrollBar* bar = pane->postsView()->verticalScrollBar();
    // Away from both ends, so neither staying at the top nor sticking to the bottom can pass for
    // keeping the place.
    bar->setValue(bar->maximum() / 2);
    const std::optional<QString> top = pane->postsView()->postAt(QPoint(350, 5));
    ASSERT_TRUE(top);
    // A card's rectangle is in the list's own coordinates; less the scroll value it is the place
    // on screen. If 600 pixels of older cards are put above a card at 1000 with the list scrolled
    // to 990, the card moves to 1600 and the scroll value must become 1590 for the difference to
    // stay 10.
    const int before = pane->postsView()->cardRect(*top)->top() - bar->value();
    // Replaces the first page's answer on the same route, so the request from loadMore() gets p21
    // to p25, all older than p20.
    answer(QStringLiteral("/channels/ch/posts"), 200, posts(21, 5));
    runTask(opened->loadMore());
    EXPECT_EQ(shownIds().front(), "p25");
    EXPECT_EQ(pane->postsView()->cardRect(*top)->top() - bar->value(), before);
    EXPECT_FALSE(pane->postsView()->loadOlderRect());
}

TEST_F(MacChannelPaneTest, AChannelNotYetLoadedAndTheActions)
{
    // With the channel's own request failing, the pane falls back to the general title and a count
    // of 0, offers no action and shows the server's message as the error.
    answer(QStringLiteral("/channels/ch"), 500, R"({"message": "сбой"})");
    pane = std::make_unique<MacChannelPane>(QStringLiteral("ch"), context());
    pane->resize(700, 500);
    pane->show();
    settle();
    EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("Канал"));
    EXPECT_EQ(pane->subtitleLabel()->text(), QStringLiteral("Канал · 0 подписчиков"));
    EXPECT_FALSE(pane->bottomAction()->isVisible());
    EXPECT_EQ(pane->errorLabel()->text(), QStringLiteral("сбой"));
    pane.reset();

    // An admin who has not subscribed is offered the subscription first; the new post button
    // stands there for the subscribed owner below.
    show(R"({"id": "ch", "subscribed": false, "role": "admin"})", posts(1, 2));
    EXPECT_EQ(pane->bottomAction()->text(), QStringLiteral("Подписаться"));
    // Subscribing is the prominent button, a new post a plain one.
    EXPECT_EQ(pane->bottomAction()->look(), TextButtonLook::primary);
    pane.reset();
    show(owner, posts(1, 2));
    EXPECT_EQ(pane->bottomAction()->text(), QStringLiteral("Новая публикация"));
    EXPECT_EQ(pane->bottomAction()->look(), TextButtonLook::secondary);
}

// The header's name stays on one line: a name a little too long shrinks (to 0.8 of the
// headline at most), a longer one is then cut with «…».
TEST_F(MacChannelPaneTest, ALongNameShrinksBeforeItIsCut)
{
    // The name must be longer than the headline has room for at the widths below, yet the widths
    // are computed from its measured length, so the test does not depend on the font installed.
    show(R"({"id": "ch", "name": "Новости садового товарищества «Рассвет» и всех его соседей по берегу реки"})",
         posts(1, 2));
    ElidedLabel* title = pane->titleLabel();
    const QFont headline = ViewTheme::current().styleFont(KitTextStyle::headline);
    const QString name = title->fullText();
    const double whole = QFontMetricsF(headline).horizontalAdvance(name);
    const struct {
        double share;
        // The shares lie on the three sides of the two limits. At 1.3 the name fits as it is; at
        // 0.9 it fits once shrunk to about nine tenths, which is above the floor of 0.8; at 0.5
        // even the floor is too wide, so it is both shrunk and cut.
        bool shrunk, cut;
    } cases[] = {{1.3, false, false}, {0.9, true, false}, {0.5, true, true}};
    // The pane is resized by the difference between the wanted and the present width of the title,
    // which works as long as the rest of the header keeps its width. With a text of 400, a share
    // of 0.9 and a title 500 wide in a pane of 700, the pane becomes 700 + 360 - 500 = 560.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        // The pane as wide as gives the name this share of the room its whole text takes.
        pane->resize(pane->width() + int(whole * c.share) - title->width(), 500);
        QCoreApplication::processEvents();
        // The margin of 0.01 point keeps rounding of the font size from counting as shrinking, and
        // likewise at the floor below.
        EXPECT_EQ(title->font().pointSizeF() < headline.pointSizeF() - 0.01, c.shrunk) << title->font().pointSizeF();
        EXPECT_GE(title->font().pointSizeF(), headline.pointSizeF() * 0.8 - 0.01);
        EXPECT_EQ(title->text().endsWith(QStringLiteral("…")), c.cut) << title->text().toStdString();
        // Cutting alters the drawn text alone; the accessible name stays whole in the three cases.
        EXPECT_EQ(title->accessibleName(), name);
    }
}

TEST_F(MacChannelPaneTest, ALinkedPostIsAddedOnceAndCentred)
{
    Post old;
    old.id = QStringLiteral("old");
    old.channelId = QStringLiteral("ch");
    old.text = QStringLiteral("Давняя публикация");
    // Between p10 and p11 of the page: not in the store's list, shown in its place.
    old.createdAt = Date::fromMilliseconds((qint64(1'000'000) - 10) * 60'000 - 30'000);
    linked.post = old;
    // Set before show(), as the pane takes up the destination when it is shown. The fixture
    // answers the fetch with `linked`, which is already filled in above.
    state.openChannel(QStringLiteral("ch"), ChannelDestination{QStringLiteral("ch"), QStringLiteral("old"), std::nullopt});
    show(member, posts(1, 20));
    EXPECT_EQ(fetched, QStringList{QStringLiteral("old")});
    const std::vector<QString> ids = shownIds();
    // p20 down to p11 take the places 0 to 9. The linked post is half a minute older than p10 and
    // half a minute newer than p11, so it lands at 10, with p10 after it.
    EXPECT_EQ(ids[10], "old");
    // Guards against the post being put in again when the pane updates after the fetch.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), QStringLiteral("old")), 1);
    const QRect card = *pane->postsView()->cardRect(QStringLiteral("old"));
    const int middle = card.center().y() - pane->postsView()->verticalScrollBar()->value();
    // The card's middle may be off the viewport's by half the card's height and 20 pixels more, so
    // the viewport's middle has to fall on the card or within 20 pixels of it. This leaves room
    // for rounding and spacing but not for a card at the edge.
    EXPECT_NEAR(middle, pane->postsView()->viewport()->height() / 2, card.height() / 2 + 20);
}

// The post a link opened outside the store's list takes a reaction like the listed ones.
TEST_F(MacChannelPaneTest, APostALinkOpenedOutsideTheListTakesAReaction)
{
    Post old;
    old.id = QStringLiteral("old");
    old.channelId = QStringLiteral("ch");
    old.text = QStringLiteral("Давняя публикация");
    // The post is made by hand and not by posts(), so the right to react has to be given here.
    old.canReact = true;
    old.createdAt = Date::fromMilliseconds((qint64(1'000'000) - 10) * 60'000 - 30'000);
    linked.post = old;
    state.openChannel(QStringLiteral("ch"), ChannelDestination{QStringLiteral("ch"), QStringLiteral("old"), std::nullopt});
    show(member, posts(1, 20));
    // The route names the linked post, which is not in the store's page. The answer is needed
    // before the choice in the menu sends the request.
    answer(QStringLiteral("/posts/old/react"), 200, R"({"count": 1, "myReaction": "love"})");
    ChannelPostsView* view = pane->postsView();
    const std::optional<QRect> heart = view->reactionRect(QStringLiteral("old"));
    ASSERT_TRUE(heart);
    // reactionRect() is in the list's coordinates and the click goes to the viewport, so the point
    // is converted for the present scroll position; without it the click would miss as soon as the
    // list is scrolled.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->toViewport(heart->center()));
    QPointer<QMenu> menu;
    // The menu comes up through the event loop, so it is polled for. The assignment inside the
    // condition is meant: it keeps the popup found and yields false while it is null. QPointer
    // turns null if the menu is deleted.
    ASSERT_TRUE(eventually([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    menu->actions().at(1)->trigger(); // love
    menu->close();
    // Counts the requests for this route: none yet keeps the wait going, and a second one would
    // make it fail.
    EXPECT_TRUE(eventually([&] {
        return std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.path == u"/posts/old/react"; }) == 1;
    }));
}

// Saving the photos of a post a link opened outside the list goes on while the pane shows it.
TEST_F(MacChannelPaneTest, SavingALinkedPostsPhotosLastsWhileThePaneShowsIt)
{
    Post old;
    old.id = QStringLiteral("old");
    old.channelId = QStringLiteral("ch");
    old.text = QStringLiteral("Давняя публикация");
    old.media = JSONValue::fromData(R"([{"kind": "image", "url": "/uploads/a.png"}])");
    old.createdAt = Date::fromMilliseconds((qint64(1'000'000) - 10) * 60'000 - 30'000);
    linked.post = old;
    // The photo's post reaches the pane by the link alone, as the page below holds just p1 and p2.
    // The save therefore has to judge "still shown" by what the pane shows and not by the store's
    // list.
    state.openChannel(QStringLiteral("ch"), ChannelDestination{QStringLiteral("ch"), QStringLiteral("old"), std::nullopt});
    show(member, posts(1, 2));
    QMenu* menu = pane->postMenu(QStringLiteral("old"));
    ASSERT_TRUE(menu);
    QAction* save = nullptr;
    // Looked up by its text, so other entries can be added or moved without touching this test.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Сохранить фото и видео…"))
            save = action;
    ASSERT_TRUE(save);
    save->trigger();
    ASSERT_TRUE(eventually([&] { return !saving.empty(); }));
    EXPECT_EQ(saving.front().first, QStringLiteral("old"));
    // The stored predicate works out its answer at each call: the same function says yes while the
    // pane is on screen and no right after hide(), which is how a running save learns to stop.
    EXPECT_TRUE(saving.front().second());
    pane->hide();
    EXPECT_FALSE(saving.front().second());
}

TEST_F(MacChannelPaneTest, LinkedPostsThatAreNotShown)
{
    // One row per reason not to show a linked post. `asked` says whether the post is requested at
    // all, and `toast` is the message expected, with no value for silence.
    struct Case {
        const char* name;
        const char* channel;
        QString postId;
        LinkedPostAnswer answer;
        bool asked;
        std::optional<QString> toast;
    };
    // A post the server does return, but of another channel: it is fetched, then dropped without a
    // message.
    Post elsewhere;
    elsewhere.id = QStringLiteral("p9");
    elsewhere.channelId = QStringLiteral("other");
    // The first two links lead to a request and the last two do not: "../admin" cannot stand as
    // one segment of a request's path and is refused beforehand, and the weather channel has no
    // posts to show. Of the four, the missing post alone tells the reader something.
    const std::vector<Case> cases = {
        {"gone", member, QStringLiteral("p9"), LinkedPostAnswer{std::nullopt, true}, true, StoreChannelRoom::unavailablePostText},
        {"another channel's", member, QStringLiteral("p9"), LinkedPostAnswer{elsewhere, false}, true, std::nullopt},
        {"no path segment", member, QStringLiteral("../admin"), LinkedPostAnswer{}, false, std::nullopt},
        {"weather channel", R"({"id": "ch", "slug": "vladikavkaz_weather"})", QStringLiteral("p9"), LinkedPostAnswer{},
         false, std::nullopt},
    };
    for (const Case& test : cases) {
        // Without this the ids asked for in the first two cases would still be there and make the
        // later ones look asked.
        fetched.clear();
        linked = test.answer;
        state.openChannel(QStringLiteral("ch"), ChannelDestination{QStringLiteral("ch"), test.postId, std::nullopt});
        show(test.channel, posts(1, 2));
        EXPECT_EQ(!fetched.isEmpty(), test.asked) << test.name;
        EXPECT_EQ(pane->toast()->message(), test.toast) << test.name;
        EXPECT_FALSE(pane->linkedPost()) << test.name;
        // Gives the next case a fresh pane, with its own toast and link to follow.
        pane.reset();
    }
}

TEST_F(MacChannelPaneTest, PostMenuEntries)
{
    // The photo in `extra` is what brings in the entry for saving; compared with the second half
    // of the test, its absence takes the entry away.
    show(member, posts(1, 1, R"(, "media": [{"kind": "image", "url": "/uploads/a.png"}])"));
    QMenu* menu = pane->postMenu(QStringLiteral("p1"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("Комментарии"), QStringLiteral("Скопировать текст"),
                                          QStringLiteral("Сохранить фото и видео…"), QStringLiteral("Скопировать ссылку"),
                                          QStringLiteral("Переслать"), QStringLiteral("Пожаловаться")}));
    pane.reset();
    // The owner's own post without media: deletion, no report, no saving.
    show(owner, posts(1, 1, R"(, "author": {"id": "me"}, "canDeletePost": true)"));
    menu = pane->postMenu(QStringLiteral("p1"));
    EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("Комментарии"), QStringLiteral("Скопировать текст"),
                                          QStringLiteral("Скопировать ссылку"), QStringLiteral("Переслать"),
                                          QStringLiteral("Удалить")}));
    // Deletion stands last and carries the mark of a destructive entry, while the first entry does
    // not.
    EXPECT_TRUE(menu->actions().back()->property("destructive").toBool());
    EXPECT_FALSE(menu->actions().front()->property("destructive").toBool());
}

TEST_F(MacChannelPaneTest, TheDraftStaysAndPhotosUploadInOrder)
{
    show(owner, posts(1, 1));
    QTemporaryDir folder;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        QImage image(40 + i, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        files << folder.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(image.save(files.back()));
    }
    // The draft lives in the pane and not in the sheet, which is why the test can fill it before a
    // sheet exists and find it again after one is dismissed.
    pane->draftText = QStringLiteral("Фото с дачи");
    // Eight items are there and three files are picked, which would make eleven. The draft ends at
    // ten, so two of the files join it and the third is left out.
    for (int i = 0; i < 8; ++i)
        pane->draftMedia.push_back({QStringLiteral("photo"), QStringLiteral("/u/%1.jpg").arg(i), {}, {}, {}, {}});
    // The upload answers through the runtime-free multipart route of the fake exchange.
    answer(QStringLiteral("/chats/upload"), 200, R"({"url": "/uploads/new.jpg", "width": 40, "height": 30})");
    pane->uploadPicked(files);
    // The flag is up as soon as uploadPicked() returns, before the event loop has run, so the pane
    // cannot be asked for a second upload in the gap unnoticed.
    EXPECT_TRUE(pane->uploading());
    EXPECT_TRUE(eventually([&] { return !pane->uploading(); }));
    EXPECT_EQ(pane->draftMedia.size(), 10u);
    EXPECT_EQ(pane->draftMedia.back().kind, "photo");
    EXPECT_FALSE(pane->uploading());
    pane->openComposer();
    auto* composer = pane->findChild<ChannelComposerSheet*>();
    ASSERT_TRUE(composer);
    // Dismissing the sheet keeps both the draft and the sheet: the same `composer` is used after
    // the second openComposer() and shows the text again, ready to publish.
    composer->reject();
    pane->openComposer();
    EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral("Фото с дачи"));
    EXPECT_TRUE(composer->publishButton()->isEnabled());
    composer->reject();

    // The route that served the page now answers the publication. The draft is emptied once that
    // answer has arrived, not when publishing starts, so the wait below covers the whole round
    // trip.
    answer(QStringLiteral("/channels/ch/posts"), 200, R"({"id": "new", "text": "Фото с дачи"})");
    pane->publishDraft();
    EXPECT_TRUE(eventually([&] { return pane->draftText.isEmpty() && pane->draftMedia.empty(); }));
    // The last request sent is the publication, and its body carries the ten items of the draft.
    const JSONValue body = *sent.back().body;
    EXPECT_EQ(body["media"].array()->size(), 10u);
}

// With the keys alone the sheet's buttons are reached from the text: Tab leaves it as typed.
TEST_F(MacChannelPaneTest, TabLeavesThePostsTextForTheSheetsButtons)
{
    show(owner, posts(1, 1));
    pane->openComposer();
    auto* composer = pane->findChild<ChannelComposerSheet*>();
    ASSERT_TRUE(composer);
    // Focus is followed through QApplication::focusWidget(), which knows just the active window's
    // focus, so the sheet has to be active first.
    composer->activateWindow();
    composer->textField()->setFocus();
    // QTest::keyClicks() converts the characters to Latin-1, so a Cyrillic word would not arrive
    // as typed.
    QTest::keyClicks(composer->textField(), QStringLiteral("Subbotnik"));
    // A plain text field would put a tab character into the text. Here the text must be unchanged
    // and the focus elsewhere; checking one without the other would miss half of it.
    QTest::keyClick(composer->textField(), Qt::Key_Tab);
    EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral("Subbotnik"));
    EXPECT_NE(QApplication::focusWidget(), composer->textField());
    composer->reject();
}

// Whatever the sheet showed before, it is as high as what it shows now: no band over the title.
TEST_F(MacChannelPaneTest, TheNewPostSheetFitsWhatItShowsWithTheTitleAtTheTop)
{
    show(owner, posts(1, 1));
    pane->draftText = QStringLiteral("Субботник");
    for (int i = 0; i < 3; ++i)
        pane->draftMedia.push_back({QStringLiteral("photo"), QStringLiteral("/u/%1.jpg").arg(i), {}, {}, {}, {}});
    pane->openComposer();
    auto* composer = pane->findChild<ChannelComposerSheet*>();
    ASSERT_TRUE(composer);
    const QWidget* title = composer->findChild<QWidget*>(QStringLiteral("sheetTitle"));
    ASSERT_TRUE(title);
    // Measures the sheet from top to bottom in its present state and is called after each change.
    // The name of the state goes into the messages, as the same numbers are checked six times.
    const auto fits = [&](const char* state) {
        QCoreApplication::processEvents();
        EXPECT_EQ(composer->width(), 540) << state;
        EXPECT_EQ(title->geometry().top(), 20) << state;
        // A sheet taller than its content would hand the spare height to a row; the title at its
        // own hinted height, 20 from the top, shows that it did not take it.
        EXPECT_EQ(title->height(), title->sizeHint().height()) << state;
        // Its rows one under the other, 14 apart, and 20 under the last.
        std::vector<QRect> rows;
        for (const QWidget* child : composer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                rows.push_back(child->geometry());
        // Children come in the order they were made, which need not be the order on screen, so
        // they are sorted by their top edge before the gaps are measured.
        std::sort(rows.begin(), rows.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (rows[i].top() != rows[i - 1].top()) { // the buttons share a row
                // QRect::bottom() is the last row of pixels inside, hence the extra 1. A row at 20
                // with a height of 24 has its bottom at 43; the next row at 58 gives 58 - 43 - 1 =
                // 14.
                EXPECT_EQ(rows[i].top() - rows[i - 1].bottom() - 1, 14) << state << " row " << i;
            }
        }
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(composer->height() - rows.back().bottom() - 1, 20) << state;
    };
    fits("three items");
    // Changing the draft's vector tells nobody, so the signal is sent by hand; the open sheet then
    // drops its item rows and has to shrink.
    pane->draftMedia.clear();
    Q_EMIT pane->draftChanged();
    fits("the items gone");
    composer->reject();
    pane->openComposer();
    fits("opened again");
    pane->draftMedia.push_back({QStringLiteral("video"), QStringLiteral("/u/v.mp4"), {}, {}, {}, {}});
    Q_EMIT pane->draftChanged();
    fits("an item added while it is open");

    // The refused publication adds an error line to the open sheet, which makes it grow by that
    // line and its gap. The wait is for the line itself, since the answer comes through the event
    // loop.
    answer(QStringLiteral("/channels/ch/posts"), 500, R"({"message": "Публикация не принята"})");
    pane->publishDraft();
    ASSERT_TRUE(eventually([&] { return composer->errorLabel()->isVisible(); }));
    EXPECT_EQ(composer->errorLabel()->text(), QStringLiteral("Публикация не принята"));
    fits("a failed publication");
    composer->reject();
}

TEST_F(MacChannelPaneTest, AFailedUploadSaysWhyAndSkipsTheRestOfThePick)
{
    // Real image files, written to a folder that goes with the test, because the upload reads what
    // it is given.
    QTemporaryDir folder;
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        files << folder.filePath(QStringLiteral("q%1.png").arg(i));
        ASSERT_TRUE(image.save(files.back()));
    }
    // One failed answer per row, with the message the toast should show.
    struct Case {
        const char* name;
        int status;
        const char* body;
        QString toast;
    };
    // A status of 200 is not enough: without an address, or with an empty one, the upload counts
    // as failed and gets the general network message. A refusal that brings its own message has
    // that message shown instead.
    const Case cases[] = {
        {"no address", 200, R"({"thumbUrl": "/t.jpg"})", QStringLiteral("Ошибка сети. Проверьте подключение.")},
        {"an empty address", 200, R"({"url": ""})", QStringLiteral("Ошибка сети. Проверьте подключение.")},
        {"the server's own words", 413, R"({"message": "Файл слишком большой"})", QStringLiteral("Файл слишком большой")},
    };
    for (const Case& c : cases) {
        show(owner, posts(1, 1));
        answer(QStringLiteral("/chats/upload"), c.status, c.body);
        pane->uploadPicked(files);
        EXPECT_TRUE(eventually([&] { return !pane->uploading(); })) << c.name;
        // Two files were picked and neither is in the draft.
        EXPECT_TRUE(pane->draftMedia.empty()) << c.name;
        EXPECT_EQ(pane->toast()->message(), c.toast) << c.name;
        pane.reset();
    }
}

TEST_F(MacChannelPaneTest, WhileTheStoreIsBusyOnlyTheFiveActionButtonsWait)
{
    show(owner, posts(1, 1));
    answer(QStringLiteral("/channels/ch/bots"), 200, R"([{"id": "b1", "name": "Публикатор"}])");
    // The sheet works on the pane's room, so the pane has to outlive it. It does: the sheet goes
    // at the end of the body and the pane in TearDown().
    MacChannelSettings sheet(pane->room(), [] {});
    sheet.show();
    ASSERT_TRUE(eventually([&] { return !opened->bots().empty(); }));
    // Creating a bot needs a name. With the field filled, a disabled button during the request can
    // be put down to the busy store and not to an empty name.
    sheet.botNameField()->setText(QStringLiteral("Второй"));
    // The bot rows are made afresh with every change of the store: look the button up each time.
    const auto revoke = [&]() -> QPushButton* {
        for (QPushButton* button : sheet.findChildren<QPushButton*>())
            if (button->accessibleName() == QStringLiteral("Отозвать Публикатор") && !button->isHidden())
                return button;
        return nullptr;
    };
    ASSERT_TRUE(revoke());
    // The expectations inside the hook count for nothing if the hook is not run, so it leaves a
    // mark that is checked at the end.
    bool checked = false;
    // Run by the exchange while the request for this route is under way, which is the moment the
    // store is busy. The checks cannot stand after runTask(), because the store is idle again by
    // then.
    during[QStringLiteral("/channels/ch")] = [&] {
        // Lets the sheet take up the store's change to busy before its buttons are looked at.
        QCoreApplication::processEvents();
        EXPECT_TRUE(opened->busy());
        EXPECT_FALSE(sheet.createBotButton()->isEnabled());
        EXPECT_FALSE(sheet.muteButton()->isEnabled());
        const QList<QPushButton*> buttons = sheet.findChildren<QPushButton*>();
        int rows = 0;
        for (QPushButton* button : buttons)
            if (button->accessibleName() == QStringLiteral("Отозвать Публикатор")) {
                ++rows;
                EXPECT_TRUE(button->isEnabled());
            }
        // At least one row, not exactly one: rows replaced by a store change may still be waiting
        // for deletion and be found as well.
        EXPECT_GE(rows, 1);
        EXPECT_TRUE(sheet.botNameField()->isEnabled());
        checked = true;
    };
    answer(QStringLiteral("/channels/ch"), 200, owner);
    ASSERT_TRUE(runTask(opened->saveSettings(QStringLiteral("Новости"), QString(), true, true)));
    EXPECT_TRUE(checked);
}

TEST_F(MacChannelPaneTest, TheSettingsHeaderAndCardAreTwelveApartInsideTwentyOfPadding)
{
    show(member, posts(1, 1));
    MacChannelSettings sheet(pane->room(), [] {});
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.size(), QSize(520, 650));
    const QWidget* title = sheet.findChild<QWidget*>(QStringLiteral("sheetTitle"));
    const QWidget* close = sheet.findChild<QWidget*>(QStringLiteral("closeSettings"));
    const QScrollArea* card = sheet.findChild<QScrollArea*>();
    ASSERT_TRUE(title && close && card);
    EXPECT_EQ(title->geometry().left(), 20);
    // The title and the close button share a row but may differ in height, so the header begins at
    // the higher of the two tops and ends, below, at the lower of the two bottoms.
    EXPECT_EQ(std::min(title->geometry().top(), close->geometry().top()), 20);
    const int headerBottom = std::max(title->geometry().bottom(), close->geometry().bottom());
    EXPECT_EQ(card->geometry().top() - headerBottom - 1, 12);
    EXPECT_EQ(sheet.height() - card->geometry().bottom() - 1, 20);
    // The owner block's three dividers are the kit's one-point lines in the divider colour.
    EXPECT_EQ(sheet.ownerBlock()->findChildren<HubDivider*>().size(), 3);
    for (const QFrame* frame : sheet.findChildren<QFrame*>())
        EXPECT_NE(frame->frameShape(), QFrame::HLine);
}

TEST_F(MacChannelPaneTest, SettingsButtonsPerRoleAndTheTokenShownOnce)
{
    show(member, posts(1, 1));
    {
        // In a scope of its own, so this sheet is gone before the pane whose room it uses is reset
        // below.
        MacChannelSettings sheet(pane->room(), [] {});
        sheet.show();
        EXPECT_EQ(sheet.subscribeButton()->text(), QStringLiteral("Покинуть канал"));
        EXPECT_TRUE(sheet.muteButton()->isVisible());
        EXPECT_FALSE(sheet.ownerBlock()->isVisible());
    }
    pane.reset();
    show(owner, posts(1, 1));
    answer(QStringLiteral("/channels/ch/bots"), 200, "[]");
    MacChannelSettings sheet(pane->room(), [] {});
    sheet.show();
    EXPECT_FALSE(sheet.subscribeButton()->isVisible());
    EXPECT_TRUE(sheet.ownerBlock()->isVisible());
    EXPECT_FALSE(sheet.tokenBlock()->isVisible());
    // A name made of line breaks alone counts as no name.
    sheet.botNameField()->setText(QStringLiteral("\n\n"));
    EXPECT_FALSE(sheet.createBotButton()->isEnabled());
    sheet.botNameField()->setText(QStringLiteral("Публикатор"));
    EXPECT_TRUE(sheet.createBotButton()->isEnabled());
    // Takes the place of the empty list on the same route: it is the answer to the creation, and
    // the one that brings the token.
    answer(QStringLiteral("/channels/ch/bots"), 200, R"({"id": "b1", "name": "Публикатор", "token": "t0k3n"})");
    ASSERT_TRUE(runTask(opened->createBot(QStringLiteral("Публикатор"))));
    EXPECT_TRUE(sheet.tokenBlock()->isVisible());
    EXPECT_EQ(sheet.tokenField()->echoMode(), QLineEdit::Password);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("vamo-channel-bot.txt"));
    // The spy has to be there before saveToken(), or a signal sent at once would be lost. The
    // outcome comes as the signal's first argument, true for a written file.
    QSignalSpy saved(&sheet, &MacChannelSettings::tokenSaved);
    sheet.saveToken(path);
    ASSERT_TRUE(eventually([&] { return saved.size() == 1; }));
    EXPECT_TRUE(saved.front().front().toBool());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("t0k3n"));
    // Masks out the rights of the group and of others to read and expects nothing left: a token
    // file must be readable for its owner alone.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // Hiding the sheet makes the store forget the token, so showing the sheet again cannot bring
    // it back.
    sheet.hide();
    EXPECT_FALSE(opened->botSecret());
    // isVisible() would be false for whatever is inside a hidden sheet. isVisibleTo() asks whether
    // the block would show if the sheet did, so it proves that the block itself was hidden.
    EXPECT_FALSE(sheet.tokenBlock()->isVisibleTo(&sheet));
}

// The bots' rows and the new token's warning, field and button are children of the card
// like the rest of the owner's block: 16 apart.
TEST_F(MacChannelPaneTest, TheBotRowsAndTheTokenBlockKeepTheCardsSpacing)
{
    show(owner, posts(1, 1));
    answer(QStringLiteral("/channels/ch/bots"), 200,
           R"([{"id": "b1", "name": "Публикатор"}, {"id": "b2", "name": "Второй"}])");
    MacChannelSettings sheet(pane->room(), [] {});
    sheet.resize(520, 650);
    sheet.show();
    ASSERT_TRUE(eventually([&] { return opened->bots().size() == 2; }));
    // Answers the creation. The sheet now has a new bot in the list and a token to show at the
    // same time, which puts both kinds of rows on the card.
    answer(QStringLiteral("/channels/ch/bots"), 200, R"({"id": "b3", "name": "Третий", "token": "t0k3n"})");
    ASSERT_TRUE(runTask(opened->createBot(QStringLiteral("Третий"))));
    ASSERT_TRUE(sheet.tokenBlock()->isVisible());
    // The rows of earlier lists go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // processEvents() does not by itself carry out the deletions put off with deleteLater() here,
    // hence the explicit sending before it. This pass then lays out the rows that are left; stale
    // rows would otherwise be measured too.
    QCoreApplication::processEvents();
    // A bot's row is found as the parent of its revoke button and sorted by height on the card, as
    // the order of the children says nothing about their places.
    std::vector<QWidget*> rows;
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button->accessibleName().startsWith(QStringLiteral("Отозвать ")))
            rows.push_back(button->parentWidget());
    ASSERT_GE(rows.size(), 2u);
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->y() - rows[i - 1]->geometry().bottom() - 1, 16) << i;
    std::vector<QWidget*> token;
    for (QWidget* child : sheet.tokenBlock()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            token.push_back(child);
    // Exactly three visible children: one more, or one hidden, would make the gaps below mean
    // something else.
    ASSERT_EQ(token.size(), 3u);
    std::sort(token.begin(), token.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (std::size_t i = 1; i < token.size(); ++i)
        EXPECT_EQ(token[i]->y() - token[i - 1]->geometry().bottom() - 1, 16) << i;
}

// The channel's header takes the surface of a theme switched while the channel is open.
TEST_F(MacChannelPaneTest, TheHeaderTakesTheSurfaceOfASwitchedTheme)
{
    // The theme is shared by the whole process, so the colours found here are put back at the end
    // for the tests that follow.
    const KitColors saved = ViewTheme::current().colors();
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::lightDefault()));
    show(owner, posts(1, 1));
    auto* header = pane->findChild<QWidget*>(QStringLiteral("channelHeader"));
    ASSERT_NE(header, nullptr);
    // The pane was made under the light theme, so dark comes first: starting with light would
    // change nothing and prove nothing. Going back to light then shows that the second switch is
    // followed as well.
    for (const Palette& palette : {Palette::darkDefault(), Palette::lightDefault()}) {
        ViewTheme::current().setColors(KitColors::fromPalette(palette));
        EXPECT_EQ(header->palette().color(QPalette::Window), withOpacity(ViewTheme::current().colors().surface, 0.85))
            << (palette.isDark() ? "dark" : "light");
    }
    ViewTheme::current().setColors(saved);
}

// The header's back, share and refresh symbols carry no font of their own: each is as
// large as body text and grows with the text scale.
TEST_F(MacChannelPaneTest, TheHeadersSymbolsAreBodyTextAtTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // A scope guard, so the scale is restored even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    show(owner, posts(1, 1));
    auto* header = pane->findChild<QWidget*>(QStringLiteral("channelHeader"));
    ASSERT_NE(header, nullptr);
    QStringList symbols;
    for (const IconButton* button : header->findChildren<IconButton*>())
        symbols << button->systemImage();
    // Sorted, so the comparison does not rest on the order in which the buttons were made.
    symbols.sort();
    EXPECT_EQ(symbols, QStringList({QStringLiteral("arrow.clockwise"), QStringLiteral("chevron.left"),
                                    QStringLiteral("square.and.arrow.up")}));
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        // The buttons made at the old scale are asked again after the change: they must follow it
        // without the header being built anew.
        for (const IconButton* button : header->findChildren<IconButton*>())
            EXPECT_DOUBLE_EQ(button->symbolBox(), KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale))
                << button->systemImage().toStdString();
    }
}

// The warning over a new bot's token is in the system orange of the theme in force.
TEST_F(MacChannelPaneTest, TheTokenWarningIsInTheSystemOrangeLightAndDark)
{
    show(owner, posts(1, 1));
    const KitColors saved = ViewTheme::current().colors();
    for (const Palette& palette : {Palette::lightDefault(), Palette::darkDefault()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        ViewTheme::current().setColors(KitColors::fromPalette(palette));
        // Made afresh under each palette, so this checks the colour a sheet starts with.
        MacChannelSettings sheet(pane->room(), [] {});
        const QLabel* warning = nullptr;
        // The label has no name to find it by, so its text picks it out; a change of wording makes
        // the ASSERT below fail and not the colour check.
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Токен показан один раз. Сохраните его перед закрытием."))
                warning = label;
        ASSERT_TRUE(warning);
        EXPECT_EQ(warning->palette().color(QPalette::WindowText), systemColor(SystemColor::orange, palette.isDark()));
    }
    ViewTheme::current().setColors(saved);
}

// The note under "Боты-публикаторы" is a text of the card in its caption size, not a
// secondary note: only the slug line is drawn in the secondary colour.
TEST_F(MacChannelPaneTest, TheBotsNoteIsInTheCardsTextColour)
{
    show(owner, posts(1, 1));
    MacChannelSettings sheet(pane->room(), [] {});
    const QLabel* note = nullptr;
    for (const QLabel* label : sheet.findChildren<QLabel*>())
        if (label->text()
            == QStringLiteral("Скрипт работает на вашем компьютере или сервере. Токен даёт доступ только к этому каналу."))
            note = label;
    ASSERT_TRUE(note);
    EXPECT_EQ(note->palette().color(QPalette::WindowText), ViewTheme::current().colors().text);
    EXPECT_EQ(note->font().pointSizeF(), ViewTheme::current().styleFont(KitTextStyle::caption).pointSizeF());
}

TEST_F(MacChannelPaneTest, TheCatalogsHeaderAndSearchFieldAreTwelveApartInsideTwentyOfPadding)
{
    // The catalog needs the store list and the main state but no pane, so show() is not called
    // here.
    StoreChannelCatalog catalog(*list);
    MacChannelsCatalog sheet(catalog, state);
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.size(), QSize(560, 600));
    const QWidget* title = sheet.findChild<QWidget*>(QStringLiteral("sheetTitle"));
    const QWidget* close = sheet.findChild<QWidget*>(QStringLiteral("closeCatalog"));
    ASSERT_TRUE(title && close);
    EXPECT_EQ(std::min(title->geometry().top(), close->geometry().top()), 20);
    // right() is the last pixel inside, so the 1 is taken off again: in a sheet 560 wide a button
    // whose right edge is 539 leaves 560 - 539 - 1 = 20.
    EXPECT_EQ(sheet.width() - close->geometry().right() - 1, 20);
    const int headerBottom = std::max(title->geometry().bottom(), close->geometry().bottom());
    EXPECT_EQ(sheet.searchField()->geometry().top() - headerBottom - 1, 12);
    EXPECT_EQ(sheet.searchField()->geometry().left(), 20);
}

TEST_F(MacChannelPaneTest, CatalogSearchesOnceAfterThePauseAndPagesAtTheEnd)
{
    // Thirty channels make a full page, after which the catalog expects another; the single
    // channel answered later ends the list.
    QByteArray page = "[";
    for (int i = 0; i < 30; ++i)
        page += (i ? "," : "") + QByteArray(R"({"id": "c)") + QByteArray::number(i) + R"(", "name": "Канал )"
            + QByteArray::number(i) + "\"}";
    page += "]";
    answer(QStringLiteral("/channels"), 200, page);
    StoreChannelCatalog catalog(*list);
    MacChannelsCatalog sheet(catalog, state);
    sheet.resize(560, 600);
    sheet.show();
    // Showing the sheet already starts the pause for a first search. That search is still waiting
    // when the typing begins, so it adds no request of its own.
    EXPECT_TRUE(sheet.searchTimer().isActive());
    EXPECT_EQ(sheet.searchTimer().interval(), 350);
    const std::size_t before = sent.size();
    sheet.searchField()->setText(QStringLiteral("Но"));
    sheet.searchField()->setText(QStringLiteral("Нов"));
    // Two changes of the text and no request: typing merely restarts the pause.
    EXPECT_EQ(sent.size(), before);
    // Runs the search now instead of waiting for the 350 ms to pass. One request goes out, with
    // the last text typed and not the one in between.
    sheet.searchNow();
    QCoreApplication::processEvents();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().query.value(QStringLiteral("search")), QStringLiteral("Нов"));
    EXPECT_EQ(sheet.model()->channels().size(), 30u);
    answer(QStringLiteral("/channels"), 200, R"([{"id": "c30", "name": "Последний"}])");
    sheet.list()->scrollToBottom();
    // Called directly so the check of the last row does not depend on when the scroll's own events
    // arrive. The page of one joins the thirty, which makes 31.
    sheet.checkLastRow();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.model()->channels().size(), 31u);

    EXPECT_FALSE(sheet.createButton()->isEnabled());
    sheet.nameField()->setText(QStringLiteral("Мой канал"));
    // The name alone is not enough: a two-letter address keeps the button off, and a longer one
    // turns it on.
    sheet.slugField()->setText(QStringLiteral("my"));
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    sheet.slugField()->setText(QStringLiteral("my_channel"));
    EXPECT_TRUE(sheet.createButton()->isEnabled());
}

// A page that fits in the sheet shows its last row at once: the next page follows unasked,
// and a page that ends the list asks for nothing more.
TEST_F(MacChannelPaneTest, ACatalogPageThatFitsAsksForTheNextWithoutScrolling)
{
    QByteArray page = "[";
    for (int i = 0; i < 30; ++i)
        page += (i ? "," : "") + QByteArray(R"({"id": "c)") + QByteArray::number(i) + R"(", "name": "Канал )"
            + QByteArray::number(i) + "\"}";
    page += "]";
    answer(QStringLiteral("/channels"), 200, page);
    StoreChannelCatalog catalog(*list);
    MacChannelsCatalog sheet(catalog, state);
    // Tall enough for the thirty rows together, so the end of the list is on screen without
    // scrolling and the next page has to be asked for on that ground.
    sheet.setMinimumSize(560, 3000);
    sheet.show();
    const std::size_t before = sent.size();
    sheet.searchNow();
    // The first page's request is answered as it is sent; the next one gets the short page.
    answer(QStringLiteral("/channels"), 200, R"([{"id": "c30", "name": "Последний"}])");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.model()->channels().size() == 31u; }, 2000))
        << "the next page comes without any scrolling";
    EXPECT_EQ(sheet.list()->verticalScrollBar()->value(), 0);
    // Time for a third request to show itself. Two are right: the full page and the short one
    // after it.
    QTest::qWait(50);
    EXPECT_EQ(sent.size(), before + 2) << "a short page ends the list";
}

// The catalog's error line is in the system red of the theme in force, not the theme's own
// danger colour, also after the theme switches.
TEST_F(MacChannelPaneTest, TheCatalogsErrorLineIsInTheSystemRed)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    StoreChannelCatalog catalog(*list);
    MacChannelsCatalog sheet(catalog, state);
    // Reads the colour anew at each call, so the same label can be asked before and after the
    // theme switches.
    const auto ink = [&] { return sheet.errorLabel()->palette().color(QPalette::WindowText); };
    EXPECT_EQ(ink(), systemColor(SystemColor::red, false));
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    EXPECT_EQ(ink(), systemColor(SystemColor::red, true));
    theme.setColors(before);
}

// Closing the catalog in the pause after a keystroke sends no search, by Escape or «Закрыть» alike.
TEST_F(MacChannelPaneTest, ClosingTheCatalogInThePauseSendsNoSearch)
{
    answer(QStringLiteral("/channels"), 200, "[]");
    StoreChannelCatalog catalog(*list);
    MacChannelsCatalog sheet(catalog, state);
    sheet.show();
    // Gets the opening search out of the way, so `before` already counts it and the typing below
    // is the sole reason for another one.
    sheet.searchNow();
    QCoreApplication::processEvents();
    const std::size_t before = sent.size();
    sheet.searchField()->setText(QStringLiteral("Нов"));
    sheet.reject();
    EXPECT_FALSE(sheet.searchTimer().isActive());
    // Waits 100 ms beyond the pause, so a timer that had survived the closing would have fired and
    // been counted.
    QTest::qWait(sheet.searchTimer().interval() + 100);
    EXPECT_EQ(sent.size(), before);
}

// The address typed with its "@" finds the channel; a long text is cut as every channel search is.
TEST_F(MacChannelPaneTest, TheCatalogSearchesTheNormalisedText)
{
    answer(QStringLiteral("/channels"), 200, "[]");
    StoreChannelCatalog catalog(*list);
    MacChannelsCatalog sheet(catalog, state);
    sheet.show();
    // `sent` in a row is the search text expected in the request, not the fixture's list of
    // requests.
    const struct {
        QString typed;
        QString sent;
    } cases[] = {
        {QStringLiteral("  @novosti "), QStringLiteral("novosti")},
        {QStringLiteral("@@two"), QStringLiteral("@two")},
        {QStringLiteral("@"), QString()},
        {QString(150, u'я'), QString(100, u'я')},
    };
    for (const auto& c : cases) {
        // Taken anew per case, as the list of requests keeps growing. The case of "@" alone still
        // sends its one request, with nothing to search for.
        const std::size_t before = sent.size();
        sheet.searchField()->setText(c.typed);
        sheet.searchNow();
        QCoreApplication::processEvents();
        ASSERT_EQ(sent.size(), before + 1) << c.typed.toStdString();
        EXPECT_EQ(sent.back().query.value(QStringLiteral("search")), c.sent) << c.typed.toStdString();
    }
}

TEST_F(MacChannelPaneTest, TheWeatherChannelShowsItsForecastOrSaysItIsMissing)
{
    // Ten minutes old (600,000 ms), well within the three hours after which a forecast gets its
    // note.
    const QByteArray updated = ISODate::string(Date::fromMilliseconds(Date::now().milliseconds() - 600'000)).toUtf8();
    const QByteArray weather = R"({"id": "ch", "slug": "vladikavkaz_weather", "subscribed": true, "weather": {
        "version": 1, "channelId": "ch", "city": "Владикавказ", "timezone": "Europe/Moscow", "source": "MET Norway",
        "updatedAt": ")" + updated + R"("}})";
    show(weather.constData(), "[]");
    ASSERT_TRUE(pane->weatherView());
    EXPECT_TRUE(pane->weatherView()->isVisible());
    EXPECT_EQ(pane->weatherView()->weather().city, QStringLiteral("Владикавказ"));
    EXPECT_FALSE(pane->bottomAction()->isVisible());
    pane.reset();

    // The same slug without a forecast: it is still treated as the weather channel and gets the
    // notice in place of a list of posts.
    show(R"({"id": "ch", "slug": "vladikavkaz_weather", "subscribed": true})", "[]");
    EXPECT_FALSE(pane->weatherView());
    bool missingShown = false;
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        // Labels that are hidden or say something else are passed over, so the flag is raised by a
        // notice the reader can see.
        if (label->text() != QStringLiteral("Прогноз временно недоступен") || !label->isVisible())
            continue;
        missingShown = true;
        // A text of the page, not a note beside it.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), ViewTheme::current().colors().text);
    }
    EXPECT_TRUE(missingShown);
    // The requests of both panes are in the list, so this covers the channel with its forecast and
    // the one without.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.path == u"/channels/ch/posts"; }), 0);
}

// A refresh that brings the same forecast again still looks at its age: data that have
// grown past three hours old while on screen get the note.
TEST_F(MacChannelPaneTest, AnUnchangedForecastGetsTheStalenessNoteOnceItGrowsOld)
{
    // Three hours are 10,800,000 ms, so the forecast starts two seconds short of them: fresh when
    // the pane opens and old a moment later, with a short real wait and no change to the clock.
    const Date updatedAt = Date::fromMilliseconds(Date::now().milliseconds() - 10'798'000);
    const QByteArray weather = R"({"id": "ch", "slug": "vladikavkaz_weather", "subscribed": true, "weather": {
        "version": 1, "channelId": "ch", "city": "Владикавказ", "timezone": "Europe/Moscow", "source": "MET Norway",
        "updatedAt": ")" + ISODate::string(updatedAt).toUtf8() + R"("}})";
    show(weather.constData(), "[]");
    MacWeatherView* view = pane->weatherView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->showsStaleNote());
    // Waits until the age is 200 ms past three hours, so the refresh cannot fall just before the
    // limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Date::now().milliseconds() - updatedAt.milliseconds() > 10'800'200; }, 5000));
    // The answer is still the one from show(), so the refresh brings the same forecast. Updating
    // on changed data alone would leave the note out.
    pane->room()->refresh();
    settle();
    ASSERT_EQ(pane->weatherView(), view); // the same data: the same view
    EXPECT_TRUE(view->showsStaleNote());
}

TEST_F(MacChannelPaneTest, AForwardIsAllowedOnlyWhileThePostIsShown)
{
    show(owner, posts(1, 2, R"(, "canDeletePost": true)"));
    EXPECT_TRUE(pane->isPostShown(QStringLiteral("p1")));
    answer(QStringLiteral("/posts/p1"), 200, R"({"ok": true})");
    // The store keeps the newest post first, unlike the view, so the front is p1.
    const Post first = opened->posts().front();
    ASSERT_EQ(first.id, QStringLiteral("p1"));
    ASSERT_TRUE(runTask(opened->deletePost(first)));
    EXPECT_FALSE(pane->isPostShown(QStringLiteral("p1")));
    EXPECT_FALSE(pane->postMenu(QStringLiteral("p1")));
    // p2 is still in the list, but a hidden pane shows no post, so a forward begun from it must
    // not go on.
    pane->hide();
    EXPECT_FALSE(pane->isPostShown(QStringLiteral("p2")));
}

TEST_F(MacChannelPaneTest, AChangeAskedFromThePaneLandsAfterThePaneCloses)
{
    show(owner, posts(1, 2, R"(, "canDeletePost": true)"));
    answer(QStringLiteral("/posts/p1"), 200, R"({"ok": true})");
    // The exchange keeps this request back until release(), which gives the test time to close the
    // pane in the middle of it.
    exchange->hold(QStringLiteral("/posts/p1"));
    const Post first = opened->posts().front();
    ASSERT_EQ(first.id, QStringLiteral("p1"));
    // Asked through the pane's room and not through the store, since the question is what becomes
    // of the room's own call when the room goes.
    pane->room()->deletePost(first);
    ASSERT_TRUE(eventually([&] { return exchange->waiting() == 1; }));
    // The pane, and its port, go while the request is on its way; the store's write still lands.
    pane.reset();
    exchange->release();
    // `opened` keeps the store alive after the pane, so the result can be read there: p1 is gone
    // and p2 is left.
    EXPECT_TRUE(eventually([&] {
        const std::vector<Post> left = opened->posts();
        return left.size() == 1 && left.front().id == QStringLiteral("p2");
    }));
    // The list would also look right if the request had been dropped and sent again; this shows
    // that it was not cancelled while it was held.
    EXPECT_EQ(exchange->cancelledWhileHeld(), 0);
}

#include "Channels/MacChannelVideo.h"
#include "ChannelRooms/ChannelMediaLoader.h"
#include "../../foundation/Shell/HeldMultimediaModule.h"

TEST_F(MacChannelPaneTest, AVideoThatDoesNotLoadSaysSoAndLeavesNoCopy)
{
    QTemporaryDir folder;
    ChannelMediaLoader loader(folder.filePath(QStringLiteral("cache")), folder.filePath(QStringLiteral("copies")));
    // Plain http to this machine is allowed; nothing listens on port 9.
    MacChannelVideo sheet(std::make_unique<LoaderVideoLoad>(QUrl(QStringLiteral("http://127.0.0.1:9/v.mp4")), loader),
                            [] { return true; });
    sheet.show();
    // The refusal comes through the network and the event loop, so the sheet is given up to ten
    // seconds to show its error.
    QDeadlineTimer patience(10000);
    while (!patience.hasExpired() && !sheet.errorLabel()->isVisible())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(sheet.errorLabel()->text(), MacChannelVideo::failureText);
    // A failed load must not leave a path behind, and after the closing no file may be left in the
    // folder for copies either.
    EXPECT_FALSE(sheet.copy());
    sheet.reject();
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("copies"))).entryList(QDir::Files).isEmpty());
}

TEST_F(MacChannelPaneTest, ClosingTheVideoSheetEndsItsDownloadBeforeItsLoaderGoes)
{
    // A server that takes the request and never answers.
    QTcpServer server;
    // Listens on a free port picked by the system; the address below asks the server for it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The socket belongs to the server and may be deleted at any time, in which case the pointer
    // becomes null and the loops below see that.
    QPointer<QTcpSocket> held;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] { held = server.nextPendingConnection(); });
    QTemporaryDir folder;
    // Both are held by pointers so the test can end them in a chosen order: the sheet's load
    // refers to the loader, so the sheet has to go first.
    auto loader = std::make_unique<ChannelMediaLoader>(folder.filePath(QStringLiteral("cache")),
                                                       folder.filePath(QStringLiteral("copies")));
    auto sheet = std::make_unique<MacChannelVideo>(
        std::make_unique<LoaderVideoLoad>(QUrl(QStringLiteral("http://127.0.0.1:%1/v.mp4").arg(server.serverPort())),
                                          *loader),
        [] { return false; });
    sheet->show();
    QDeadlineTimer patience(10000);
    while (!patience.hasExpired() && !held)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The download must really be under way before the sheet is closed; otherwise there would be
    // nothing to end.
    ASSERT_TRUE(held);
    sheet->reject();
    sheet.reset();
    loader.reset();
    // Uses what is left of the same ten seconds. The server does not close the connection itself,
    // so its end has to come from the sheet and loader that are gone.
    while (!patience.hasExpired() && held && held->state() == QAbstractSocket::ConnectedState)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(!held || held->state() != QAbstractSocket::ConnectedState);
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("copies"))).entryList(QDir::Files).isEmpty());
}

namespace {

// A copy that is there at once.
class ReadyVideoLoad final : public ChannelVideoLoad {
public:
    // Sets the path before it signals and does so within the call, so a listener has to be
    // connected before start() and finds the copy ready when it is told.
    void start() override
    {
        m_path = QStringLiteral("/tmp/clip.mp4");
        Q_EMIT changed();
    }
    std::optional<QString> path() const override { return m_path; }
    bool failed() const override { return false; }
    // Lets go of the path without a signal; path() has no value from then on.
    void release() override { m_path.reset(); }

private:
    // Without a value until start(), and again after release().
    std::optional<QString> m_path;
};

} // namespace

// With the keys alone: Space plays and pauses though «Закрыть» has the keys (its own Space
// would close the sheet), and Escape closes it.
TEST_F(MacChannelPaneTest, SpacePlaysAndPausesTheVideoAndEscapeClosesTheSheet)
{
    test::HeldMultimediaModule module;
    // Released before the sheet is made, so the sheet's request for the multimedia module is not
    // kept waiting.
    module.release();
    MacChannelVideo sheet(std::make_unique<ReadyVideoLoad>(), [] { return false; }, nullptr, module.loader());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // The player is made in the course of the event loop; pressing Space before it exists could
    // not start anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.player != nullptr; }, 5000));
    QWidget* keys = QApplication::focusWidget();
    ASSERT_TRUE(keys);
    // Makes sure the keys really are on the close button, the one case where Space could do the
    // wrong thing.
    EXPECT_EQ(keys->objectName(), QStringLiteral("closeVideo"));
    QTest::keyClick(keys, Qt::Key_Space);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(module.player->state(), MediaPlayerPort::State::playing);
    // The focus is looked up again for each key, as the press before may have moved it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(module.player->state(), MediaPlayerPort::State::paused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

TEST_F(MacChannelPaneTest, TheHeaderWearsTheChannelsPictureAndThePostsLieOnTheWallpaper)
{
    // With a wallpaper (the container's in the app), the posts let it show.
    wallpaper = [] {
        auto* made = new QWidget;
        made->setObjectName(QStringLiteral("testWallpaper"));
        return made;
    };
    show(R"({"id": "ch", "name": "Новости семьи", "slug": "family_news", "subscribed": true,
             "avatarUrl": "/uploads/channels/news.png"})",
         posts(1, 3));
    ASSERT_TRUE(pane->headerAvatar());
    EXPECT_EQ(pane->headerAvatar()->input().url, QStringLiteral("/uploads/channels/news.png"));
    EXPECT_EQ(pane->headerAvatar()->input().firstName, QStringLiteral("Новости семьи"));
    EXPECT_EQ(pane->headerAvatar()->input().radius, 18);
    // The background stands beside the posts with the same rectangle, which is compared below; the
    // view has to be see-through for it to show.
    ASSERT_TRUE(pane->background());
    ASSERT_TRUE(pane->background()->wallpaper());
    EXPECT_EQ(pane->background()->wallpaper()->objectName(), QStringLiteral("testWallpaper"));
    EXPECT_TRUE(pane->postsView()->isSeeThrough());
    EXPECT_TRUE(pane->postsView()->isVisible());
    // The wallpaper fills the posts' area, under them.
    EXPECT_EQ(pane->background()->geometry(), pane->postsView()->geometry());
}

TEST_F(MacChannelPaneTest, WithoutAWallpaperThePostsPaintTheirBackground)
{
    show(member, posts(1, 3));
    // The background object is there in both cases; what is missing is the wallpaper in it, and
    // then the view has to paint its own ground.
    EXPECT_FALSE(pane->background()->wallpaper());
    EXPECT_FALSE(pane->postsView()->isSeeThrough());
    EXPECT_TRUE(pane->postsView()->isVisible());
    // No picture: the avatar is there, without an address.
    ASSERT_TRUE(pane->headerAvatar());
    EXPECT_FALSE(pane->headerAvatar()->input().url);
}

// A catalog row is the channel row the chat list shows too, inside the list's 4-point
// insets and never drawn as selected, even when the view selects it; the rows stand 8 apart.
TEST_F(MacChannelPaneTest, CatalogRowsAreTheSharedChannelRowEightApart)
{
    VamoChannel channel;
    channel.id = QStringLiteral("c1");
    channel.name = QStringLiteral("Дачные советы");
    channel.slug = QStringLiteral("dacha_tips");
    channel.pinned = true;
    channel.muted = true;
    // Two days old, with a preview and a time, so the comparison below covers these parts of a row
    // along with the name and the marks.
    channel.lastPost = ChannelLastPost{QStringLiteral("p1"), QStringLiteral("Напоминание: в субботу праздник"),
                                       Date::fromMilliseconds(Date::now().milliseconds() - 2 * 86'400'000)};
    ChannelListModel model;
    // The same channel twice gives the first row a neighbour to measure against, and no further
    // page means no spinner row after them.
    model.setChannels({channel, channel}, false);
    // An empty stamp would match an empty stamp in the picture below and hide a row that draws no
    // time.
    ASSERT_FALSE(model.stampAt(0).isEmpty());
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new ChannelRowDelegate(&view));
    view.resize(560, 200);
    view.show();
    QCoreApplication::processEvents();
    RowPictures pictures;
    // Paints the expected picture with the shared painter itself, so the test follows changes to
    // the row's design and checks just the delegate's part: the insets and the ignored selection.
    const ChannelRowPainter shared(pictures);
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        if (selected)
            view.selectionModel()->select(model.index(0), QItemSelectionModel::ClearAndSelect);
        const QRect rect = view.visualRect(model.index(0));
        // Eight more than the painter needs: 4 above and 4 below. The rows touch each other, so
        // the 4 under one and the 4 over the next make the 8 between them.
        EXPECT_EQ(rect.height(), shared.height() + 8);
        EXPECT_EQ(view.visualRect(model.index(1)).top(), rect.bottom() + 1);
        const QImage shot = view.viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(shot.size(), QImage::Format_RGB32);
        // The ground is taken from a corner pixel of the shot, inside the inset where the row
        // draws nothing.
        expected.fill(shot.pixel(1, 1));
        QPainter p(&expected);
        // Shifted down by 4 and 8 lower than the cell, which is the same inset the delegate has to
        // apply. The selected state is not passed on, yet both rounds must match exactly.
        shared.paint(p, QRect(0, 4, rect.width(), rect.height() - 8),
                     {channel.id, channel.name, channel.preview(), model.stampAt(0), std::nullopt, true, true, false});
        p.end();
        EXPECT_EQ(shot, expected);
    }
}

TEST_F(MacChannelPaneTest, TheHeartOnACardOpensTheReactionsAndAChoiceReactsToThePost)
{
    // Once as a follower and once as the owner: having a role must change nothing about reacting.
    for (const char* channel : {member, owner}) {
        SCOPED_TRACE(channel);
        show(channel, posts(1, 1, R"(, "canReact": true, "_count": {"reactions": 0, "comments": 0})"));
        answer(QStringLiteral("/posts/p1/react"), 200, R"({"count": 1, "myReaction": "love"})");
        ChannelPostsView* view = pane->postsView();
        const std::optional<QRect> heart = view->reactionRect(QStringLiteral("p1"));
        ASSERT_TRUE(heart);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->toViewport(heart->center()));
        QPointer<QMenu> menu;
        ASSERT_TRUE(eventually([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        // Every kind, in their fixed order, titled with its emoji.
        QStringList kinds;
        // Built from the list of reactions, so the order of the menu is tied to the order declared
        // there.
        for (FeedReaction reaction : FeedReactions::allCases)
            kinds << emoji(reaction);
        ASSERT_EQ(entries(menu), kinds);
        menu->actions().at(1)->trigger(); // love
        menu->close();
        // The count changes from 0 to 1 when the server's answer has gone through the store and
        // back to the view, so the wait covers the whole way round.
        ASSERT_TRUE(eventually([&] { return view->posts().front().reactionsCount == 1; }));
        EXPECT_EQ(ChannelPostsView::reactionLabel(view->posts().front()), emoji(FeedReaction::love) + QStringLiteral(" 1"));
        pane.reset();
    }
}

TEST_F(MacChannelPaneTest, TheMenuKeyOnAPostOffersTheReactionsBeforeItsMenuAndAChoiceReactsToThePost)
{
    show(member, posts(1, 1, R"(, "canReact": true, "_count": {"reactions": 0, "comments": 0})"));
    answer(QStringLiteral("/posts/p1/react"), 200, R"({"count": 1, "myReaction": "love"})");
    ChannelPostsView* view = pane->postsView();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    view->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view->keyPost(), std::optional<QString>(QStringLiteral("p1")));
    // Shift+F10 is the other common way to ask for a menu; the test with a video further down
    // presses the menu key itself.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QPointer<QMenu> menu;
    ASSERT_TRUE(eventually([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    // The reactions first, then the post's own entries.
    QStringList post = entries(pane->postMenu(QStringLiteral("p1")));
    ASSERT_FALSE(menu->actions().isEmpty());
    // The first entry must open a submenu. The reactions are thus one step away and do not push
    // the post's entries down.
    QMenu* reactions = menu->actions().first()->menu();
    ASSERT_TRUE(reactions);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Реакции"));
    QStringList rest;
    // Separators are skipped, since the menu parts the reactions from the post's entries with one
    // and postMenu() has none to compare it with.
    for (QAction* action : menu->actions().mid(1))
        if (!action->isSeparator())
            rest << action->text();
    EXPECT_EQ(rest, post);
    reactions->actions().at(1)->trigger(); // love
    menu->close();
    ASSERT_TRUE(eventually([&] { return view->posts().front().reactionsCount == 1; }));
    // The count alone could come from someone else's reaction; this shows that the choice is
    // recorded as the reader's own.
    EXPECT_EQ(view->posts().front().myReaction, std::optional<QString>(QStringLiteral("love")));
}

// The keys given to the pane, as a channel opened from the list with them gets them, go to
// its posts, which start on the newest.
TEST_F(MacChannelPaneTest, TheKeysGivenToThePaneGoToItsPostsOnTheNewest)
{
    show(member, posts(1, 3));
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    // Given to the pane and not to the view: the pane has to pass the focus on, and the view has
    // to begin with the newest post though the reason is not Tab.
    pane->setFocus(Qt::ShortcutFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), pane->postsView());
    EXPECT_EQ(pane->postsView()->keyPost(), std::optional<QString>(QStringLiteral("p1")));
}

// With the keys alone: the menu key on a post with a video offers to watch it after the
// reactions; the sheet it opens closes with Escape, and the keys are on the post again.
TEST_F(MacChannelPaneTest, TheMenuKeyOffersAPostsVideoWhoseSheetClosesBackOntoThePost)
{
    QTemporaryDir folder;
    ChannelMediaLoader loader(folder.filePath(QStringLiteral("cache")), folder.filePath(QStringLiteral("copies")));
    // The loader is local to this test, while the fixture's context reads the pointer when the
    // channel opens, so it is set before show().
    media = &loader;
    show(member, posts(1, 2, R"(, "media": [{"kind": "video", "url": "/uploads/v.mp4"}])"));
    ChannelPostsView* view = pane->postsView();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    view->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view->keyPost(), std::optional<QString>(QStringLiteral("p1")));
    ASSERT_EQ(view->videos(QStringLiteral("p1")).size(), 1u);
    QTest::keyClick(view, Qt::Key_Menu);
    QPointer<QMenu> menu;
    ASSERT_TRUE(eventually([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    // Three entries are looked at by their place below, so there must be as many.
    ASSERT_GE(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Реакции"));
    QAction* watch = menu->actions().at(1);
    EXPECT_EQ(watch->text(), MacChannelPane::watchVideoText);
    EXPECT_TRUE(menu->actions().at(2)->isSeparator());
    menu->close();
    watch->trigger();
    // Found right after the trigger, without an event loop between: the entry opens the sheet
    // within the call.
    QPointer<MacChannelVideo> sheet = pane->findChild<MacChannelVideo*>();
    ASSERT_TRUE(sheet);
    // Activated as the window manager activates a new window.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet.data(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Closed may mean hidden or already deleted, and the pointer being null covers the second.
    ASSERT_TRUE(eventually([&] { return !sheet || !sheet->isVisible(); }));
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == pane.get(); }, 5000));
    // The focus belongs to the posts again, still on the post the menu was opened for, so the
    // reader can go on from there.
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(view->keyPost(), std::optional<QString>(QStringLiteral("p1")));
    // Here and not in TearDown(): the pane's room holds a pointer to the loader, and the loader
    // ends with this body.
    pane.reset();
}

TEST_F(MacChannelPaneTest, APostsCommentsStandBesideThePostsWhenWideAndInTheirPlaceWhenNarrowAndGiveTheKeysBack)
{
    // One width below and one above the point where both fit side by side. At 500 the comments
    // take the whole pane and the posts are hidden; at 1200 both are seen.
    const struct {
        int width;
        bool postsShown;
    } cases[] = {{500, false}, {1200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        show(member, posts(1, 2));
        pane->resize(c.width, 600);
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        ChannelPostsView* view = pane->postsView();
        ASSERT_FALSE(view->posts().empty());
        pane->showComments(view->posts().front());
        QCoreApplication::processEvents();
        QWidget* column = pane->commentsColumn();
        ASSERT_TRUE(column);
        EXPECT_EQ(view->isVisible(), c.postsShown);
        if (c.postsShown) {
            EXPECT_EQ(column->width(), MacChannelPane::commentsWidth);
            // The view's right edge in the pane's coordinates is the column's left edge: no gap
            // and no overlap.
            EXPECT_EQ(view->mapTo(pane.get(), QPoint(view->width(), 0)).x(), column->x());
        } else {
            // The whole pane, nothing cut at its edge.
            EXPECT_EQ(column->geometry(), pane->rect());
        }
        // Closed from inside, the keys are on the posts again.
        IconButton* close = nullptr;
        for (IconButton* button : column->findChildren<IconButton*>())
            if (button->accessibleName() == CommentTexts::close)
                close = button;
        ASSERT_TRUE(close);
        // The focus is put inside the column on purpose. If it were elsewhere when the column
        // closes, finding it on the posts afterwards would say nothing about its being handed
        // back.
        close->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(close->hasFocus());
        pane->closeComments();
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), view);
        pane.reset();
    }
}

// The header and the sheet say the count with one noun, whatever the number.
TEST_F(MacChannelPaneTest, TheSubscriberCountKeepsOneNounForEveryNumber)
{
    // Russian nouns change with the number: 1, 2, 5 and 21 would ask for different forms. The rows
    // expect the same word for each of them, in the header and in the sheet.
    const struct {
        int count;
        const char* header;
        const char* sheet;
    } cases[] = {
        {1, "Канал · 1 подписчиков", "1 подписчиков"},   {2, "Канал · 2 подписчиков", "2 подписчиков"},
        {5, "Канал · 5 подписчиков", "5 подписчиков"},   {21, "Канал · 21 подписчиков", "21 подписчиков"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const QByteArray channel = R"({"id": "ch", "name": "Новости семьи", "slug": "family_news", "subscribed": true, "_count": {"members": )"
            + QByteArray::number(c.count) + "}}";
        show(channel.constData(), posts(1, 1));
        EXPECT_EQ(pane->subtitleLabel()->text(), QString::fromUtf8(c.header));
        MacChannelSettings sheet(pane->room(), [] {});
        EXPECT_EQ(sheet.subscribersLabel()->text(), QString::fromUtf8(c.sheet));
        pane.reset();
    }
}

// In the narrowest window the header cuts the name and the count with «…» where they do not
// fit; a screen reader hears them whole, and the pointer's tooltip shows them.
TEST_F(MacChannelPaneTest, TheHeaderCutsTheNameAndCountWithAnEllipsisWhenNarrowAndTheyAreHeardWhole)
{
    show(R"({"id": "ch", "name": "Новости большой семьи Смирновых и Петровых", "slug": "family_news", "subscribed": true, "_count": {"members": 5}})",
         posts(1, 1));
    const QString name = QStringLiteral("Новости большой семьи Смирновых и Петровых");
    const QString count = QStringLiteral("Канал · 5 подписчиков");
    const struct {
        int width;
        // At 1100 both texts fit whole; at 300 neither does.
        bool cut;
    } cases[] = {{1100, false}, {300, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        pane->resize(c.width, 500);
        QCoreApplication::processEvents();
        // The name and the count go through the same checks, though they are different kinds of
        // text in the header.
        for (const auto& [label, full] : {std::pair<QLabel*, QString>{pane->titleLabel(), name},
                                          std::pair<QLabel*, QString>{pane->subtitleLabel(), count}}) {
            SCOPED_TRACE(full.toStdString());
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(label);
            ASSERT_TRUE(element);
            EXPECT_EQ(element->text(QAccessible::Name), full);
            // The text drawn must fit the label whether it was cut or not, so a cut that is too
            // short of the mark fails here.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
            if (c.cut) {
                EXPECT_TRUE(label->text().endsWith(QStringLiteral("…"))) << label->text().toStdString();
                // The tooltip carries the whole text where it was cut; for a text that fits, the
                // tooltip is left unchecked.
                EXPECT_EQ(label->toolTip(), full);
            } else {
                EXPECT_EQ(label->text(), full);
            }
        }
    }
}

// While a next page loads, the row under the list is a small spinner, not a word.
TEST_F(MacChannelPaneTest, TheCatalogsNextPageShowsASpinnerUnderTheRows)
{
    VamoChannel channel;
    channel.id = QStringLiteral("c1");
    channel.name = QStringLiteral("Новости семьи");
    ChannelListModel model;
    // The second argument says that a page is on its way and adds a row to the model: one channel
    // makes two rows.
    model.setChannels({channel}, true);
    ASSERT_EQ(model.rowCount(), 2);
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new ChannelRowDelegate(&view));
    view.resize(560, 200);
    view.show();
    QCoreApplication::processEvents();
    const QRect rect = view.visualRect(model.index(1));
    const QImage shot = view.viewport()->grab(rect).toImage();
    // A pixel near the corner stands for the ground, so whatever differs from it has been drawn on
    // the row.
    const QRgb ground = shot.pixel(2, 2);
    // The middle of the row without its 4-point insets above and below, which is where the spinner
    // is to turn.
    const QPoint centre = QRect(QPoint(0, 0), rect.size()).adjusted(0, 4, 0, -4).center();
    int drawn = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != ground) {
                ++drawn;
                // Whatever is drawn must lie within 10 pixels of the middle both ways. A word
                // would be wider than that and fail.
                EXPECT_LE(std::abs(x - centre.x()), 10) << x << "," << y;
                EXPECT_LE(std::abs(y - centre.y()), 10) << x << "," << y;
            }
    // An empty row would pass the checks in the loop without one being made, so something must
    // have been drawn.
    EXPECT_GT(drawn, 0);
}

// A catalog row draws the channel alone: one the user follows looks like any other.
TEST_F(MacChannelPaneTest, CatalogRowsOfFollowedChannelsLookLikeTheOthers)
{
    VamoChannel followed;
    followed.id = QStringLiteral("c1");
    followed.name = QStringLiteral("Новости семьи");
    followed.slug = QStringLiteral("family_news");
    followed.subscribed = true;
    // A copy, with the id and the subscription changed, so the subscription is the one difference
    // a row could show.
    VamoChannel other = followed;
    other.id = QStringLiteral("c2");
    other.subscribed = false;
    ChannelListModel model;
    model.setChannels({followed, other}, false);
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Новости семьи"));
    EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Новости семьи"));
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new ChannelRowDelegate(&view));
    view.resize(560, 200);
    view.show();
    QCoreApplication::processEvents();
    const QImage first = view.viewport()->grab(view.visualRect(model.index(0))).toImage();
    const QImage second = view.viewport()->grab(view.visualRect(model.index(1))).toImage();
    // The sizes are compared first, so that a difference in height is told apart from one in the
    // drawing.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first, second);
}

// Only the first page scrolls the list to the newest post: a post published later joins it
// where the reader left it.
TEST_F(MacChannelPaneTest, APostJustPublishedJoinsTheListWhereTheReaderLeftIt)
{
    show(owner, posts(1, 20));
    QScrollBar* bar = pane->postsView()->verticalScrollBar();
    // To the oldest post, as far as can be from where the new one joins.
    bar->setValue(0);
    pane->draftText = QStringLiteral("Новость");
    // The route that gave the first page now answers the publication with the post made. Its time
    // is the present, so it sorts after the twenty others.
    answer(QStringLiteral("/channels/ch/posts"), 200,
           R"({"id": "new", "text": "Новость", "channelId": "ch", "author": {"id": "me"}, "createdAt": ")"
               + ISODate::string(Date::now()).toUtf8() + "\"}");
    pane->publishDraft();
    ASSERT_TRUE(eventually([&] { return pane->draftText.isEmpty(); }));
    ASSERT_EQ(shownIds().back(), "new");
    EXPECT_GT(bar->maximum(), 0);
    // Still at the top, with the maximum above 0 to show that there was somewhere to jump to.
    EXPECT_EQ(bar->value(), 0);
}

// Each attached item is one caption line that names its kind; no picture stands beside it.
TEST_F(MacChannelPaneTest, TheComposerListsEachAttachedItemByItsKind)
{
    show(owner, posts(1, 1));
    pane->draftText = QStringLiteral("С дачи");
    // The addresses are real ones in form, so a sheet that wanted to show pictures would have
    // something to load; the loop at the end proves that no label holds one.
    pane->draftMedia.push_back({QStringLiteral("photo"), QStringLiteral("https://cdn.example.org/u/photo.png"), {}, {}, {}, {}});
    pane->draftMedia.push_back({QStringLiteral("video"), QStringLiteral("https://cdn.example.org/u/clip.mp4"),
                                QStringLiteral("https://cdn.example.org/u/clip.jpg"), {}, {}, {}});
    pane->openComposer();
    auto* composer = pane->findChild<ChannelComposerSheet*>();
    ASSERT_TRUE(composer);
    settle();
    QStringList lines;
    for (QLabel* line : composer->findChildren<QLabel*>(QStringLiteral("draftItem")))
        lines << line->text();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Фото"), QStringLiteral("Видео")}));
    // Each line is one of the sheet's children, 14 apart as they all are.
    const QList<QLabel*> items = composer->findChildren<QLabel*>(QStringLiteral("draftItem"));
    ASSERT_EQ(items.size(), 2);
    // Two lines that were grouped in a box of their own could stand closer; the gap is the sheet's
    // own spacing.
    EXPECT_EQ(items[1]->geometry().top() - items[0]->geometry().bottom() - 1, 14);
    // No upload under way: no indicator; the indicator is a spinner, not a bar.
    EXPECT_TRUE(composer->findChildren<QProgressBar*>().isEmpty());
    // The spinner is made together with the sheet and kept hidden, so one is found here and it
    // must be hidden while nothing uploads.
    ASSERT_EQ(composer->findChildren<KitSpinner*>().size(), 1);
    EXPECT_TRUE(composer->findChild<KitSpinner*>()->isHidden());
    for (QLabel* label : composer->findChildren<QLabel*>())
        EXPECT_TRUE(label->pixmap().isNull()) << label->objectName().toStdString();
    composer->reject();
}
