#include "ChatListPane/MacChatFilterPanel.h"
#include "ChatListPane/ChatListModel.h"
#include "ChatListPane/ChatListPane.h"
#include "ChatListPane/ChatRowDelegate.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/ChannelRow.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include "Harness/TextFit.h"
#include "ListPaneFakes.h"
#include "../../foundation/ViewKit/FakeAvatarDecorations.h"
#include "Harness/AccessibleTree.h"
#include "Harness/FocusByTab.h"
#include "Harness/KitButtons.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <random>

using namespace qelt;
using namespace qelt::test;

namespace {

struct PaneFixture : ::testing::Test {
    PaneFixture()
    {
        context.list = &list;
        context.state = &state;
        context.channels = &channels;
        context.run = runner.runner();
        context.now = [this] { return now; };
        context.zone = QTimeZone(QByteArrayLiteral("Europe/Moscow"));
    }

    ChatListPane& makePane()
    {
        pane = std::make_unique<ChatListPane>(context, paneState);
        pane->resize(360, 640);
        pane->show();
        return *pane;
    }

    QStringList rowIds() const
    {
        return pane->model()->rowIds();
    }

    QStringList menuTitles(QMenu* menu) const
    {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    QAction* menuAction(QMenu* menu, const QString& title) const
    {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    Date now = Date::fromMilliseconds(1'750'000'000'000);
    FakeListSource list;
    FakeChannels channels;
    MainState state;
    RecordingRunner runner;
    ChatListContext context;
    ChatListPaneState paneState{state};
    std::unique_ptr<ChatListPane> pane;
};

} // namespace

TEST_F(PaneFixture, LoadsOnceShownThenShowsTheFailureAndRetries)
{
    list.refreshGives = std::optional<std::vector<ChatSummary>>();
    makePane();
    ASSERT_TRUE(eventually([&] { return pane->loadFailed(); }));
    EXPECT_EQ(pane->content(), ListContent::load);
    EXPECT_EQ(list.refreshes, 1);
    EXPECT_TRUE(pane->retryButton()->isVisibleTo(pane.get()));
    EXPECT_EQ(test::systemStyledButtons(*pane), QStringList{});
    list.refreshGives = std::optional<std::vector<ChatSummary>>(std::vector<ChatSummary>{});
    QTest::mouseClick(pane->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return pane->content() == ListContent::empty; }));
    EXPECT_EQ(pane->emptyLabel()->text(), "Нет личных чатов");
    EXPECT_TRUE(pane->emptyNewChatButton()->isVisibleTo(pane.get()));
    // Both are standard buttons: neither is drawn as the screen's one prominent action.
    for (QPushButton* button : {pane->retryButton(), pane->emptyNewChatButton()})
        EXPECT_EQ(static_cast<TextButton*>(button)->look(), TextButtonLook::secondary) << button->text().toStdString();
    // An already loaded list is not fetched again when the pane shows again.
    pane->hide();
    pane->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.refreshes, 2);
}

// The archive's header, the failure and the empty list's texts, made in one theme, take the
// colours of a theme switched later: a switch at the scheduled hour left them dark on dark.
TEST_F(PaneFixture, TheArchiveFailureAndEmptyTextsTakeTheColoursOfASwitchedTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(colors); });
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    list.refreshGives = std::optional<std::vector<ChatSummary>>();
    makePane();
    ASSERT_TRUE(eventually([&] { return pane->loadFailed(); }));
    const auto labelled = [](QWidget* in, const QString& text) {
        for (QLabel* label : in->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return static_cast<QLabel*>(nullptr);
    };
    struct Probe {
        const char* what;
        QLabel* label;
        QColor KitColors::*field;
    };
    const Probe probes[] = {
        {"archive title", labelled(pane->archiveHeader(), QStringLiteral("В архиве")), &KitColors::text},
        {"archive hint", pane->archiveHeader()->findChild<QLabel*>(QStringLiteral("archiveHint")),
         &KitColors::textSecondary},
        {"failure", labelled(pane->retryButton()->parentWidget(), ChatListPane::kLoadFailed),
         &KitColors::text},
        {"empty", pane->emptyLabel(), &KitColors::textSecondary},
    };
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        for (const Probe& probe : probes) {
            ASSERT_NE(probe.label, nullptr) << probe.what;
            EXPECT_EQ(probe.label->palette().color(QPalette::WindowText), theme.colors().*probe.field)
                << probe.what << (palette->isDark() ? " dark" : " light");
        }
    }
}

TEST_F(PaneFixture, ASignOutEndsTheFailureAndTheNextSignInShowsItsLoading)
{
    list.refreshGives = std::optional<std::vector<ChatSummary>>();
    makePane();
    ASSERT_TRUE(eventually([&] { return pane->loadFailed(); }));
    auto* loading = pane->findChild<QWidget*>(QStringLiteral("chatListLoading"));
    ASSERT_NE(loading, nullptr);
    // A retry still running when the user signs out.
    list.holdRefresh = true;
    QTest::mouseClick(pane->retryButton(), Qt::LeftButton);
    // Signed out: the window shows the sign-in page and the list is forgotten, which
    // ends the retry with no list.
    pane->hide();
    list.setChats(std::nullopt);
    QCoreApplication::processEvents();
    // Signed in again, the new list still loading.
    pane->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->loadFailed());
    EXPECT_EQ(pane->content(), ListContent::load);
    EXPECT_TRUE(loading->isVisibleTo(pane.get()));
    auto* spinner = loading->findChild<KitSpinner*>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_EQ(spinner->size(), QSize(20, 20));
    EXPECT_FALSE(pane->retryButton()->isVisibleTo(pane.get()));
    list.holdRefresh = false;
    list.setChats(std::vector<ChatSummary>{chat("a", 1)});
    ASSERT_TRUE(eventually([&] { return pane->content() == ListContent::list; }));
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_FALSE(pane->loadFailed());
}

// New rows side by side come in as one insert: the first list of many chats is a single
// one, and chats new above and below the kept ones are one each; the rows are in order.
TEST_F(PaneFixture, NewChatsSideBySideComeInAsOneInsertEach)
{
    makePane();
    QSignalSpy inserts(pane->model(), &QAbstractItemModel::rowsInserted);
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 300; ++i)
        chats.push_back(chat(QString::number(i), i + 10));
    list.setChats(chats);
    ASSERT_EQ(pane->content(), ListContent::list);
    EXPECT_EQ(inserts.count(), 1);
    const auto expectedIds = [&] {
        QStringList ids;
        for (const ChatListRow& row : ChatListRules::rows(list.chats(), {}, state.chatFilter(), {}, false).rows)
            ids << row.id();
        return ids;
    };
    EXPECT_EQ(rowIds(), expectedIds());
    // Each row holds its chat whole, as a row made from it alone does.
    const std::vector<ChatListRow> expectedRows =
        ChatListRules::rows(list.chats(), {}, state.chatFilter(), {}, false).rows;
    ASSERT_EQ(size_t(pane->model()->rowCount()), expectedRows.size());
    for (int i = 0; i < pane->model()->rowCount(); ++i)
        EXPECT_EQ(*pane->model()->row(i), expectedRows[size_t(i)]) << i;

    // Two newer and three older chats; one kept chat leaves between them. Told as no
    // one change, the rows are set again from the whole list.
    list.tellsChanges = false;
    chats.erase(chats.begin() + 100);
    for (int i = 0; i < 2; ++i)
        chats.push_back(chat(QStringLiteral("new%1").arg(i), i));
    for (int i = 0; i < 3; ++i)
        chats.push_back(chat(QStringLiteral("old%1").arg(i), 1000 + i));
    list.setChats(chats);
    EXPECT_EQ(inserts.count(), 3);
    EXPECT_EQ(rowIds(), expectedIds());
    EXPECT_EQ(rowIds().size(), 304);
}

TEST_F(PaneFixture, ANewMessageMovesOneRowWithoutResettingTheList)
{
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 50; ++i)
        chats.push_back(chat(QString::number(i), i + 1));
    list.setChats(chats);
    makePane();
    ASSERT_EQ(pane->content(), ListContent::list);
    QSignalSpy resets(pane->model(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(pane->model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(pane->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(pane->model(), &QAbstractItemModel::rowsRemoved);
    QPersistentModelIndex watched = pane->model()->index(10);
    const QString watchedId = watched.data(ChatListModel::rowIdRole).toString();

    chats[30].lastAt = now;
    chats[30].unread = 1;
    list.setChats(chats);
    EXPECT_EQ(rowIds().front(), "chat:30");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(removes.count(), 0);
    EXPECT_EQ(watched.data(ChatListModel::rowIdRole).toString(), watchedId);
    EXPECT_EQ(watched.row(), 11);
    // The window's previous and next chat commands walk the shown order, which
    // follows the rows once the turn is over.
    QCoreApplication::processEvents();
    ASSERT_EQ(state.visibleChatOrder.size(), 50u);
    EXPECT_EQ(state.visibleChatOrder.front(), "30");

    chats.erase(chats.begin() + 5);
    chats.push_back(chat("new"));
    chats.back().lastAt = Date::fromMilliseconds(now.milliseconds() + 60'000);
    list.setChats(chats);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(rowIds().mid(0, 2), (QStringList{"chat:new", "chat:30"}));
    EXPECT_EQ(resets.count(), 0);

    // The window's order follows every kind of change: moves both ways, edits, pins.
    auto expectedOrder = [&] {
        QCoreApplication::processEvents();
        return ChatListRules::visibleOrder(ChatListRules::rows(list.chats(), {}, state.chatFilter(), {}, false).rows);
    };
    EXPECT_EQ(state.visibleChatOrder, expectedOrder());
    chats[40].lastAt = Date::fromMilliseconds(now.milliseconds() + 120'000);
    list.setChats(chats);
    EXPECT_EQ(state.visibleChatOrder, expectedOrder());
    chats[40].lastAt = Date::fromMilliseconds(1);
    chats[41].lastText = QStringLiteral("изменено");
    list.setChats(chats);
    EXPECT_EQ(state.visibleChatOrder, expectedOrder());
    // A renamed chat opens under its new title from the next and previous chat commands.
    chats[42].title = QStringLiteral("переименован");
    list.setChats(chats);
    EXPECT_EQ(state.visibleChatOrder, expectedOrder());
    {
        const auto& order = state.visibleChatOrder;
        const auto renamed = std::find(order.begin(), order.end(), chats[42].id);
        ASSERT_NE(renamed, order.end());
        ASSERT_NE(renamed, order.begin());
        const QString before = *(renamed - 1);
        state.open(*state.visibleChatRoute(before));
        state.step(1);
        ASSERT_TRUE(state.openChat());
        EXPECT_EQ(state.openChat()->chatId, chats[42].id);
        EXPECT_EQ(state.openChat()->title, QStringLiteral("переименован"));
        state.setOpenChat(std::nullopt);
    }
    chats[3].pinnedAt = now;
    chats[3].archived = true;
    list.setChats(chats);
    EXPECT_EQ(state.visibleChatOrder, expectedOrder());
    state.visibleChatOrder.clear();
    chats[7].unread = 9;
    list.setChats(chats);
    EXPECT_EQ(state.visibleChatOrder, expectedOrder());
    EXPECT_EQ(resets.count(), 0);
}

// The pane follows the store's changes row by row; a second pane takes every list
// whole. Whatever the store does, both show the same rows and the same window order.
TEST_F(PaneFixture, FollowingChangesRowByRowEndsWhereTakingTheWholeListEnds)
{
    std::mt19937 random(20261219);
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 40; ++i) {
        ChatSummary c = chat(QString::number(i), i * 3, i % 4 ? QStringLiteral("group") : QStringLiteral("direct"));
        c.unread = i % 5 == 0 ? 2 : 0;
        c.archived = i % 9 == 0;
        if (i % 13 == 0)
            c.familyId = QStringLiteral("f"); // not a personal chat: never listed
        chats.push_back(c);
    }
    std::vector<ListChannel> mine;
    for (int i = 0; i < 6; ++i) {
        ListChannel ch;
        ch.id = QStringLiteral("ch%1").arg(i);
        ch.name = ch.id;
        ch.createdAt = Date::fromMilliseconds(now.milliseconds() - qint64(i) * 20 * 60'000);
        mine.push_back(ch);
    }
    channels.setMine(mine);
    list.setChats(chats);
    makePane();

    FakeListSource whole;
    whole.tellsChanges = false;
    whole.setChats(chats);
    MainState wholeState;
    ChatListPaneState wholePaneState{wholeState};
    ChatListContext wholeContext = context;
    wholeContext.list = &whole;
    wholeContext.state = &wholeState;
    ChatListPane wholePane(wholeContext, wholePaneState);
    wholePane.resize(360, 640);
    wholePane.show();

    QSignalSpy resets(pane->model(), &QAbstractItemModel::modelReset);
    int serial = 100;
    for (int step = 0; step < 400; ++step) {
        ChatSummary& c = chats[pick(chats.size())];
        switch (pick(9)) {
        case 0: { // a new message: the server lists the chat first
            c.lastAt = Date::fromMilliseconds(now.milliseconds() + qint64(step) * 60'000);
            c.unread += 1;
            ChatSummary risen = c;
            chats.erase(std::find(chats.begin(), chats.end(), risen));
            chats.insert(chats.begin(), risen);
            break;
        }
        case 1: c.unread = 0, c.markedUnread = false; break;
        case 2: c.archived = !c.archived; break;
        case 3: c.pinnedAt = c.pinnedAt ? std::nullopt : std::optional<Date>(now); break;
        case 4: c.lastAt = pick(3) ? std::optional<Date>(Date::fromMilliseconds(qint64(pick(1000)) * 1000)) : std::nullopt; break;
        case 5: {
            ChatSummary fresh = chat(QString::number(++serial), qint64(pick(200)));
            chats.insert(chats.begin() + qsizetype(pick(chats.size() + 1)), fresh);
            break;
        }
        case 6:
            if (chats.size() > 5)
                chats.erase(chats.begin() + qsizetype(pick(chats.size())));
            break;
        case 7: std::swap(chats[pick(chats.size())], chats[pick(chats.size())]); break;
        case 8: c.markedUnread = !c.markedUnread; break;
        }
        if (step % 100 == 50) {
            const ChatFilter filter = step % 200 == 50 ? ChatFilter::unread : ChatFilter::all;
            state.setChatFilter(filter);
            wholeState.setChatFilter(filter);
        }
        list.setChats(chats);
        whole.setChats(chats);
        SCOPED_TRACE(step);
        ASSERT_EQ(rowIds(), wholePane.model()->rowIds());
        for (int i = 0; i < pane->model()->rowCount(); ++i)
            ASSERT_EQ(*pane->model()->row(i), *wholePane.model()->row(i)) << i;
        // Also after several changes in one turn.
        if (step % 3 == 0) {
            pane->syncChatOrderNow();
            ASSERT_EQ(state.visibleChatOrder, wholeState.visibleChatOrder);
        }
        ASSERT_EQ(pane->content(), wholePane.content());
    }
    EXPECT_EQ(resets.count(), 0);
}

// A signal with nothing changed leaves the rows as they are; a change of any one thing
// the rows are made of takes them again, also one the list has not told yet.
TEST_F(PaneFixture, EachThingTheRowsAreMadeOfTakesThemAgainWhenItAloneChanges)
{
    struct Case {
        const char* name;
        bool keepsRevision;
        std::function<void(std::vector<ChatSummary>&)> change;
        bool movesRows = true;
    };
    const auto channel = [this](const QString& id) {
        ListChannel ch;
        ch.id = id;
        ch.name = id;
        ch.createdAt = now;
        return ch;
    };
    const auto untold = [this](std::vector<ChatSummary>& chats, auto&& tell) {
        chats[2].lastAt = Date::fromMilliseconds(now.milliseconds() + 60'000);
        chats.push_back(chat(QStringLiteral("late"), 2));
        list.setChatsUntold(chats);
        tell();
    };
    const std::vector<Case> cases = {
        {"the chats, then the favourites told unchanged", true,
         [&](auto& chats) { untold(chats, [&] { list.setFavorites(list.favorites()); }); }},
        {"the chats, then the channels told unchanged", true,
         [&](auto& chats) { untold(chats, [&] { channels.setMine(channels.mine()); }); }},
        {"the chats of a list that keeps no count", false,
         [&](auto& chats) { untold(chats, [&] { list.setFavorites(list.favorites()); }); }},
        {"the channels", true, [&](auto&) { channels.setMine({channel("ch1"), channel("ch2")}); }},
        {"the favourites under their filter", true,
         [&](auto&) {
             state.setChatFilter(ChatFilter::favorites);
             list.setFavorites({QStringLiteral("3"), QStringLiteral("5")});
         }},
        {"the filter", true, [&](auto&) { state.setChatFilter(ChatFilter::unread); }},
        {"the archive", true, [&](auto&) { paneState.setInArchive(true); }},
        {"the window's order, cleared", true,
         [&](auto&) {
             state.visibleChatOrder.clear();
             list.setFavorites(list.favorites());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        state.setChatFilter(ChatFilter::all);
        paneState.setInArchive(false);
        channels.setMine({channel("ch1")});
        list.keepsRevision = c.keepsRevision;
        list.setFavorites({QStringLiteral("3")});
        std::vector<ChatSummary> chats;
        for (int i = 0; i < 8; ++i) {
            ChatSummary one = chat(QString::number(i), i + 10);
            one.unread = i % 3 == 0 ? 1 : 0;
            one.archived = i == 7;
            chats.push_back(one);
        }
        list.setChats(chats);
        makePane();
        const auto whole = [&] {
            QStringList ids;
            const auto made = ChatListRules::rows(list.chats(), channels.mine(), state.chatFilter(), list.favorites(),
                                                  paneState.inArchive());
            for (const ChatListRow& row : made.rows)
                ids << row.id();
            return ids;
        };
        ASSERT_EQ(rowIds(), whole());
        const QStringList before = rowIds();

        QSignalSpy changed(pane->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy moved(pane->model(), &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(pane->model(), &QAbstractItemModel::rowsInserted);
        channels.setMine(channels.mine());
        list.setFavorites(list.favorites());
        EXPECT_EQ(rowIds(), before);
        EXPECT_EQ(changed.count() + moved.count() + inserted.count(), 0);

        c.change(chats);
        EXPECT_EQ(rowIds() != before, c.movesRows);
        EXPECT_EQ(rowIds(), whole());
        pane->syncChatOrderNow();
        EXPECT_EQ(state.visibleChatOrder,
                  ChatListRules::visibleOrder(ChatListRules::rows(list.chats(), channels.mine(), state.chatFilter(),
                                                                  list.favorites(), paneState.inArchive())
                                                  .rows));
    }
}

namespace {

// Photos the test hands out when it likes.
struct HeldImages final : KitImageSource {
    struct Ask {
        QUrl url;
        std::function<void(const QImage&)> deliver;
    };
    std::vector<Ask> asked;
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        asked.push_back({url, std::move(deliver)});
    }
};

} // namespace

TEST_F(PaneFixture, AChatRowShowsItsInitialsUntilItsPhotoArrivesAndAsksForEachAddressOnce)
{
    HeldImages images;
    KitImageSource::setCurrent(&images);
    const auto restore = qScopeGuard([] { KitImageSource::setCurrent(nullptr); });
    const QString address = QStringLiteral("https://qelt.soluvan.ru/media/a.png");
    ChatSummary a = chat("a", 1);
    a.avatarURL = address;
    ChatSummary b = chat("b", 2);
    b.avatarURL = address; // another chat with the same picture
    ChatSummary c = chat("c", 3);
    c.avatarURL = QStringLiteral("   "); // no address at all
    list.setChats(std::vector<ChatSummary>{a, b, c});
    makePane();
    QWidget* viewport = pane->listView()->viewport();
    auto avatarCentre = [&](int row) {
        const QRect rect = pane->listView()->visualRect(pane->model()->index(row));
        return QPoint(rect.left() + ChatRowMetrics::kMarginX + ChatRowMetrics::kPadX + ChatRowMetrics::kAvatarFrame / 2,
                      rect.center().y());
    };
    auto colourAt = [&](int row) { return viewport->grab().toImage().pixelColor(avatarCentre(row)); };
    QCoreApplication::processEvents();
    viewport->grab();
    ASSERT_EQ(images.asked.size(), 1u);
    EXPECT_EQ(images.asked[0].url, QUrl(address));
    const QColor initials = colourAt(0);
    EXPECT_NE(initials, QColor(Qt::red));

    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QSignalSpy arrived(pane->delegate(), &ChatRowDelegate::photoArrived);
    images.asked[0].deliver(red);
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(colourAt(0), QColor(Qt::red));
    EXPECT_EQ(colourAt(1), QColor(Qt::red));
    EXPECT_NE(colourAt(2), QColor(Qt::red));
    EXPECT_EQ(images.asked.size(), 1u);
}

TEST_F(PaneFixture, AOneToOneChatsAvatarWearsItsPeersDecorationAndOthersNone)
{
    FakeAvatarDecorations people;
    people.states.insert(QStringLiteral("u1"), {true, AvatarStoryState115::none});
    people.states.insert(QStringLiteral("u2"), {false, AvatarStoryState115::viewed});
    const auto restore = qScopeGuard([this] { pane.reset(); });
    ChatSummary online = chat(QStringLiteral("a"), 1, QStringLiteral("direct"));
    online.peerId = QStringLiteral("u1");
    ChatSummary viewed = chat(QStringLiteral("b"), 2, QStringLiteral("direct"));
    viewed.peerId = QStringLiteral("u2");
    // A group's avatar shows nobody, whatever person it names.
    ChatSummary group = chat(QStringLiteral("g"), 3);
    group.peerId = QStringLiteral("u1");
    list.setChats(std::vector<ChatSummary>{online, viewed, group});
    AvatarDecorationSource::handTo(makePane(), &people);
    ASSERT_EQ(rowIds(), (QStringList{"chat:a", "chat:b", "chat:g"}));
    QListView* view = pane->listView();
    const QImage shot = view->viewport()->grab().toImage();
    const double r = ChatRowMetrics::kAvatarRadius;
    // A point left of a row's avatar, `beyond` points out from its circle.
    const auto at = [&](int row, double beyond) {
        const QPointF centre = ChatRowDelegate::avatarCircle(view->visualRect(pane->model()->index(row))).center();
        return shot.pixelColor((QPointF(centre.x() - r - beyond, centre.y()) * shot.devicePixelRatio()).toPoint());
    };
    const QColor glow = at(0, 2);
    const QColor plain = at(2, 2);
    EXPECT_GT(glow.green() - glow.red(), plain.green() - plain.red() + 20)
        << glow.name().toStdString() << " " << plain.name().toStdString();
    // The viewed ring, solid grey 3 points out; nothing there on the group's row.
    const QColor ring = at(1, 3);
    EXPECT_GT(std::abs(ring.red() - plain.red()) + std::abs(ring.blue() - plain.blue()), 60)
        << ring.name().toStdString();
    EXPECT_NEAR(ring.red(), ring.green(), 12);

    // The peer going offline repaints that avatar, and it glows no more.
    people.set(QStringLiteral("u1"), {false, AvatarStoryState115::none});
    QCoreApplication::processEvents();
    const QImage after = view->viewport()->grab().toImage();
    const QPointF centre = ChatRowDelegate::avatarCircle(view->visualRect(pane->model()->index(0))).center();
    const QColor gone = after.pixelColor((QPointF(centre.x() - r - 2, centre.y()) * after.devicePixelRatio()).toPoint());
    EXPECT_LT(std::abs((gone.green() - gone.red()) - (plain.green() - plain.red())), 8) << gone.name().toStdString();
}

// The archive row has no avatar: its symbol, name and count with 10 above and below, lower
// than a chat's row, and the chats follow right under it.
TEST_F(PaneFixture, TheArchiveRowIsItsLineWithTenAboveAndBelow)
{
    ChatSummary archived = chat("arch", 9);
    archived.archived = true;
    list.setChats(std::vector<ChatSummary>{chat("a", 1), chat("b", 2), archived});
    makePane();
    QListView* view = pane->listView();
    ASSERT_EQ(rowIds().value(0), QStringLiteral("archive"));
    const QRect archive = view->visualRect(pane->model()->index(0));
    const QRect first = view->visualRect(pane->model()->index(1));
    const ViewTheme& theme = ViewTheme::current();
    const double line = std::max({KitIcons::boxFor(18),
                                  QFontMetricsF(theme.styleFont(KitTextStyle::body, QFont::DemiBold)).height(),
                                  QFontMetricsF(theme.styleFont(KitTextStyle::subheadline, QFont::Bold)).height()});
    EXPECT_EQ(archive.height(), int(std::ceil(line)) + 20);
    EXPECT_EQ(first.height(), ChatRowMetrics::rowHeight(theme.textScale()));
    EXPECT_LT(archive.height(), first.height());
    EXPECT_EQ(first.top(), archive.bottom() + 1);
}

TEST_F(PaneFixture, EveryRowIsOneButtonNamedByItsTextAndTheOpenChatIsSelected)
{
    ChatSummary archived = chat("arch", 9);
    archived.archived = true;
    archived.unread = 4;
    std::vector<ChatSummary> chats{chat("a", 1), chat("b", 2), archived};
    list.setChats(chats);
    state.open(ChatRoute::fromChat(chats[1]));
    makePane();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(pane->listView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
    ASSERT_EQ(view->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* row = view->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::Button);
        EXPECT_EQ(row->childCount(), 0);
        EXPECT_EQ(row->text(QAccessible::Name), pane->delegate()->accessibleText(*pane->model()->row(i)));
        EXPECT_EQ(row->state().selected, i == 2) << rowIds().at(i).toStdString();
        EXPECT_EQ(view->indexOfChild(row), i);
    }
    EXPECT_EQ(view->child(0)->text(QAccessible::Name), "В архиве: 1, с новыми сообщениями: 1");

    // A row's element follows its row; pressing it opens the chat.
    QAccessibleInterface* b = view->child(2);
    chats[1].lastAt = now;
    list.setChats(chats);
    EXPECT_EQ(view->child(1), b);
    EXPECT_EQ(view->indexOfChild(b), 1);
    QAccessibleInterface* a = view->child(2);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, "a");
    EXPECT_TRUE(a->state().selected);
    EXPECT_FALSE(b->state().selected);
}

TEST_F(PaneFixture, TheKeyboardReachesTheRowsWhichShowTheirFocusAndOpenByReturnOrSpace)
{
    list.setChats(std::vector<ChatSummary>{chat("a", 1), chat("b", 2), chat("c", 3)});
    makePane();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QListView* view = pane->listView();
    // The pixel just inside a row's box, where its focus mark runs.
    const auto edge = [&](int row) {
        const QRect box = view->visualRect(view->model()->index(row, 0));
        const QImage image = view->viewport()->grab().toImage();
        return image.pixelColor(QPoint(box.left() + int(ChatRowMetrics::kMarginX) + 1, box.center().y())
                                * image.devicePixelRatio());
    };
    const QColor plain = edge(0);
    const QColor accent = ViewTheme::current().colors().primary;
    ASSERT_NE(plain, accent);

    // A screen reader asks which row has the focus: the current one, while the list has it.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(rows, nullptr);
    const auto focusedRows = [&] {
        QList<int> focused;
        for (int i = 0; i < rows->childCount(); ++i)
            if (rows->child(i)->state().focused)
                focused << i;
        return focused;
    };
    EXPECT_TRUE(focusedRows().isEmpty());

    view->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view->currentIndex().row(), 0);
    EXPECT_EQ(edge(0), accent);
    EXPECT_EQ(focusedRows(), QList<int>{0});
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(edge(0), plain);
    EXPECT_EQ(edge(1), accent);
    EXPECT_EQ(focusedRows(), QList<int>{1});
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, "b");
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(state.openChat()->chatId, "c");

    // Shift+F10 opens the focused row's menu, as the menu key does.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->close();

    // A pointer user sees no mark: a press in the list takes it away.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_NE(edge(2), accent);
}

// The empty favourites say «Нажмите на чат и держите, затем — сердечко»: a held press opens
// the row's menu, whose favourites entry wears the heart, and its release opens no chat.
TEST_F(PaneFixture, AHeldPressOpensTheRowsMenuWithTheHeart)
{
    list.setChats(std::vector<ChatSummary>{chat("a", 5), chat("b", 60)});
    makePane();
    pane->resize(400, 600);
    pane->show();
    QListView* view = pane->listView();
    const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(eventually([&] { return pane->rowMenu() != nullptr; }));
    QAction* heart = menuAction(pane->rowMenu(), "Добавить в Избранное");
    ASSERT_NE(heart, nullptr);
    EXPECT_FALSE(heart->icon().isNull());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(state.openChat());
    pane->rowMenu()->close();

    // A short click still opens the chat and no menu.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, "b");
}

TEST_F(PaneFixture, AScreenReaderHearsTheListByItsHeadingAndEachRowByItsNameAndLine)
{
    ChatSummary unread = chat("a", 5);
    unread.unread = 3;
    ChatSummary archived = chat("arch", 9);
    archived.archived = true;
    list.setChats(std::vector<ChatSummary>{unread, chat("b", 60 * 30), archived});
    makePane();
    test::expectReadable(pane.get());
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(pane->listView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Чаты"));
    // The name and the spoken line, nothing more: neither the time nor the unread count.
    const ChatPreview line = ChatPreview::of(unread, list.myId(), std::nullopt);
    EXPECT_EQ(view->child(1)->text(QAccessible::Name), QStringLiteral("Чат a, ") + line.spoken());
    const ChatPreview other = ChatPreview::of(chat("b", 60 * 30), list.myId(), std::nullopt);
    EXPECT_EQ(view->child(2)->text(QAccessible::Name), QStringLiteral("Чат b, ") + other.spoken());
    // In the archive the list is named as its heading.
    ASSERT_EQ(view->child(0)->text(QAccessible::Name), QStringLiteral("В архиве: 1"));
    view->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(paneState.inArchive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->text(QAccessible::Name) == QStringLiteral("В архиве"); }, 2000))
        << view->text(QAccessible::Name).toStdString();
    test::expectReadable(pane.get());
}

TEST_F(PaneFixture, EveryTextOfThePaneGetsItsHeightFromTheNarrowestListUp)
{
    ChatSummary archived = chat("arch", 3);
    archived.archived = true;
    const std::vector<ChatSummary> withArchive{chat("a", 1), archived};
    const struct {
        const char* what;
        std::optional<std::optional<std::vector<ChatSummary>>> refreshGives;
        std::optional<std::vector<ChatSummary>> chats;
        bool inArchive;
    } cases[] = {
        {"the archive header", std::nullopt, withArchive, true},
        {"the empty notice", std::nullopt, std::vector<ChatSummary>{}, false},
        {"the failure notice", std::optional<std::vector<ChatSummary>>(), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.refreshGives = c.refreshGives;
        list.setChats(c.chats);
        paneState.setInArchive(c.inArchive);
        makePane();
        if (!c.chats) {
            ASSERT_TRUE(eventually([&] { return pane->loadFailed(); }));
        }
        for (const ClippedText& clipped : clippedAcrossWidths(*pane, MainView::kListMin, 900, 640))
            ADD_FAILURE() << clipped.describe();
        // Back from the archive the header is the main one's height, not the archive's.
        if (c.inArchive) {
            paneState.setInArchive(false);
            pane->resize(MainView::kListMin, 640);
            settleLayout();
            EXPECT_EQ(pane->mainHeader()->parentWidget()->height(), pane->mainHeader()->height());
        }
        pane.reset();
    }
}

TEST_F(PaneFixture, TheArchiveFollowsItsCommandAndTheEntryAndKeepsItWithNoPaneOnScreen)
{
    ChatSummary archived = chat("arch", 3);
    archived.archived = true;
    list.setChats(std::vector<ChatSummary>{chat("a", 1), archived});
    makePane();
    EXPECT_EQ(rowIds(), (QStringList{"archive", "chat:a"}));
    pane->activateRow(0);
    EXPECT_TRUE(pane->inArchive());
    EXPECT_EQ(rowIds(), (QStringList{"chat:arch"}));
    EXPECT_FALSE(pane->archiveHeader()->isHidden());
    QTest::mouseClick(pane->archiveBackButton(), Qt::LeftButton);
    EXPECT_FALSE(pane->inArchive());
    state.send(MainState::Request::archive);
    state.send(MainState::Request::archive);
    EXPECT_FALSE(pane->inArchive());

    // A narrow window showing a chat has no list on screen: the command still counts.
    pane.reset();
    state.send(MainState::Request::archive);
    makePane();
    EXPECT_TRUE(pane->inArchive());
    EXPECT_EQ(rowIds(), (QStringList{"chat:arch"}));
}

TEST_F(PaneFixture, TheArchiveCommandReachesTheListOfANarrowWindowShowingAChat)
{
    list.setChats(std::vector<ChatSummary>{chat("a", 1)});
    MainView view(state);
    view.setChatListPane([this] { return new ChatListPane(context, paneState); });
    view.resize(600, 500);
    view.show();
    state.open(ChatRoute::fromChat(chat("a", 1)));
    ASSERT_EQ(view.chatList(), nullptr);
    state.send(MainState::Request::archive);
    state.setOpenChat(std::nullopt);
    auto* shown = qobject_cast<ChatListPane*>(view.chatList());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->inArchive());
}

TEST_F(PaneFixture, TheHeaderButtonsSendTheWindowsRequests)
{
    list.setChats(std::vector<ChatSummary>{});
    makePane();
    state.setSection(MainState::Section::settings);
    QSignalSpy requests(&state, &MainState::requested);
    QTest::mouseClick(pane->searchButton(), Qt::LeftButton);
    QTest::mouseClick(pane->newChatButton(), Qt::LeftButton);
    QTest::mouseClick(pane->emptyNewChatButton(), Qt::LeftButton);
    ASSERT_EQ(requests.count(), 3);
    EXPECT_EQ(requests[0][0].value<MainState::Request>(), MainState::Request::focusSearch);
    EXPECT_EQ(requests[1][0].value<MainState::Request>(), MainState::Request::newChat);
    EXPECT_EQ(requests[2][0].value<MainState::Request>(), MainState::Request::newChat);
    EXPECT_EQ(state.section(), MainState::Section::chats);
}

// «Ещё» looks as the style's tool button hiding its menu arrow by a style sheet looks, at
// rest and pressed, and still opens its menu.
TEST_F(PaneFixture, TheMoreButtonLooksAsTheStyleSheetsButtonWithoutTheMenuArrow)
{
    list.setChats(std::vector<ChatSummary>{});
    makePane();
    QToolButton* more = pane->moreButton();
    QWidget host;
    auto* sheet = new QToolButton(&host);
    sheet->setAutoRaise(true);
    sheet->setPopupMode(QToolButton::InstantPopup);
    sheet->setFixedSize(more->size());
    sheet->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    sheet->setIcon(more->icon());
    sheet->setIconSize(more->iconSize());
    sheet->setMenu(new QMenu(sheet));
    sheet->setPalette(more->palette());
    host.show();
    for (const bool down : {false, true}) {
        more->setDown(down);
        sheet->setDown(down);
        const QImage drawn = more->grab().toImage();
        const QImage expected = sheet->grab().toImage();
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_TRUE(drawn == expected) << "down " << down;
    }
    more->setDown(false);
    EXPECT_EQ(more->menu(), pane->findChild<QToolButton*>(QStringLiteral("chatListMore"))->menu());
    EXPECT_FALSE(menuTitles(more->menu()).isEmpty());
}

TEST_F(PaneFixture, TheHeadersToolButtonsReachedByTabAreOutlinedInTheAccentNotRaisedAsUnderThePointer)
{
    list.setChats(std::vector<ChatSummary>{chat("a", 1)});
    makePane();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    for (const char* name : {"chatListTitle", "chatListMore"}) {
        SCOPED_TRACE(name);
        auto* button = pane->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(test::outlinedOnceTabbedTo(button, ViewTheme::current().colors().primary));
    }
}

TEST_F(PaneFixture, TheArchiveShortcutWorksWithFocusInATextField)
{
    list.setChats(std::vector<ChatSummary>{chat("a", 1)});
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    auto* shown = new ChatListPane(context, paneState, &window);
    column->addWidget(shown);
    // As the window's commands give it: window-wide, Ctrl+E.
    auto* archive = new QAction(QStringLiteral("Архив"), &window);
    archive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    archive->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(archive, &QAction::triggered, &state, [this] { state.send(MainState::Request::archive); });
    window.addAction(archive);
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == field; }, 5));
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(shown->inArchive());
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(shown->inArchive());
}

TEST_F(PaneFixture, AnAmpersandInAChatTitleIsNoShortcutMarkInItsMenu)
{
    ChatSummary direct = chat("d", 1, QStringLiteral("direct"));
    direct.title = QStringLiteral("Том & Джерри");
    direct.peerId = QStringLiteral("tom");
    list.setChats(std::vector<ChatSummary>{direct});
    makePane();
    QMenu* menu = pane->openRowMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menuAction(menu, "Заблокировать Том && Джерри"), nullptr);
    EXPECT_EQ(menuAction(menu, "Заблокировать Том & Джерри"), nullptr);
}

TEST_F(PaneFixture, TheRowMenuRunsActionsAndShowsTheirText)
{
    ChatSummary direct = chat("d", 1, QStringLiteral("direct"));
    direct.title = QStringLiteral("Борис");
    direct.peerId = QStringLiteral("boris");
    direct.unread = 2;
    list.setChats(std::vector<ChatSummary>{direct});
    makePane();
    QMenu* menu = pane->openRowMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(menu),
              (QStringList{"Открыть", "-", "Прочитано", "Закрепить", "В архив", "-", "Без звука", "Данные контакта",
                           "Добавить в Избранное", "Очистить чат", "-", "Заблокировать Борис",
                           "Удалить чат"}));
    runner.answer = QStringLiteral("Чат в архиве");
    menuAction(menu, "В архив")->trigger();
    ASSERT_TRUE(eventually([&] { return pane->toast()->message() == QStringLiteral("Чат в архиве"); }));
    ASSERT_EQ(runner.actions.size(), 1u);
    EXPECT_EQ(runner.actions[0], ListAction::ofSwipe(SwipeKind::archive, direct));

    // An action without a text leaves the toast as it is.
    runner.answer.reset();
    menuAction(pane->openRowMenu(0), "Без звука")->trigger();
    ASSERT_TRUE(eventually([&] { return runner.actions.size() == 2; }));
    EXPECT_EQ(runner.actions[1], ListAction::ofMore(MoreItem::mute, direct));
    EXPECT_EQ(pane->toast()->message(), QStringLiteral("Чат в архиве"));

    // The contact's data opens the chat with its panel pending; nothing runs.
    menuAction(pane->openRowMenu(0), "Данные контакта")->trigger();
    EXPECT_EQ(state.pendingInfoChatId(), QStringLiteral("d"));
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, "d");
    EXPECT_EQ(runner.actions.size(), 2u);
}

TEST_F(PaneFixture, DeletingTheOpenChatAsksFirstAndClosesItBeforeTheRequest)
{
    ChatSummary open = chat("open", 1, QStringLiteral("direct"));
    list.setChats(std::vector<ChatSummary>{open, chat("other", 2)});
    makePane();
    state.open(ChatRoute::fromChat(open));
    std::optional<bool> openWhenRun;
    runner.onRun = [&] { openWhenRun = state.openChat().has_value(); };

    // Cancelling runs nothing and clears the question.
    menuAction(pane->openRowMenu(0), "Удалить чат")->trigger();
    ASSERT_TRUE(pane->confirming());
    EXPECT_EQ(pane->confirming()->id(), "delete-open");
    ASSERT_NE(pane->confirmDialog(), nullptr);
    EXPECT_EQ(test::systemStyledButtons(*pane->confirmDialog()), QStringList{});
    QTest::mouseClick(pane->confirmDialog()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(pane->confirming());
    EXPECT_TRUE(runner.actions.empty());
    EXPECT_TRUE(state.openChat());

    menuAction(pane->openRowMenu(0), "Удалить чат")->trigger();
    ListConfirmDialog* dialog = pane->confirmDialog();
    ASSERT_NE(dialog, nullptr);
    // The destructive button stands first, "Отмена" second.
    EXPECT_LT(dialog->destructiveButton()->x(), dialog->cancelButton()->x());
    // It cannot be resized (no window manager's grip along its bottom), and holds its text and buttons whole.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    dialog->show();
    QCoreApplication::processEvents();
    const QLabel* text = dialog->findChild<QLabel*>(QStringLiteral("confirmText"));
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_LE(dialog->cancelButton()->geometry().bottom(), dialog->height());
    EXPECT_EQ(dialog->destructiveButton()->text(), "Удалить");
    QTest::mouseClick(dialog->destructiveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return runner.actions.size() == 1; }));
    EXPECT_EQ(runner.actions[0], ListAction::ofMore(MoreItem::delete_, open));
    EXPECT_EQ(openWhenRun, false);
    EXPECT_FALSE(pane->confirming());

    // Deleting another chat leaves the open one.
    state.open(ChatRoute::fromChat(open));
    pane->runMore(MoreItem::delete_, chat("other", 2));
    EXPECT_TRUE(state.openChat());
}

TEST_F(PaneFixture, TheDeleteQuestionsKeysGoToCancelFirstReturnAndSpaceDeleteNothing)
{
    ChatSummary open = chat("open", 1, QStringLiteral("direct"));
    list.setChats(std::vector<ChatSummary>{open});
    makePane();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        menuAction(pane->openRowMenu(0), "Удалить чат")->trigger();
        ListConfirmDialog* dialog = pane->confirmDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_EQ(dialog->focusWidget(), dialog->cancelButton());
        EXPECT_TRUE(dialog->cancelButton()->isDefault());
        EXPECT_FALSE(dialog->destructiveButton()->isDefault());
        QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_TRUE(eventually([&] { return !pane->confirming(); }));
        EXPECT_TRUE(runner.actions.empty());
    }
    // Reached by Tab, the destructive button deletes by Return or Space.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        runner.actions.clear();
        menuAction(pane->openRowMenu(0), "Удалить чат")->trigger();
        ListConfirmDialog* dialog = pane->confirmDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->destructiveButton());
        QTest::keyClick(dialog->destructiveButton(), key);
        ASSERT_TRUE(eventually([&] { return runner.actions.size() == 1; }));
        EXPECT_EQ(runner.actions[0], ListAction::ofMore(MoreItem::delete_, open));
    }
}

TEST_F(PaneFixture, MarkAllReadTakesThePersonalChatsWithSomethingUnread)
{
    ChatSummary unread = chat("u", 1);
    unread.unread = 3;
    ChatSummary family = chat("f", 2, QStringLiteral("family"));
    family.unread = 1;
    list.setChats(std::vector<ChatSummary>{unread, family, chat("r", 3)});
    makePane();
    Q_EMIT pane->moreMenu()->aboutToShow();
    QAction* markAll = menuAction(pane->moreMenu(), "Отметить все прочитанными");
    ASSERT_NE(markAll, nullptr);
    ASSERT_TRUE(markAll->isEnabled());
    markAll->trigger();
    ASSERT_TRUE(eventually([&] { return runner.actions.size() == 1; }));
    EXPECT_EQ(runner.actions[0], ListAction::ofMarkRead({unread}));
    // An unread family chat alone still enables it; the run then marks nothing.
    list.setChats(std::vector<ChatSummary>{family});
    Q_EMIT pane->moreMenu()->aboutToShow();
    markAll = menuAction(pane->moreMenu(), "Отметить все прочитанными");
    ASSERT_TRUE(markAll->isEnabled());
    markAll->trigger();
    ASSERT_TRUE(eventually([&] { return runner.actions.size() == 2; }));
    EXPECT_EQ(runner.actions[1], ListAction::ofMarkRead({}));
    list.setChats(std::vector<ChatSummary>{chat("r", 3)});
    Q_EMIT pane->moreMenu()->aboutToShow();
    EXPECT_FALSE(menuAction(pane->moreMenu(), "Отметить все прочитанными")->isEnabled());
}

TEST_F(PaneFixture, TheTitleMenuSetsTheWindowsFilter)
{
    ChatSummary family = chat("fam", 1, QStringLiteral("family"));
    // A family's name is shown as written: its «&» is no shortcut mark.
    family.title = QStringLiteral("Петровы & Ко");
    list.setChats(std::vector<ChatSummary>{chat("g", 2), family});
    makePane();
    Q_EMIT pane->titleMenu()->aboutToShow();
    EXPECT_EQ(menuTitles(pane->titleMenu()),
              (QStringList{"Все", "Непрочитанные", "Избранные", "Группы", "Каналы", "-", "Петровы && Ко"}));
    menuAction(pane->titleMenu(), "Непрочитанные")->trigger();
    EXPECT_EQ(state.chatFilter(), ChatFilter::unread);
    EXPECT_EQ(pane->content(), ListContent::empty);
    EXPECT_EQ(pane->emptyLabel()->text(), "Все сообщения прочитаны");
    EXPECT_FALSE(pane->emptyNewChatButton()->isVisibleTo(pane.get()));
    menuAction(pane->titleMenu(), "Петровы && Ко")->trigger();
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, "fam");
}

TEST_F(PaneFixture, OwnChannelsKeepTheListBodyWhereNoRowMatches)
{
    ListChannel news;
    news.id = QStringLiteral("news");
    news.name = QStringLiteral("Новости");
    news.slug = QStringLiteral("news");
    list.setChats(std::vector<ChatSummary>{chat("g", 2)});
    channels.setMine({news});
    makePane();
    // Neither filter nor the archive lists a channel, yet the notice stays away.
    state.setChatFilter(ChatFilter::unread);
    ASSERT_TRUE(eventually([&] { return rowIds().isEmpty(); }));
    EXPECT_EQ(pane->content(), ListContent::list);
    state.setChatFilter(ChatFilter::all);
    paneState.setInArchive(true);
    ASSERT_TRUE(eventually([&] { return rowIds().isEmpty(); }));
    EXPECT_EQ(pane->content(), ListContent::list);
    // Without channels of their own, the empty archive says so.
    channels.setMine({});
    ASSERT_TRUE(eventually([&] { return pane->content() == ListContent::empty; }));
    EXPECT_EQ(pane->emptyLabel()->text(), "В архиве пусто");
}

TEST_F(PaneFixture, ChannelRowsOpenTheirChannelAndAskBeforeLeaving)
{
    ListChannel news;
    news.id = QStringLiteral("news");
    news.name = QStringLiteral("Новости");
    news.slug = QStringLiteral("news");
    list.setChats(std::vector<ChatSummary>{});
    channels.setMine({news});
    makePane();
    EXPECT_TRUE(channels.visible);
    EXPECT_GE(channels.refreshes, 1);
    ASSERT_EQ(rowIds(), (QStringList{"channel:news"}));
    pane->activateRow(0);
    EXPECT_EQ(state.openChannelID(), QStringLiteral("news"));

    pane->toast()->setMessage(QStringLiteral("старое"));
    menuAction(pane->openRowMenu(0), "Без звука")->trigger();
    ASSERT_TRUE(eventually([&] { return !pane->toast()->message(); }));
    menuAction(pane->openRowMenu(0), "Покинуть канал")->trigger();
    ASSERT_TRUE(pane->leaveChannel());
    ASSERT_NE(pane->leaveDialog(), nullptr);
    QTest::mouseClick(pane->leaveDialog()->destructiveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return channels.performed.size() == 2; }));
    EXPECT_EQ(channels.performed[1], std::make_pair(ChannelSwipeAction::leave, QStringLiteral("news")));
    EXPECT_FALSE(pane->leaveChannel());
    pane->hide();
    EXPECT_FALSE(channels.visible);
}

// A channel's entries are off while its request runs, also in a menu that is open as it ends.
TEST_F(PaneFixture, AnOpenChannelMenuFollowsTheChannelsRequest)
{
    ListChannel news;
    news.id = QStringLiteral("news");
    news.name = QStringLiteral("Новости");
    news.slug = QStringLiteral("news");
    news.subscribed = true;
    list.setChats(std::vector<ChatSummary>{});
    channels.setMine({news});
    makePane();
    ASSERT_EQ(rowIds(), (QStringList{"channel:news"}));
    auto enabled = [](QMenu* menu) {
        QList<bool> flags;
        for (QAction* action : menu->actions())
            flags << action->isEnabled();
        return flags;
    };
    channels.setInFlight({QStringLiteral("news")});
    QPointer<QMenu> menu = pane->openRowMenu(0);
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(enabled(menu), QList<bool>(menu->actions().size(), false));
    channels.setInFlight({});
    EXPECT_EQ(enabled(menu), QList<bool>(menu->actions().size(), true));
    channels.setInFlight({QStringLiteral("other"), QStringLiteral("news")});
    EXPECT_EQ(enabled(menu), QList<bool>(menu->actions().size(), false));
}

TEST_F(PaneFixture, DayStampsChangeAtMidnightWithoutAnyNewRow)
{
    const QDateTime evening(QDate(2026, 3, 10), QTime(23, 59), context.zone);
    now = Date::fromMilliseconds(evening.toMSecsSinceEpoch());
    ChatSummary late = chat("late");
    late.lastAt = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(23, 58), context.zone).toMSecsSinceEpoch());
    list.setChats(std::vector<ChatSummary>{late});
    makePane();
    EXPECT_EQ(pane->delegate()->stampText(late), "23:58");
    ASSERT_TRUE(pane->midnightTimer().isActive());
    EXPECT_EQ(pane->midnightTimer().interval(), 60'000);

    now = Date::fromMilliseconds(evening.addSecs(120).toMSecsSinceEpoch());
    bool updated = false;
    struct Watch : QObject {
        bool* flag;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint)
                *flag = true;
            return false;
        }
    } watch;
    watch.flag = &updated;
    pane->listView()->viewport()->installEventFilter(&watch);
    QCoreApplication::processEvents();
    updated = false;
    pane->dayChanged();
    ASSERT_TRUE(eventually([&] { return updated; }, 5));
    EXPECT_EQ(pane->delegate()->stampText(late), "Вчера");
    // Armed again for the next midnight.
    EXPECT_TRUE(pane->midnightTimer().isActive());
    pane->listView()->viewport()->removeEventFilter(&watch);
}

// A clock set back a day: a stamp made then reads against the day it is now, not the
// one the stamps before it were made on.
TEST_F(PaneFixture, AStampAfterTheClockWentBackReadsTheDayItIsNow)
{
    const auto atTime = [&](int day, int hour) {
        return Date::fromMilliseconds(QDateTime(QDate(2026, 3, day), QTime(hour, 0), context.zone).toMSecsSinceEpoch());
    };
    now = atTime(10, 12);
    list.setChats(std::vector<ChatSummary>{chat("late")});
    makePane();
    EXPECT_EQ(pane->delegate()->stampText(atTime(10, 11)), "11:00");
    EXPECT_EQ(pane->delegate()->stampText(atTime(9, 11)), "Вчера");
    now = atTime(9, 12);
    EXPECT_EQ(pane->delegate()->stampText(atTime(9, 10)), "10:00");
    EXPECT_EQ(pane->delegate()->stampText(atTime(8, 10)), "Вчера");
}

TEST_F(PaneFixture, RowsTellScreenReadersWhatTheyShow)
{
    ChatSummary direct = chat("d", 1, QStringLiteral("direct"));
    direct.title = QStringLiteral("Анна");
    direct.lastText = QStringLiteral("привет");
    ChatSummary archived = chat("a", 2);
    archived.archived = true;
    list.setChats(std::vector<ChatSummary>{direct, archived});
    makePane();
    EXPECT_EQ(pane->model()->index(0).data(Qt::AccessibleTextRole).toString(), "В архиве: 1");
    const QString label = pane->model()->index(1).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(label.startsWith("Анна, ")) << label.toStdString();
    QHash<QString, ListTyping> typing;
    typing.insert("d", ListTyping{"d", QString(), std::nullopt, true});
    list.setTyping(typing);
    EXPECT_EQ(pane->model()->index(1).data(Qt::AccessibleTextRole).toString(), "Анна, печатает…");
}

// How much of a counter's face is in its digits' colour: the pixels on the line from the
// capsule's fill to the digits' ink, each counted by how far along it lies.
static double counterInk(const QImage& image, QColor fill, QColor ink, int fromX)
{
    const double fr = fill.red(), fg = fill.green(), fb = fill.blue();
    const double dr = ink.red() - fr, dg = ink.green() - fg, db = ink.blue() - fb;
    const double span = dr * dr + dg * dg + db * db;
    double total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const double pr = p.red() - fr, pg = p.green() - fg, pb = p.blue() - fb;
            const double t = (pr * dr + pg * dg + pb * db) / span;
            const double er = pr - t * dr, eg = pg - t * dg, eb = pb - t * db;
            if (t > -0.05 && t < 1.05 && er * er + eg * eg + eb * eb < 100)
                total += std::clamp(t, 0.0, 1.0);
        }
    return total;
}

// The top line stacks the name, a space of at least 4 and the time 6 apart: a name too long
// for the row ends 16 short of the time, and 10 short of the row's end when there is none.
TEST_F(PaneFixture, ALongNameEndsSixAndFourAndSixShortOfTheTime)
{
    struct Case {
        std::optional<qint64> minutesAgo;
        int gap;
    };
    for (const Case& c : {Case{5, 16}, Case{std::nullopt, 10}}) {
        SCOPED_TRACE(c.gap);
        ChatSummary shown = chat(QStringLiteral("a"), c.minutesAgo);
        shown.title = QString(300, u'i');
        list.setChats(std::vector<ChatSummary>{shown});
        makePane();
        QCoreApplication::processEvents();
        QListView* view = pane->listView();
        const QImage row = view->viewport()->grab(view->visualRect(pane->model()->index(0))).toImage();
        const QColor ground = ViewTheme::current().colors().background;
        const int from = ChatRowMetrics::kMarginX + ChatRowMetrics::kPadX + ChatRowMetrics::kAvatarFrame
            + ChatRowMetrics::kSpacing;
        const int to = row.width() - ChatRowMetrics::kMarginX - ChatRowMetrics::kPadX;
        // Columns of the row's upper half, where the top line lies, that hold any ink.
        const auto inked = [&](int x) {
            for (int y = 0; y < row.height() / 2 - 1; ++y) {
                const QColor p = row.pixelColor(x, y);
                if (std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green())
                        + std::abs(p.blue() - ground.blue()) > 60)
                    return true;
            }
            return false;
        };
        int widest = 0;
        int blank = 0;
        bool seen = false;
        for (int x = from; x < to; ++x) {
            if (inked(x)) {
                if (seen)
                    widest = std::max(widest, blank);
                seen = true;
                blank = 0;
            } else if (seen) {
                ++blank;
            }
        }
        if (!c.minutesAgo)
            widest = std::max(widest, blank);
        ASSERT_TRUE(seen);
        // The cut leaves up to one letter more, and the letters' edges are soft.
        EXPECT_GE(widest, c.gap - 1);
        EXPECT_LE(widest, c.gap + 6);
    }
}

// The unread counter is the kit's count badge of 11: the same capsule and bold digits.
TEST_F(PaneFixture, TheUnreadCounterIsTheKitsCountBadgeWithItsBoldDigits)
{
    ChatSummary shown = chat(QStringLiteral("a"), 1);
    shown.unread = 250;
    list.setChats(std::vector<ChatSummary>{shown});
    makePane();
    QCoreApplication::processEvents();
    QListView* view = pane->listView();
    const QImage row = view->viewport()->grab(view->visualRect(pane->model()->index(0))).toImage();
    const KitColors& colors = ViewTheme::current().colors();
    CountBadge badge(QStringLiteral("250"), 11, colors.primary, colors.onPrimary);
    badge.resize(badge.sizeHint());
    const QImage face = badge.grab().toImage();
    const double expected = counterInk(face, colors.primary, colors.onPrimary, 0);
    ASSERT_GT(expected, 20);
    EXPECT_NEAR(counterInk(row, colors.primary, colors.onPrimary, row.width() - 80), expected, 0.04 * expected);
}

TEST_F(PaneFixture, TheFilterPanelSetsTheFilterClosesAndCountsEveryUnreadChat)
{
    ChatSummary unread = chat("u", 1);
    unread.unread = 2;
    ChatSummary archived = chat("a", 2);
    archived.archived = true;
    archived.unread = 5;
    list.setChats(std::vector<ChatSummary>{unread, archived});
    state.setShowChatFilters(true);
    MacChatFilterPanel panel(context);
    panel.show();
    EXPECT_EQ(panel.tiles().size(), 5u);
    EXPECT_TRUE(panel.tile(ChatFilter::all)->isChecked());
    EXPECT_FALSE(panel.tile(ChatFilter::groups)->isChecked());
    // The archived chat counts too.
    EXPECT_EQ(panel.tile(ChatFilter::unread)->count(), 2);
    // The painted number is heard with the label.
    const auto heard = [&](ChatFilter filter) {
        return QAccessible::queryAccessibleInterface(panel.tile(filter))->text(QAccessible::Name);
    };
    EXPECT_EQ(heard(ChatFilter::unread), QStringLiteral("Непрочитанные, 2"));
    EXPECT_EQ(heard(ChatFilter::all), QStringLiteral("Все"));
    QTest::mouseClick(panel.tile(ChatFilter::groups), Qt::LeftButton);
    EXPECT_EQ(state.chatFilter(), ChatFilter::groups);
    EXPECT_FALSE(state.showChatFilters());
    EXPECT_TRUE(panel.tile(ChatFilter::groups)->isChecked());
    EXPECT_FALSE(panel.tile(ChatFilter::all)->isChecked());
    // The current one again: still current, still closes.
    state.setShowChatFilters(true);
    QTest::mouseClick(panel.tile(ChatFilter::groups), Qt::LeftButton);
    EXPECT_TRUE(panel.tile(ChatFilter::groups)->isChecked());
    EXPECT_FALSE(state.showChatFilters());
    // A new unread chat while the panel is open.
    ChatSummary more = chat("m", 0);
    more.markedUnread = true;
    list.setChats(std::vector<ChatSummary>{unread, archived, more});
    EXPECT_EQ(panel.tile(ChatFilter::unread)->count(), 3);
    EXPECT_EQ(heard(ChatFilter::unread), QStringLiteral("Непрочитанные, 3"));
    list.setChats(std::nullopt);
    EXPECT_EQ(panel.tile(ChatFilter::unread)->count(), 0);
    EXPECT_EQ(heard(ChatFilter::unread), QStringLiteral("Непрочитанные"));
}

// A screen reader hears the current filter's tile as the selected one, never as a toggle
// left pressed or checked.
TEST_F(PaneFixture, TheCurrentFilterTileIsReadAsSelected)
{
    state.setChatFilter(ChatFilter::groups);
    MacChatFilterPanel panel(context);
    panel.show();
    for (FilterTile* tile : panel.tiles()) {
        SCOPED_TRACE(tile->text().toStdString());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(tile);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->role(), QAccessible::Button);
        EXPECT_EQ(read->text(QAccessible::Name), title(tile->filter()));
        EXPECT_EQ(bool(read->state().selected), tile->filter() == ChatFilter::groups);
        EXPECT_FALSE(read->state().checked);
        EXPECT_FALSE(read->state().checkable);
    }
}

// A tile is at least 44 high and otherwise as high as its label's lines, one for each of
// the five one-word labels: no room is kept for a second line.
TEST_F(PaneFixture, AFilterTileIsFortyFourHighOrAsHighAsItsLabel)
{
    MacChatFilterPanel panel(context);
    panel.show();
    for (int pixels : {0, 40}) {
        SCOPED_TRACE(pixels);
        if (pixels) {
            QFont large = panel.font();
            large.setPixelSize(pixels);
            panel.setFont(large);
        }
        panel.adjustSize();
        QCoreApplication::processEvents();
        for (FilterTile* tile : panel.tiles()) {
            const int line = int(std::ceil(QFontMetricsF(tile->font()).height()));
            EXPECT_EQ(tile->height(), std::max(44, line)) << tile->text().toStdString();
        }
    }
}

// A tile's symbol has no font of its own: body text's size in the text scale in force.
TEST_F(PaneFixture, AFilterTilesSymbolIsBodyTextsSizeAtTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    MacChatFilterPanel panel(context);
    panel.show();
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        EXPECT_DOUBLE_EQ(panel.tile(ChatFilter::groups)->iconSide(), KitIcons::boxFor(14 * scale));
    }
}

TEST_F(PaneFixture, TheOpenChatIsTheListsSelectionAndTheStatusLineTakesTheTitlesPlace)
{
    ChatSummary archived = chat("arch", 9);
    archived.archived = true;
    list.setChats(std::vector<ChatSummary>{chat("a", 1), chat("b", 2), archived});
    auto* provider = new NetStatusProvider(new QWidget);
    pane = std::make_unique<ChatListPane>(context, paneState, provider);
    provider->show();
    EXPECT_EQ(pane->model()->index(0).data(Qt::ToolTipRole).toString(), "Открыть архив (Ctrl+E)");
    QItemSelectionModel* selection = pane->listView()->selectionModel();
    EXPECT_FALSE(selection->hasSelection());
    state.open(ChatRoute::fromChat(chat("b", 2)));
    EXPECT_TRUE(selection->isRowSelected(2, {}));
    EXPECT_TRUE(pane->delegate()->isSelected(*pane->model()->row(2)));
    // The selection follows the chat when a message moves it.
    ChatSummary b = chat("b");
    b.lastAt = Date::fromMilliseconds(now.milliseconds() + 60'000);
    list.setChats(std::vector<ChatSummary>{chat("a", 1), b, archived});
    EXPECT_TRUE(selection->isRowSelected(1, {}));
    state.setOpenChat(std::nullopt);
    EXPECT_FALSE(selection->hasSelection());

    EXPECT_TRUE(pane->netTitle()->showsNormal());
    provider->setStatus(NetStatus::noInternet);
    EXPECT_FALSE(pane->netTitle()->showsNormal());
    pane.reset();
    delete provider;
}

// A click, Return or a menu entry that opens a chat in a narrow window replaces the list
// with the chat: the list and its menus are still handling that input when the chat
// opens, so they go only once it is handled.
TEST_F(PaneFixture, AChatClosedFromTheKeyboardGivesItBackToTheListOnItsRow)
{
    list.setChats(std::vector<ChatSummary>{chat("a", 1), chat("b", 2), chat("c", 3)});
    for (const auto& [width, byKey] : {std::pair{420, true}, std::pair{900, true}, std::pair{420, false}, std::pair{900, false}}) {
        SCOPED_TRACE(width);
        SCOPED_TRACE(byKey ? "closed after a key" : "closed after a click");
        state.setOpenChat(std::nullopt);
        MainView view(state);
        view.setChatListPane([this] { return new ChatListPane(context, paneState); });
        view.setChatPane([](const ChatRoute&, bool) { return new QLineEdit; });
        view.resize(width, 600);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        state.open(ChatRoute::fromChat(chat("b", 2)));
        auto* field = view.findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        // What the person pressed last: Escape, say, or the pointer on the header's way back.
        if (byKey)
            QTest::keyClick(field, Qt::Key_A);
        else
            QTest::mouseClick(field, Qt::LeftButton);
        state.setOpenChat(std::nullopt);
        QApplication::processEvents();
        auto* shown = qobject_cast<ChatListPane*>(view.chatList());
        ASSERT_TRUE(shown);
        EXPECT_EQ(QApplication::focusWidget(), shown->listView());
        EXPECT_EQ(shown->model()->rowIds().value(shown->listView()->currentIndex().row()), "chat:b");
        // The row shows its focus mark to a keyboard user only.
        EXPECT_EQ(RowKeys::inKeyboardUse(shown->listView()), byKey);
    }
}

TEST_F(PaneFixture, OpeningAChatFromTheListOfANarrowWindowLeavesTheListAliveUntilTheInputIsHandled)
{
    enum class Input { click, returnKey, titleMenu, rowMenu };
    const struct {
        int width;
        Input input;
        QString opens;
    } cases[] = {
        {420, Input::click, "b"},
        {700, Input::click, "b"},
        {420, Input::returnKey, "b"},
        {700, Input::titleMenu, "fam"},
        {420, Input::rowMenu, "b"},
    };
    ChatSummary family = chat("fam", 3, QStringLiteral("family"));
    family.title = QStringLiteral("Петровы");
    list.setChats(std::vector<ChatSummary>{chat("a", 1), chat("b", 2), family});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << int(c.input));
        state.setOpenChat(std::nullopt);
        bool handling = true;
        bool freedWhileHandling = false;
        MainView view(state);
        view.setChatListPane([this] { return new ChatListPane(context, paneState); });
        view.setChatPane([](const ChatRoute& route, bool) { return new QLabel(route.chatId); });
        view.resize(c.width, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        auto* shown = qobject_cast<ChatListPane*>(view.chatList());
        ASSERT_NE(shown, nullptr);
        QListView* rows = shown->listView();
        const QModelIndex b = shown->model()->index(int(shown->model()->rowIds().indexOf("chat:b")));
        ASSERT_TRUE(b.isValid());

        QPointer<QListView> alive(rows);
        QObject::connect(rows, &QObject::destroyed, [&] { freedWhileHandling = handling; });
        switch (c.input) {
        case Input::click:
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(b).center());
            break;
        case Input::returnKey:
            rows->setFocus();
            rows->setCurrentIndex(b);
            QTest::keyClick(rows, Qt::Key_Return);
            break;
        case Input::titleMenu: {
            QMenu* menu = shown->titleMenu();
            menu->popup(shown->titleButton()->mapToGlobal(QPoint(0, shown->titleButton()->height())));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            QAction* entry = menuAction(menu, "Петровы");
            ASSERT_NE(entry, nullptr);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            break;
        }
        case Input::rowMenu: {
            QMenu* menu = shown->openRowMenu(b.row(), rows->visualRect(b).center());
            ASSERT_NE(menu, nullptr);
            QAction* entry = menuAction(menu, "Открыть");
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            break;
        }
        }
        handling = false;
        EXPECT_FALSE(freedWhileHandling);
        ASSERT_TRUE(state.openChat());
        EXPECT_EQ(state.openChat()->chatId, c.opens);
        auto* detail = qobject_cast<QLabel*>(view.content());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->text(), c.opens);
        EXPECT_EQ(view.chatList(), nullptr);
        ASSERT_TRUE(alive);
        EXPECT_FALSE(alive->isVisible());
        // Freed once the input is handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
    }
}

namespace {

// What a widget was asked to paint, until cleared.
struct PaintedRegion : QObject {
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion region;
};

} // namespace

// A new message of a chat repaints its row alone, that of the open chat too; the rows
// around it keep what is on screen.
TEST_F(PaneFixture, AChangedRowRepaintsThatRowAlone)
{
    struct Case {
        const char* what;
        bool open;
    };
    const Case cases[] = {{"another chat", false}, {"the open chat", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ChatSummary> chats{chat("a", 1), chat("b", 2), chat("c", 3)};
        list.setChats(chats);
        state.setOpenChat(std::nullopt);
        if (c.open)
            state.open(ChatRoute::fromChat(chats[1]));
        makePane();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        QListView* view = pane->listView();
        ASSERT_EQ(rowIds(), (QStringList{"chat:a", "chat:b", "chat:c"}));
        QTest::qWait(50);
        PaintedRegion painted(view->viewport());

        chats[1].lastText = QStringLiteral("новое сообщение");
        chats[1].unread = 4;
        list.setChats(chats);
        ASSERT_TRUE(eventually([&] { return !painted.region.isEmpty(); }));
        QTest::qWait(50);
        const QRect shown = painted.region.boundingRect();
        EXPECT_EQ(painted.region, QRegion(view->visualRect(pane->model()->index(1))))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        EXPECT_EQ(pane->model()->row(1)->chat->lastText,
                  std::optional<QString>(QStringLiteral("новое сообщение")));
    }
}

namespace qelt {
namespace {

// A row drawn again after its chat changed shows what a pane made for the changed chat
// shows: the texts kept from the earlier drawing are only those the change left as they
// were.
TEST_F(PaneFixture, ARowDrawnAgainAfterAChangeLooksAsARowDrawnAfreshForIt)
{
    struct Change {
        const char* what;
        std::function<void(ChatSummary&)> apply;
    };
    const Change changes[] = {
        {"the preview alone", [](ChatSummary& c) { c.lastText = QStringLiteral("совсем другой и гораздо более длинный текст"); }},
        {"the name", [](ChatSummary& c) { c.title = QStringLiteral("Очень длинное название чата, которое не влезает"); }},
        {"the time", [](ChatSummary& c) { c.lastAt = Date::fromMilliseconds(1'750'000'000'000 - 3 * 86'400'000); }},
        {"the unread count", [](ChatSummary& c) { c.unread = 12; }},
        {"the count again", [](ChatSummary& c) {
             c.unread = 13;
             c.lastText = QStringLiteral("ещё");
         }},
    };
    ChatSummary shown = chat(QStringLiteral("a"), 1);
    shown.unread = 0;
    const auto shot = [&] {
        QCoreApplication::processEvents();
        QListView* view = pane->listView();
        return view->viewport()->grab(view->visualRect(pane->model()->index(0))).toImage();
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        list.setChats(std::vector<ChatSummary>{shown});
        makePane();
        const QImage before = shot();
        change.apply(shown);
        list.setChats(std::vector<ChatSummary>{shown});
        const QImage again = shot();
        makePane();
        const QImage fresh = shot();
        EXPECT_NE(again, before);
        EXPECT_EQ(again, fresh);
    }
}

// A row laid out before the list takes its new message (while the message's write is
// under way) shows what a pane made for the new list shows: what was prepared is taken
// when the row then shows exactly the chat told, and dropped when it shows another. A row
// that will not be on screen, or not listed, is not prepared.
TEST_F(PaneFixture, ARowPreparedBeforeItsMessageLooksAsARowDrawnAfreshForIt)
{
    const Date at = now;
    const auto newMessage = [&](ChatSummary c) {
        c.lastText = QStringLiteral("Живое сообщение, пришло только что, и оно длиннее строки списка");
        c.lastAt = at;
        c.lastMessageId = QStringLiteral("live");
        c.unread += 1;
        return c;
    };
    struct Case {
        const char* what;
        int chat;
        // What the list then publishes instead of the row told, if anything.
        std::function<void(ChatSummary&)> instead;
        bool prepares;
        ChatFilter filter = ChatFilter::all;
    };
    const Case cases[] = {
        {"the open chat's row as told", 2, nullptr, true},
        {"another chat's row as told", 4, nullptr, true},
        {"the row showing another message", 2, [](ChatSummary& c) { c.lastText = QStringLiteral("другое"); }, true},
        {"the row showing another count", 2, [](ChatSummary& c) { c.unread += 1; }, true},
        {"a row staying below the screen", 19, nullptr, false},
        {"a row the filter does not list", 4, nullptr, false, ChatFilter::favorites},
    };
    const auto rowOf = [&](const QString& id) {
        for (int i = 0; i < pane->model()->rowCount(); ++i)
            if (pane->model()->row(i)->chat->id == id)
                return i;
        return -1;
    };
    const auto shot = [&](const QString& id) {
        QCoreApplication::processEvents();
        QListView* view = pane->listView();
        return view->viewport()->grab(view->visualRect(pane->model()->index(rowOf(id)))).toImage();
    };
    // Without the scroll bar that twenty rows show, which comes and takes its width from
    // the rows a while after the pane is shown.
    const auto laidOut = [&] {
        pane->listView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return QTest::qWaitForWindowExposed(pane.get());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ChatSummary> chats;
        for (int i = 0; i < 20; ++i) {
            chats.push_back(chat(QStringLiteral("c%1").arg(i), 10 * (i + 1)));
            chats.back().unread = i % 3;
        }
        list.setFavorites({QStringLiteral("c2")});
        state.setChatFilter(c.filter);
        list.setChats(chats);
        state.open(ChatRoute::fromChat(chats[2]));
        makePane();
        ASSERT_TRUE(laidOut());
        shot(chats[0].id);

        ChatSummary told = newMessage(chats[size_t(c.chat)]);
        if (c.chat == 19)
            told.lastAt = Date::fromMilliseconds(chats[18].lastAt->milliseconds() - 120'000);
        Q_EMIT list.liveRowComing(told);
        EXPECT_EQ(pane->delegate()->hasPreparedRow(), c.prepares);
        if (!c.prepares)
            continue;
        ChatSummary published = told;
        if (c.instead)
            c.instead(published);
        chats[size_t(c.chat)] = published;
        list.setChats(chats);
        const QImage again = shot(published.id);
        EXPECT_FALSE(pane->delegate()->hasPreparedRow());
        makePane();
        ASSERT_TRUE(laidOut());
        EXPECT_EQ(again, shot(published.id));
    }
    state.setChatFilter(ChatFilter::all);
    list.setFavorites({});
}

// Twenty rows, some with counts, the open chat c2 also a favourite, and the rows' texts
// drawn by the delegate's worker for a new message before the list publishes it.
struct LiveRowFixture : PaneFixture {
    LiveRowFixture()
    {
        for (int i = 0; i < 20; ++i) {
            chats.push_back(chat(QStringLiteral("c%1").arg(i), 10 * (i + 1)));
            chats.back().unread = i % 3;
        }
        original = chats;
        list.setFavorites({QStringLiteral("c2")});
        list.setChats(chats);
        state.open(ChatRoute::fromChat(chats[2]));
    }
    // The list as it was before any new message.
    void restart()
    {
        chats = original;
        list.setChats(chats);
    }
    ~LiveRowFixture() override
    {
        list.setFavorites({});
        list.setTyping({});
    }

    // Without the scroll bar that twenty rows show, which comes and takes its width from
    // the rows a while after the pane is shown.
    void show()
    {
        makePane();
        pane->listView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        shot(chats[0].id, 1);
    }
    QModelIndex indexOf(const QString& id) const
    {
        for (int i = 0; i < pane->model()->rowCount(); ++i)
            if (pane->model()->row(i)->chat->id == id)
                return pane->model()->index(i);
        return {};
    }
    // The row's rect of the list rendered on a device of pixel ratio `dpr`.
    QImage shot(const QString& id, qreal dpr)
    {
        QCoreApplication::processEvents();
        QListView* view = pane->listView();
        const QRect rect = view->visualRect(indexOf(id));
        QImage image(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        view->viewport()->render(&image, QPoint(), QRegion(rect));
        return image;
    }
    ChatSummary newMessage(ChatSummary c) const
    {
        c.lastText = QStringLiteral("Живое сообщение, пришло только что, и оно длиннее строки списка");
        c.lastAt = now;
        c.lastMessageId = QStringLiteral("live");
        c.unread += 1;
        return c;
    }
    // Tells the row coming (through the pane at the screen's ratio, else straight to the
    // delegate at the row's place), lets the worker finish unless `wait` is false, and
    // publishes `published`; with `repaintFirst`, the row shows its old content once more
    // before the list publishes the new.
    void prepareAndPublish(const ChatSummary& told, const ChatSummary& published, qreal dpr, bool wait = true,
                           bool repaintFirst = false)
    {
        for (ChatSummary& c : chats)
            if (c.id == published.id)
                c = published;
        if (dpr == pane->listView()->viewport()->devicePixelRatioF()) {
            Q_EMIT list.liveRowComing(told);
            if (repaintFirst)
                shot(told.id, dpr);
            list.setChats(chats);
        } else {
            list.setChats(chats);
            pane->delegate()->prepareRow(told, pane->listView()->visualRect(indexOf(told.id)), dpr);
        }
        EXPECT_TRUE(pane->delegate()->hasPreparedRow());
        if (wait)
            pane->delegate()->drainWorker();
    }

    std::vector<ChatSummary> original, chats;
};

// A row whose texts and counter the worker drew over the backdrop under them shows the
// pixels a pane made for the new list draws itself: over the pane's background and over
// the open chat's plate, in either theme, at either pixel ratio.
TEST_F(LiveRowFixture, ARowDrawnByTheWorkerLooksAsARowDrawnAfreshForIt)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(colors); });
    struct Case {
        const char* what;
        int chat;
        std::function<void(ChatSummary&)> change;
        bool typing = false;
        bool repaintFirst = false;
        // Another message of the chat came just before, drawn by the worker too.
        bool second = false;
        // Between the two messages.
        std::function<void(bool dark)> between = nullptr;
    };
    const Case cases[] = {
        {"a count", 4, nullptr},
        {"a count over a hundred", 5, [](ChatSummary& c) { c.unread = 120; }},
        {"the open favourite chat", 2, nullptr},
        {"no count, a short line", 6, [](ChatSummary& c) { c.unread = 0, c.lastText = QStringLiteral("Да"); }},
        {"an own message's ticks and prefix", 7,
         [](ChatSummary& c) {
             c.unread = 0;
             c.lastSenderId = QStringLiteral("me");
             c.lastStatus = QStringLiteral("read");
         }},
        {"someone typing", 8, nullptr, true},
        {"a row shown once more as it was", 3, nullptr, false, true},
        {"a row first shown as it was", 9, nullptr, false, true},
        {"the chat's second message of the minute", 4, nullptr, false, false, true},
        // The count after the first one's is drawn ahead: another is drawn for its own.
        {"the chat's second message, two more counted", 4, [](ChatSummary& c) { c.unread += 1; }, false, false, true},
        {"the chat's second message, its count over a hundred", 5, [](ChatSummary& c) { c.unread = 120; }, false, false,
         true},
        {"the chat's second message after a switch of the theme", 4, nullptr, false, false, true,
         [&](bool dark) { theme.setColors(dark ? colors : KitColors::fromPalette(Palette::darkDefault())); }},
    };
    for (const bool dark : {false, true}) {
        for (const qreal dpr : {1.0, 2.0}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1, %2, dpr %3").arg(c.what, dark ? "dark" : "light").arg(dpr).toStdString());
                theme.setColors(dark ? KitColors::fromPalette(Palette::darkDefault()) : colors);
                const QString id = chats[size_t(c.chat)].id;
                QHash<QString, ListTyping> typing;
                if (c.typing)
                    typing.insert(id, ListTyping{id, QStringLiteral("Олег"), QStringLiteral("u1"), true});
                list.setTyping(typing);
                restart();
                show();
                if (c.second) {
                    const ChatSummary first = newMessage(chats[size_t(c.chat)]);
                    prepareAndPublish(first, first, dpr);
                    shot(id, dpr);
                    EXPECT_TRUE(pane->delegate()->drawsFromImage(id));
                    if (c.between)
                        c.between(dark);
                }
                ChatSummary told = newMessage(chats[size_t(c.chat)]);
                if (c.second)
                    told.lastText = QStringLiteral("И ещё одно");
                if (c.change)
                    c.change(told);
                prepareAndPublish(told, told, dpr, true, c.repaintFirst);
                const QImage drawn = shot(id, dpr);
                EXPECT_TRUE(pane->delegate()->drawsFromImage(id));
                // Painted again (the window's own repaint) from the same image.
                EXPECT_EQ(shot(id, dpr), drawn);
                EXPECT_TRUE(pane->delegate()->drawsFromImage(id));
                show();
                EXPECT_EQ(drawn, shot(id, dpr));
            }
        }
    }
}

// The worker's image is used only for exactly what the row shows, where it shows: a row
// that shows other content, another ratio or theme, or whose ink reaches past the image,
// is drawn here, as a fresh pane draws it.
TEST_F(LiveRowFixture, AWorkersImageMadeForAnythingElseThanWhatTheRowShowsIsNotUsed)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(colors); });
    struct Case {
        const char* what;
        std::function<void(ChatSummary&)> instead;
        qreal paintedAt = 1;
        std::function<void()> meanwhile = nullptr;
        std::function<void(ChatSummary&)> told = nullptr;
    };
    const Case cases[] = {
        {"another count", [](ChatSummary& c) { c.unread += 1; }},
        {"another message", [](ChatSummary& c) { c.lastText = QStringLiteral("другое"); }},
        {"another time", [&](ChatSummary& c) { c.lastAt = Date::fromMilliseconds(now.milliseconds() + 3'600'000); }},
        {"another pixel ratio", nullptr, 2},
        {"another theme", nullptr, 1, [&] { theme.setColors(KitColors::fromPalette(Palette::darkDefault())); }},
        {"a renamed chat", [](ChatSummary& c) { c.title = QStringLiteral("Новое имя"); }},
        {"ink above its line", nullptr, 1, nullptr,
         [](ChatSummary& c) { c.lastText = QStringLiteral("З") + QString(24, QChar(0x0301)) + QStringLiteral(" вот"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        theme.setColors(colors);
        restart();
        show();
        ChatSummary told = newMessage(chats[4]);
        if (c.told)
            c.told(told);
        ChatSummary published = told;
        if (c.instead)
            c.instead(published);
        Q_EMIT list.liveRowComing(told);
        pane->delegate()->drainWorker();
        if (c.meanwhile)
            c.meanwhile();
        for (ChatSummary& chat : chats)
            if (chat.id == published.id)
                chat = published;
        list.setChats(chats);
        const QImage drawn = shot(published.id, c.paintedAt);
        EXPECT_FALSE(pane->delegate()->drawsFromImage(published.id));
        EXPECT_FALSE(pane->delegate()->hasPreparedRow());
        show();
        EXPECT_EQ(drawn, shot(published.id, c.paintedAt));
    }
}

// A chat's next message comes to the row where its last one came: the worker draws it for
// where that row stands by then, the pane resized or the list scrolled off it meanwhile.
TEST_F(LiveRowFixture, ANextMessagesRowIsDrawnForWhereTheRowStandsThen)
{
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool prepares;
    };
    const Case cases[] = {
        {"nothing changed", nullptr, true},
        {"the pane wider", [&] { pane->resize(pane->width() + 60, pane->height()); }, true},
        {"the list scrolled off the row",
         [&] {
             QScrollBar* bar = pane->listView()->verticalScrollBar();
             bar->setValue(bar->maximum());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        show();
        const qreal dpr = pane->listView()->viewport()->devicePixelRatioF();
        const ChatSummary first = newMessage(chats[4]);
        prepareAndPublish(first, first, dpr);
        shot(first.id, dpr);
        ASSERT_TRUE(pane->delegate()->drawsFromImage(first.id));
        if (c.meanwhile)
            c.meanwhile();
        QCoreApplication::processEvents();
        ASSERT_GT(pane->listView()->verticalScrollBar()->maximum(), 0);
        ChatSummary next = first;
        next.lastText = QStringLiteral("И ещё одно, чуть позже");
        next.lastMessageId = QStringLiteral("live-next");
        next.lastAt = Date::fromMilliseconds(now.milliseconds() + 1000);
        next.unread += 1;
        Q_EMIT list.liveRowComing(next);
        EXPECT_EQ(pane->delegate()->hasPreparedRow(), c.prepares);
        if (!c.prepares)
            continue;
        pane->delegate()->drainWorker();
        for (ChatSummary& chat : chats)
            if (chat.id == next.id)
                chat = next;
        list.setChats(chats);
        const QImage drawn = shot(next.id, dpr);
        EXPECT_TRUE(pane->delegate()->drawsFromImage(next.id));
        // As a fresh pane of that size draws it.
        const QSize size = pane->size();
        show();
        pane->resize(size);
        EXPECT_EQ(drawn, shot(next.id, dpr));
    }
}

// Over the pane's backdrop the open or the hovered row copies its plate as kept blended over
// that colour, and shows the pixels the plate blended there shows, painted once or again, in
// either theme, at either pixel ratio; with no backdrop to lie on, the plate is blended.
TEST_F(LiveRowFixture, ARowsPlateOverTheBackdropIsCopiedWithThePixelsOfItsBlend)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(colors); });
    for (const bool dark : {false, true}) {
        theme.setColors(dark ? KitColors::fromPalette(Palette::darkDefault()) : colors);
        for (const qreal dpr : {1.0, 2.0}) {
            for (const bool hover : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, dpr %2, %3")
                                 .arg(dark ? "dark" : "light")
                                 .arg(dpr)
                                 .arg(hover ? "hovered" : "open")
                                 .toStdString());
                show();
                const QModelIndex index = indexOf(chats[hover ? 4 : 2].id);
                const QSize size = pane->listView()->visualRect(index).size();
                // The row painted by its delegate over the pane's background.
                const auto paintRow = [&] {
                    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(dpr);
                    image.fill(theme.colors().background);
                    QPainter p(&image);
                    QStyleOptionViewItem option;
                    option.rect = QRect(QPoint(0, 0), size);
                    option.state = QStyle::State_Enabled | (hover ? QStyle::State_MouseOver : QStyle::State_None);
                    pane->delegate()->paint(&p, option, index);
                    return image;
                };
                const QImage copied = paintRow();
                EXPECT_TRUE(pane->delegate()->copiedPlate());
                EXPECT_EQ(paintRow(), copied);
                EXPECT_TRUE(pane->delegate()->copiedPlate());
                // The open row as the list shows it.
                QImage shown;
                if (!hover) {
                    shown = shot(chats[2].id, dpr);
                    EXPECT_TRUE(pane->delegate()->copiedPlate());
                }
                pane->delegate()->setBackdrop(std::nullopt);
                EXPECT_EQ(paintRow(), copied);
                EXPECT_FALSE(pane->delegate()->copiedPlate());
                if (!hover) {
                    EXPECT_EQ(shot(chats[2].id, dpr), shown);
                    EXPECT_FALSE(pane->delegate()->copiedPlate());
                }
            }
        }
    }
}

// A live row's first paint is one copy of the worker's drawing of the whole row (the open
// chat's plate, the avatar, the texts and the counter, with the marks over it), and shows the
// pixels the row painted again and a fresh pane's row show, in either theme, at either ratio.
// A hovered row paints its plate itself.
TEST_F(LiveRowFixture, ALiveRowsFirstPaintCopiesTheWholeRowTheWorkerDrew)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(colors); });
    struct Case {
        const char* what;
        int chat;
        std::function<void(ChatSummary&)> change = nullptr;
        bool typing = false;
        bool hover = false;
    };
    const Case cases[] = {
        {"a count", 4},
        {"the open favourite chat on its plate", 2},
        {"an own message's ticks and prefix", 7,
         [](ChatSummary& c) {
             c.unread = 0;
             c.lastSenderId = QStringLiteral("me");
             c.lastStatus = QStringLiteral("read");
         }},
        {"someone typing", 8, nullptr, true},
        {"a muted and pinned chat", 5,
         [](ChatSummary& c) {
             c.muted = true;
             c.pinnedAt = c.lastAt;
         }},
        {"a hovered row", 4, nullptr, false, true},
    };
    for (const bool dark : {false, true}) {
        for (const qreal dpr : {1.0, 2.0}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1, %2, dpr %3").arg(c.what, dark ? "dark" : "light").arg(dpr).toStdString());
                theme.setColors(dark ? KitColors::fromPalette(Palette::darkDefault()) : colors);
                const QString id = chats[size_t(c.chat)].id;
                QHash<QString, ListTyping> typing;
                if (c.typing)
                    typing.insert(id, ListTyping{id, QStringLiteral("Олег"), QStringLiteral("u1"), true});
                list.setTyping(typing);
                restart();
                show();
                ChatSummary told = newMessage(chats[size_t(c.chat)]);
                if (c.change)
                    c.change(told);
                // As a render of the list shows it, the window's own paint done before the
                // row is told, so that the render is the row's first paint; hovered or at
                // another ratio than the screen's (a render would scale), straight to the
                // delegate.
                const bool rendered = !c.hover && dpr == pane->listView()->viewport()->devicePixelRatioF();
                const auto paintRow = [&] {
                    const QModelIndex index = indexOf(id);
                    const QRect rect = pane->listView()->visualRect(index);
                    QImage image(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(dpr);
                    if (rendered) {
                        image.fill(Qt::transparent);
                        pane->listView()->viewport()->render(&image, QPoint(), QRegion(rect));
                        return image;
                    }
                    image.fill(theme.colors().background);
                    QPainter p(&image);
                    QStyleOptionViewItem option;
                    option.rect = QRect(QPoint(0, 0), rect.size());
                    option.state = QStyle::State_Enabled | (c.hover ? QStyle::State_MouseOver : QStyle::State_None);
                    pane->delegate()->paint(&p, option, index);
                    return image;
                };
                for (ChatSummary& chat : chats)
                    if (chat.id == told.id)
                        chat = told;
                list.setChats(chats);
                QCoreApplication::processEvents();
                const QRect rect = pane->listView()->visualRect(indexOf(id));
                pane->delegate()->prepareRow(told, rendered ? rect : QRect(QPoint(0, 0), rect.size()), dpr);
                pane->delegate()->drainWorker();
                const QImage first = paintRow();
                EXPECT_EQ(pane->delegate()->drawsFromImage(id), !c.hover);
                EXPECT_EQ(pane->delegate()->paintedWhole(id), !c.hover);
                EXPECT_EQ(paintRow(), first);
                if (rendered) {
                    EXPECT_EQ(shot(id, dpr), first);
                }
                show();
                EXPECT_EQ(paintRow(), first);
                EXPECT_FALSE(pane->delegate()->paintedWhole(id));
            }
        }
    }
}

// A row painted before the worker is done with it is drawn here, and what the worker
// finishes afterwards is dropped, not shown by a later paint.
TEST_F(LiveRowFixture, ARowPaintedBeforeTheWorkerIsDoneIsDrawnHereAndTheLateDrawingDropped)
{
    show();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pane->delegate()->runOnWorker([released] { released.wait(); });
    const ChatSummary told = newMessage(chats[4]);
    prepareAndPublish(told, told, 1, false);
    const QImage drawn = shot(told.id, 1);
    EXPECT_FALSE(pane->delegate()->drawsFromImage(told.id));
    release.set_value();
    pane->delegate()->drainWorker();
    EXPECT_FALSE(pane->delegate()->hasPreparedRow());
    pane->listView()->viewport()->update();
    EXPECT_EQ(shot(told.id, 1), drawn);
    EXPECT_FALSE(pane->delegate()->drawsFromImage(told.id));
    show();
    EXPECT_EQ(drawn, shot(told.id, 1));
}

// A row drawn again after the theme changed (its colours, its text scale) shows what a
// pane made under the new theme shows: nothing kept from the earlier drawing (the texts,
// the counter and its capsule, the plate) keeps the old look.
TEST_F(PaneFixture, TheHeaderFollowsASwitchOfTheTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(colors); });
    makePane();
    auto* title = pane->findChild<QToolButton*>(QStringLiteral("chatListTitle"));
    auto* more = pane->findChild<QToolButton*>(QStringLiteral("chatListMore"));
    ASSERT_TRUE(title && more);
    const QImage before = more->icon().pixmap(QSize(30, 30)).toImage();
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    ASSERT_NE(theme.colors().text, colors.text);
    EXPECT_EQ(title->palette().color(QPalette::ButtonText), theme.colors().text);
    EXPECT_NE(more->icon().pixmap(QSize(30, 30)).toImage(), before);
}

// The more button's symbol is text of 15 points: it grows with the text scale in its frame.
TEST_F(PaneFixture, TheMoreSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double scale = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(scale); });
    theme.setTextScale(1);
    makePane();
    auto* more = pane->findChild<QToolButton*>(QStringLiteral("chatListMore"));
    ASSERT_NE(more, nullptr);
    // The width of the three dots' ink.
    const auto inkColumns = [&] {
        const QImage drawn = more->icon().pixmap(QSize(30, 30)).toImage();
        int left = -1, right = -1;
        for (int x = 0; x < drawn.width(); ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (drawn.pixelColor(x, y).alpha() > 128) {
                    if (left < 0)
                        left = x;
                    right = x;
                    break;
                }
        return left < 0 ? 0 : right - left + 1;
    };
    const int plain = inkColumns();
    ASSERT_GT(plain, 6);
    theme.setTextScale(1.5);
    EXPECT_GE(inkColumns(), plain * 1.35);
    EXPECT_EQ(more->size(), QSize(30, 30));
}

TEST_F(PaneFixture, ARowDrawnAgainAfterAThemeChangeLooksAsARowDrawnAfreshUnderIt)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const double scale = theme.textScale();
    const auto restore = qScopeGuard([&] {
        theme.setColors(colors);
        theme.setTextScale(scale);
    });
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"the colours", [&] { theme.setColors(KitColors::fromPalette(Palette::darkDefault())); }},
        {"the text scale", [&] { theme.setTextScale(scale * 1.3); }},
    };
    ChatSummary shown = chat(QStringLiteral("a"), 1);
    shown.unread = 3;
    const auto shot = [&] {
        QCoreApplication::processEvents();
        QListView* view = pane->listView();
        return view->viewport()->grab(view->visualRect(pane->model()->index(0))).toImage();
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        theme.setColors(colors);
        theme.setTextScale(scale);
        list.setChats(std::vector<ChatSummary>{shown});
        makePane();
        const QImage before = shot();
        change.apply();
        const QImage again = shot();
        makePane();
        const QImage fresh = shot();
        EXPECT_NE(again, before);
        EXPECT_EQ(again, fresh);
    }
}

TEST_F(PaneFixture, ARowDrawnAgainAfterItsContactIsRenamedShowsTheNewName)
{
    QString contact = QStringLiteral("Анна");
    context.contactName = [&contact](const QString&) -> std::optional<QString> { return contact; };
    ChatSummary shown = chat(QStringLiteral("a"), 1, QStringLiteral("direct"));
    shown.peerId = QStringLiteral("u-anna");
    list.setChats(std::vector<ChatSummary>{shown});
    const auto shot = [&] {
        QCoreApplication::processEvents();
        QListView* view = pane->listView();
        return view->viewport()->grab(view->visualRect(pane->model()->index(0))).toImage();
    };
    makePane();
    const QImage before = shot();
    // The chat itself stays as it was: only the phone book's name for its person changes.
    contact = QStringLiteral("Анна Петровна");
    pane->listView()->viewport()->update();
    const QImage again = shot();
    makePane();
    const QImage fresh = shot();
    EXPECT_NE(again, before);
    EXPECT_EQ(again, fresh);
}

TEST_F(PaneFixture, TheOpenChatsRowStaysTheSelectionWhateverChangesItOrMovesAroundIt)
{
    const auto at = [this](qint64 minutes) { return Date::fromMilliseconds(now.milliseconds() - minutes * 60'000); };
    const struct {
        const char* what;
        std::function<void(std::vector<ChatSummary>&)> change;
        QString selected;
    } cases[] = {
        {"a new message in the open chat's row in place", [&](auto& c) { c[0].lastText = "новое", c[0].lastAt = at(0), ++c[0].unread; }, "chat:a"},
        {"a new message moving the open chat's row up", [&](auto& c) { c[1].lastAt = at(0), c[1].lastText = "новое"; }, "chat:b"},
        {"a new message moving another row above it", [&](auto& c) { c[2].lastAt = at(0); }, "chat:a"},
        {"another row's new message in place", [&](auto& c) { c[1].lastText = "новое"; }, "chat:a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ChatSummary> chats{chat("a", 1), chat("b", 2), chat("c", 3)};
        list.setChats(chats);
        makePane();
        state.open(ChatRoute::fromChat(c.selected == u"chat:b" ? chats[1] : chats[0]));
        c.change(chats);
        list.setChats(chats);
        QItemSelectionModel* selection = pane->listView()->selectionModel();
        ASSERT_EQ(selection->selectedRows().size(), 1);
        EXPECT_EQ(rowIds().value(selection->selectedRows().front().row()), c.selected);
        state.setOpenChat(std::nullopt);
        pane.reset();
    }
}

} // namespace
} // namespace qelt

TEST_F(PaneFixture, ChannelRowsShowTheTimeOfTheirLastPostOrOfTheirCreation)
{
    const QDateTime morning(QDate(2026, 3, 10), QTime(9, 30), context.zone);
    now = Date::fromMilliseconds(morning.addSecs(3600).toMSecsSinceEpoch());
    ListChannel posted;
    posted.id = QStringLiteral("news");
    posted.name = QStringLiteral("Новости");
    posted.slug = QStringLiteral("news");
    posted.createdAt = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 8), QTime(12, 0), context.zone).toMSecsSinceEpoch());
    posted.lastPost = ListChannelPost{QStringLiteral("p1"), QStringLiteral("Привет"), Date::fromMilliseconds(morning.toMSecsSinceEpoch())};
    ListChannel created = posted;
    created.id = QStringLiteral("dacha");
    created.lastPost.reset();
    ListChannel undated = created;
    undated.id = QStringLiteral("quiet");
    undated.createdAt.reset();
    list.setChats(std::vector<ChatSummary>{});
    channels.setMine({posted, created, undated});
    makePane();
    std::map<QString, QString> texts;
    std::map<QString, QImage> shots;
    for (int i = 0; i < pane->model()->rowCount(); ++i) {
        const ChatListRow& row = *pane->model()->row(i);
        texts[row.channel->id] = pane->delegate()->accessibleText(row);
        shots[row.channel->id] = pane->listView()->viewport()->grab(pane->listView()->visualRect(pane->model()->index(i))).toImage();
    }
    EXPECT_EQ(texts["news"], QStringLiteral("Новости, Привет, 09:30"));
    EXPECT_EQ(texts["dacha"], QStringLiteral("Новости, Канал · @news, ") + pane->delegate()->stampText(created.createdAt));
    EXPECT_FALSE(pane->delegate()->stampText(created.createdAt).isEmpty());
    EXPECT_EQ(texts["quiet"], QStringLiteral("Новости, Канал · @news"));
    // The stamp is painted: the dated row differs from the undated one of the same texts.
    ASSERT_EQ(shots["dacha"].size(), shots["quiet"].size());
    EXPECT_NE(shots["dacha"], shots["quiet"]);
}

// A channel of the list is the catalog's channel row: the megaphone badge on its avatar,
// the crossed bell then the pin in the primary colour, and the selection's rounded ground
// while the channel is open, none otherwise, hovered or not.
TEST_F(PaneFixture, AChannelRowIsTheCatalogsRowWithItsBadgeMarksAndSelection)
{
    ListChannel news;
    news.id = QStringLiteral("news");
    news.name = QStringLiteral("Новости семьи");
    news.slug = QStringLiteral("news");
    news.pinned = true;
    news.muted = true;
    news.lastPost = ListChannelPost{QStringLiteral("p1"), QStringLiteral("Привет"), now};
    list.setChats(std::vector<ChatSummary>{chat("a", 1)});
    channels.setMine({news});
    makePane();
    const int index = int(rowIds().indexOf(QStringLiteral("channel:news")));
    ASSERT_GE(index, 0);
    const KitColors& colors = ViewTheme::current().colors();
    RowPictures pictures;
    const ChannelRowPainter shared(pictures);
    const QRect rect = pane->listView()->visualRect(pane->model()->index(index));
    EXPECT_EQ(rect.height(), shared.height());
    // The row's ground within the list's side margins of 6.
    const QRect ground(ChatRowMetrics::kMarginX, 0, rect.width() - 2 * ChatRowMetrics::kMarginX, rect.height());
    const ChannelRowLayout l =
        shared.layout(ground, {news.id, news.name, news.preview(), pane->delegate()->stampText(news.activity()),
                               std::nullopt, true, true, false});
    ASSERT_FALSE(l.stamp.isNull());
    const auto painted = [&](QStyle::State state) {
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(colors.background);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.state = QStyle::State_Enabled | state;
        pane->delegate()->paint(&p, option, pane->model()->index(index));
        return image;
    };
    const auto off = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const auto closest = [&](const QImage& shot, const QRect& box, const QColor& colour) {
        int best = 1000;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                best = std::min(best, off(shot.pixelColor(x, y), colour));
        return best;
    };
    const QImage hovered = painted(QStyle::State_MouseOver);
    // The badge covers the avatar of a group chat near its corner; the avatar shows beyond.
    const QColor disc = UserAvatar::look(chatAvatarInput({std::nullopt, news.name, std::nullopt, false, 24, std::nullopt}),
                                         colors.palette)
                            .disc;
    const QPoint avatar = l.avatar.topLeft();
    EXPECT_NE(hovered.pixelColor(avatar + QPoint(9, 31)).rgb(), disc.rgb());
    EXPECT_EQ(hovered.pixelColor(avatar + QPoint(20, 39)).rgb(), disc.rgb());
    EXPECT_EQ(hovered.pixelColor(avatar + QPoint(9, 28)).rgb(), disc.rgb());
    // The bell left of the pin, in the secondary text colour; the pin in the primary one.
    EXPECT_LT(closest(hovered, l.pin, colors.primary), 40);
    EXPECT_LT(closest(hovered, l.mute, colors.textSecondary), 60);
    EXPECT_GT(closest(hovered, l.mute, colors.primary), 40);
    EXPECT_LT(l.mute.right(), l.pin.left());
    // No ground under a hovered row that is not open.
    const QPoint inside(ground.left() + 3, ground.center().y());
    EXPECT_EQ(hovered.pixelColor(inside).rgb(), colors.background.rgb());
    EXPECT_EQ(painted({}), hovered);

    state.openChannel(news.id);
    const QImage open = painted({});
    QImage selection(1, 1, QImage::Format_RGB32);
    selection.fill(colors.background);
    QPainter(&selection).fillRect(0, 0, 1, 1, colors.selection);
    EXPECT_EQ(open.pixelColor(inside).rgb(), selection.pixel(0, 0));
    // The ground's rounded corner leaves the row's corner clear.
    EXPECT_EQ(open.pixelColor(ground.topLeft()).rgb(), colors.background.rgb());
}

namespace {

// Whether the box of `image` shows `symbol` as drawing it at once in another colour covers it:
// `ink` where it covers a pixel whole, `ground` where it covers none.
::testing::AssertionResult showsIcon(const QImage& image, const QString& symbol, const QRectF& box, QColor ink,
                                     QColor ground)
{
    QImage atOnce(image.size(), QImage::Format_ARGB32_Premultiplied);
    atOnce.setDevicePixelRatio(image.devicePixelRatio());
    atOnce.fill(Qt::transparent);
    {
        QPainter p(&atOnce);
        KitIcons::paint(p, symbol, box, QColor(1, 2, 250));
    }
    const qreal dpr = image.devicePixelRatio();
    const QRect pixels = QRectF(box.topLeft() * dpr, box.size() * dpr).toAlignedRect() & image.rect();
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
            && std::abs(a.blue() - b.blue()) <= 1;
    };
    int whole = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const int alpha = qAlpha(atOnce.pixel(x, y));
            if (alpha != 0 && alpha != 255)
                continue;
            whole += alpha == 255 ? 1 : 0;
            const QColor want = alpha == 255 ? ink : ground;
            if (!near(image.pixelColor(x, y), want))
                return ::testing::AssertionFailure() << symbol.toStdString() << " at " << x << "," << y << ": "
                                                     << image.pixelColor(x, y).name().toStdString() << " not "
                                                     << want.name().toStdString();
        }
    if (whole == 0)
        return ::testing::AssertionFailure() << symbol.toStdString() << " covers no pixel whole";
    return ::testing::AssertionSuccess();
}

QColor over(QColor ground, QColor ink, double alpha)
{
    const auto mix = [alpha](int top, int under) { return int(std::lround(alpha * top + (1 - alpha) * under)); };
    return QColor(mix(ink.red(), ground.red()), mix(ink.green(), ground.green()), mix(ink.blue(), ground.blue()));
}

} // namespace

// The header's icons are drawn on the icons' worker as the pane is made: its first paint takes
// each of them and shows what drawing it then would have shown. A look changed before that
// paint lets the drawn ones go, and the paint shows the new look's.
TEST_F(PaneFixture, TheHeadersIconsDrawnAheadAreTheOnesItsFirstPaintShowsAndALookChangedMeanwhileDropsThem)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colors = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(colors); });
    const auto workerDone = [] { KitIcons::drawAhead({}).waitForFinished(); };
    const auto withText = [&](QColor text) {
        KitColors look = colors;
        look.text = text;
        theme.setColors(look);
        workerDone();
    };
    // Each look's own ink, so that no paint finds another's icon kept.
    struct Case {
        const char* name;
        QColor made, painted;
    };
    const Case cases[] = {
        {"the same look", QColor(3, 90, 160), QColor(3, 90, 160)},
        {"the look changed before the paint", QColor(160, 30, 5), QColor(20, 140, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withText(c.made);
        const std::size_t before = KitIcons::drawnAheadWaiting();
        pane = std::make_unique<ChatListPane>(context, paneState);
        pane->resize(360, 640);
        workerDone();
        ASSERT_EQ(KitIcons::drawnAheadWaiting(), before + 2) << "the search and new chat icons";
        if (c.painted != c.made) {
            withText(c.painted);
            EXPECT_EQ(KitIcons::drawnAheadWaiting(), 0u) << "dropped with the look";
        }
        pane->show();
        QCoreApplication::processEvents();
        QWidget* header = pane->findChild<QWidget*>(QStringLiteral("chatListHeader"));
        const QImage image = header->grab().toImage();
        EXPECT_EQ(KitIcons::drawnAheadWaiting(), c.painted == c.made ? before : 0u) << "each taken by its paint";
        const QColor ground = image.pixelColor(2, 2);
        const double side = KitIcons::boxFor(15);
        const auto boxOf = [&](const char* name) {
            const QPointF centre = QRectF(pane->findChild<QWidget*>(QString::fromLatin1(name))->geometry()).center();
            return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
        };
        // The buttons' ink is the text's at 0.85 over the header.
        const QColor ink = over(ground, c.painted, 0.85);
        EXPECT_TRUE(showsIcon(image, QStringLiteral("magnifyingglass"), boxOf("chatListSearch"), ink, ground));
        EXPECT_TRUE(showsIcon(image, QStringLiteral("square.and.pencil"), boxOf("chatListNewChat"), ink, ground));
    }
}

// A row action's or a channel action's text shows once its run ends; a pane closed while a
// run or a load is under way takes nothing down with it, and the run still ends.
TEST_F(PaneFixture, WorkStillUnderWayShowsItsTextOrEndsWithThePaneClosed)
{
    ListChannel news;
    news.id = QStringLiteral("news");
    news.name = QStringLiteral("Новости");
    news.slug = QStringLiteral("news");
    runner.answer = QStringLiteral("Чат в архиве");
    channels.answer = QStringLiteral("Не удалось");
    struct Case {
        const char* name;
        std::vector<ChatSummary> chats;
        std::vector<ListChannel> mine;
        Gate& gate;
        const int& answered;
        std::function<void(PaneFixture&)> start;
        QString text;
    };
    const std::vector<Case> cases{
        {"a row action", {chat("a", 1, QStringLiteral("direct"))}, {}, runner.gate, runner.answered,
         [](PaneFixture& f) { f.menuAction(f.pane->openRowMenu(0), "В архив")->trigger(); },
         QStringLiteral("Чат в архиве")},
        {"a channel action", {}, {news}, channels.gate, channels.answered,
         [](PaneFixture& f) { f.menuAction(f.pane->openRowMenu(0), "Без звука")->trigger(); },
         QStringLiteral("Не удалось")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool closing : {false, true}) {
            SCOPED_TRACE(closing ? "the pane closed meanwhile" : "the pane open");
            list.setChats(c.chats);
            channels.setMine(c.mine);
            makePane();
            ASSERT_EQ(rowIds().size(), 1);
            pane->toast()->setMessage(std::nullopt);
            const int before = c.answered;
            c.gate.closed = true;
            c.start(*this);
            QCoreApplication::processEvents();
            EXPECT_EQ(c.answered, before);
            if (closing)
                pane.reset();
            c.gate.open();
            ASSERT_TRUE(eventually([&] { return c.answered == before + 1; }));
            QCoreApplication::processEvents();
            if (!closing) {
                EXPECT_EQ(pane->toast()->message(), c.text);
            }
        }
    }

    // A load still running when the pane closes ends with the list.
    list.setChats(std::nullopt);
    list.holdRefresh = true;
    const int refreshes = list.refreshes;
    makePane();
    ASSERT_TRUE(eventually([&] { return list.refreshes == refreshes + 1; }));
    pane.reset();
    list.holdRefresh = false;
    list.setChats(std::vector<ChatSummary>{chat("b", 1)});
    QCoreApplication::processEvents();
    EXPECT_EQ(list.chats()->size(), 1u);
}
