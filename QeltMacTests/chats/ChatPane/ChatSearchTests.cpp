// The in-chat search of a pane: the walk through the hits, the bar and its keys, the
// panels that open and close it, and the messages the global search asks the open
// chat to show.

#include "ChatPane/ChatCallViews.h"
#include "ChatSearch/MessageSearchStore.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/PinnedBar.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPaneCommands.h"
#include "ChatPane/ChatSearchBar.h"
#include "ChatPane/ChatSearchModel.h"
#include "MainState/MainState.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/Toast.h"
#include "FakeChatRoom.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace qelt {
namespace {

using test::FakeChatRoom;

MessageSearchHit hit(const QString& id, std::optional<Date> at = Date{1'700'000'000'000'000})
{
    MessageSearchHit h;
    h.id = id;
    h.chatId = u"c1"_qs;
    h.createdAt = at;
    return h;
}

MessageSearchPage page(std::vector<QString> ids, std::optional<QString> before = std::nullopt)
{
    MessageSearchPage out;
    for (const QString& id : ids)
        out.items.push_back(hit(id));
    out.nextBefore = std::move(before);
    return out;
}

// The server's pages, answered at once in order; the cursors asked for are kept.
struct Pages {
    std::deque<MessageSearchPage> answers;
    std::vector<std::optional<QString>> asked;

    QCoro::Task<MessageSearchPage> answer(std::optional<QString> before)
    {
        asked.push_back(std::move(before));
        MessageSearchPage next = answers.empty() ? MessageSearchPage{} : answers.front();
        if (!answers.empty())
            answers.pop_front();
        co_return next;
    }
    std::unique_ptr<MessageSearchStore> make(const ChatRoute& route)
    {
        auto store = std::make_unique<MessageSearchStore>(
            route.chatId, route.title, [] { return true; },
            [this](QString, std::optional<QString>, std::optional<QString> before, CancelToken) {
                return answer(std::move(before));
            });
        store->debounce().setInterval(0);
        return store;
    }
};

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

struct SearchPane {
    explicit SearchPane(std::vector<MessageSearchPage> answers = {})
    {
        room.me = u"u1"_qs;
        pages.answers.assign(answers.begin(), answers.end());
        ChatFeedOptions setup;
        setup.animateScrolls = false;
        pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs), &room,
                                          std::move(setup));
        pane->panels()->setSearchMaker([this](const ChatRoute& route) { return pages.make(route); });
        commands = new ChatPaneCommands(*pane);
        commands->follow(state);
        pane->resize(600, 500);
        pane->show();
        settle();
    }
    ChatSearchModel* search() const { return pane->panels()->search(); }
    ChatSearchBar* bar() const { return pane->searchBar(); }
    // Opens the search and types a query; its first page is in place after the call.
    void type(const QString& text)
    {
        if (!search())
            pane->panels()->requestSearch();
        bar()->field()->lineEdit()->setText(text);
        settle();
    }
    std::vector<QString> revealed() const
    {
        std::vector<QString> ids;
        for (const auto& [id, at] : room.reveals)
            ids.push_back(id);
        return ids;
    }

    MainState state;
    FakeChatRoom room;
    Pages pages;
    std::unique_ptr<ChatPane> pane;
    ChatPaneCommands* commands = nullptr;
};

TEST(ChatSearch, TheFirstHitsSelectTheNewestAndRevealItAndStepsWalkThroughThemAndTheirPages)
{
    SearchPane p({page({u"m1"_qs, u"m2"_qs}, u"m2"_qs), page({u"m3"_qs})});
    int beeps = 0;
    p.type(u"дача"_qs);
    ChatSearchModel* search = p.search();
    ASSERT_NE(search, nullptr);
    search->setBeep([&] { ++beeps; });
    EXPECT_EQ(search->current(), 0);
    EXPECT_EQ(p.revealed(), (std::vector<QString>{u"m1"_qs}));
    EXPECT_EQ(search->counterText(), u"1 из 2+"_qs);
    EXPECT_EQ(p.bar()->status()->text(), u"1 из 2+"_qs);
    EXPECT_FALSE(p.bar()->newerButton()->isEnabled());
    EXPECT_TRUE(p.bar()->olderButton()->isEnabled());
    EXPECT_EQ(search->highlightQuery(), u"дача"_qs);

    search->step(true);
    EXPECT_EQ(search->current(), 1);
    // The last loaded hit with a page to come: the page is asked for, and the step
    // happens once it is in.
    search->step(true);
    settle();
    EXPECT_EQ(p.pages.asked.back(), u"m2"_qs);
    EXPECT_EQ(search->current(), 2);
    EXPECT_FALSE(search->wantsOlder());
    EXPECT_EQ(search->counterText(), u"3 из 3"_qs);
    EXPECT_EQ(p.revealed(), (std::vector<QString>{u"m1"_qs, u"m2"_qs, u"m3"_qs}));
    EXPECT_FALSE(p.bar()->olderButton()->isEnabled());

    // Past either end with nothing more: the alert sound and nothing else.
    search->step(true);
    EXPECT_EQ(beeps, 1);
    search->step(false);
    search->step(false);
    EXPECT_EQ(search->current(), 0);
    search->step(false);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(search->current(), 0);
    EXPECT_EQ(p.pages.asked.size(), 2u);
}

TEST(ChatSearch, TheBarStandsUnderTheCallBannerRightAboveThePinnedBar)
{
    SearchPane p;
    QVBoxLayout* column = p.pane->column();
    const auto expectOrder = [&] {
        ASSERT_NE(p.bar(), nullptr);
        ASSERT_NE(p.pane->callBanner(), nullptr);
        EXPECT_EQ(column->indexOf(p.pane->callBanner()), column->indexOf(p.pane->header()) + 1);
        EXPECT_EQ(column->indexOf(p.bar()), column->indexOf(p.pane->callBanner()) + 1);
        EXPECT_EQ(column->indexOf(p.pane->pinnedBar()), column->indexOf(p.bar()) + 1);
    };
    // A call starting while the bar is open comes above the bar.
    p.pane->panels()->requestSearch();
    settle();
    p.room.setCallOngoing(true, false);
    settle();
    expectOrder();
    // A search opened while the banner shows comes under it.
    p.pane->panels()->closeSearch();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p.bar(), nullptr);
    p.pane->panels()->requestSearch();
    settle();
    expectOrder();
}

TEST(ChatSearch, ReturnSearchesAtOnceWithoutAHitAndStepsOlderWithOne)
{
    SearchPane p({page({u"m1"_qs, u"m2"_qs})});
    p.pane->panels()->requestSearch();
    ChatSearchBar* bar = p.bar();
    ASSERT_NE(bar, nullptr);
    bar->field()->lineEdit()->setText(u"да"_qs);
    // Return before the typing pause is over sends the search at once.
    static_cast<MessageSearchStore&>(p.search()->store()).debounce().setInterval(60'000);
    p.search()->store().textChanged(u"дач"_qs);
    QTest::keyClick(bar->field()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(p.pages.asked.size(), 1u);
    EXPECT_EQ(p.search()->current(), 0);
    QTest::keyClick(bar->field()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(p.search()->current(), 1);
}

TEST(ChatSearch, TheStatusFollowsThePhase)
{
    SearchPane p({page({})});
    p.type(u"д"_qs);
    EXPECT_EQ(p.bar()->status()->text(), ChatSearchBar::tooShortText);
    p.type(QString());
    EXPECT_EQ(p.bar()->status()->text(), QString());
    static_cast<MessageSearchStore&>(p.search()->store()).debounce().setInterval(60'000);
    const QRect fieldBefore = p.bar()->field()->geometry();
    // 7 above and below the row; the bottom line lies over the padding and adds nothing.
    int tallest = 0;
    for (QWidget* part : {static_cast<QWidget*>(p.bar()->field()), p.bar()->statusSlot(),
                          static_cast<QWidget*>(p.bar()->olderButton()), static_cast<QWidget*>(p.bar()->doneButton())})
        tallest = std::max(tallest, part->height());
    EXPECT_EQ(p.bar()->height(), tallest + 14);
    p.search()->store().textChanged(u"дача"_qs);
    settle();
    EXPECT_TRUE(p.bar()->spinning());
    // The spinner stands in the status's slot of at least 70: the field keeps its width.
    EXPECT_GE(p.bar()->statusSlot()->width(), 70);
    EXPECT_EQ(p.bar()->field()->geometry(), fieldBefore);
    p.search()->store().searchNow();
    settle();
    EXPECT_FALSE(p.bar()->spinning());
    EXPECT_EQ(p.bar()->status()->text(), ChatSearchBar::nothingFoundText);
    EXPECT_EQ(p.search()->current(), std::nullopt);
}

// "Готово" is a link: its title in the link colour straight on the bar, no plate behind it.
TEST(ChatSearch, DoneIsALinkWithoutAPlate)
{
    SearchPane p({page({})});
    p.type(QString());
    QWidget* done = p.bar()->doneButton();
    QImage image(done->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    done->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Its corners stay as the bar under it left them.
    EXPECT_EQ(image.pixelColor(2, done->height() / 2), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(done->width() - 3, 2), QColor(Qt::magenta));
    bool linkInk = false;
    const QColor link = TextButton::linkColor();
    for (int y = 0; y < image.height() && !linkInk; ++y)
        for (int x = 0; x < image.width() && !linkInk; ++x)
        {
            const QColor c = image.pixelColor(x, y);
            linkInk = std::abs(c.red() - link.red()) + std::abs(c.green() - link.green())
                    + std::abs(c.blue() - link.blue()) < 40;
        }
    EXPECT_TRUE(linkInk);
}

TEST(ChatSearch, AShorterListOfTheSameQueryKeepsTheWalkInsideIt)
{
    SearchPane p({page({u"m1"_qs, u"m2"_qs, u"m3"_qs}), page({u"m1"_qs})});
    p.type(u"дача"_qs);
    p.search()->step(true);
    p.search()->step(true);
    ASSERT_EQ(p.search()->current(), 2);
    p.search()->store().searchNow();
    settle();
    EXPECT_EQ(p.search()->current(), 0);
    EXPECT_EQ(p.search()->counterText(), u"1 из 1"_qs);
    p.search()->step(true); // no reading past the list
    EXPECT_EQ(p.search()->current(), 0);
}

TEST(ChatSearch, AHitThatCannotBeReachedShowsTheToastAndAClosedRoomSaysNothing)
{
    struct Case {
        ChatRevealOutcome outcome;
        std::optional<QString> toast;
    };
    for (const Case& c : {Case{ChatRevealOutcome::missing, ChatSearchModel::messageGoneText},
                          Case{ChatRevealOutcome::closed, std::nullopt}}) {
        SCOPED_TRACE(int(c.outcome));
        SearchPane p({page({u"m1"_qs})});
        p.room.revealAnswer = [&](const QString&) { return c.outcome; };
        p.type(u"дача"_qs);
        EXPECT_EQ(p.pane->panels()->toast(), c.toast);
        EXPECT_EQ(p.pane->toastText(), c.toast);
        EXPECT_EQ(p.search()->current(), 0);
    }
}

TEST(ChatSearch, AHitWithoutATimeIsRevealedWithoutOne)
{
    MessageSearchPage timeless;
    timeless.items.push_back(hit(u"m1"_qs, std::nullopt));
    SearchPane p({timeless});
    p.type(u"дача"_qs);
    ASSERT_EQ(p.room.reveals.size(), 1u);
    EXPECT_EQ(p.room.reveals[0].second, std::nullopt);
}

TEST(ChatSearch, OpeningAgainKeepsTheSearchAndFocusesItAndClosingForgetsIt)
{
    SearchPane p({page({u"m1"_qs, u"m2"_qs})});
    std::vector<QString> queries;
    QObject::connect(p.pane->panels(), &ChatPanels::searchQueryChanged,
                     [&](const QString& query) { queries.push_back(query); });
    // The header's button takes the search once a search is offered.
    p.pane->header()->setSearchAvailable(true);
    QTest::mouseClick(p.pane->header()->searchButton(), Qt::LeftButton);
    ASSERT_NE(p.bar(), nullptr);
    EXPECT_TRUE(p.bar()->isVisible());
    p.type(u"дача"_qs);
    p.search()->step(true);
    ChatSearchModel* first = p.search();
    int focuses = 0;
    QObject::connect(first, &ChatSearchModel::focusRequested, [&] { ++focuses; });

    // The menu command, as the header's button, keeps what was typed and found.
    p.state.send(MainState::Request::searchInChat);
    EXPECT_EQ(p.search(), first);
    EXPECT_EQ(focuses, 1);
    EXPECT_EQ(p.bar()->field()->text(), u"дача"_qs);
    EXPECT_EQ(p.search()->current(), 1);

    ASSERT_NE(qobject_cast<TextButton*>(p.bar()->doneButton()), nullptr);
    QTest::mouseClick(p.bar()->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(p.search(), nullptr);
    EXPECT_EQ(p.bar(), nullptr);
    EXPECT_EQ(queries, (std::vector<QString>{u"дача"_qs, QString()}));
    EXPECT_EQ(p.pane->panels()->searchQuery(), QString());

    // Esc in the field closes it too, and the next one starts empty.
    p.pane->panels()->requestSearch();
    ASSERT_NE(p.bar(), nullptr);
    EXPECT_EQ(p.bar()->field()->text(), QString());
    QTest::keyClick(p.bar()->field()->lineEdit(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(p.search(), nullptr);
    EXPECT_EQ(p.state.openChat(), std::nullopt) << "the Esc was the field's, not the pane's";
}

TEST(ChatSearch, CtrlGAndCtrlShiftGStepThroughTheHits)
{
    SearchPane p({page({u"m1"_qs, u"m2"_qs})});
    p.pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.pane.get()));
    p.type(u"дача"_qs);
    QWidget* focus = p.bar()->field()->lineEdit();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(p.search()->current(), 1);
    QTest::keyClick(focus, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.search()->current(), 0);
    // Disabled on the first hit: no step and no sound.
    int beeps = 0;
    p.search()->setBeep([&] { ++beeps; });
    QTest::keyClick(focus, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(ChatSearchBar::olderHelp(), u"Предыдущее совпадение (Ctrl+G)"_qs);
    EXPECT_EQ(ChatSearchBar::newerHelp(), u"Следующее совпадение (Ctrl+Shift+G)"_qs);
}

TEST(ChatSearch, AMessageAskedForByTheGlobalSearchIsRevealedInItsOwnChatOnly)
{
    SearchPane p;
    ChatRoute found = ChatRoute::make(u"c1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs);
    found.highlightMessageId = u"old"_qs;
    found.highlightAt = Date{1'600'000'000'000'000};
    p.state.setOpenChat(ChatRoute::make(u"c1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    p.state.setSection(MainState::Section::calls);
    p.room.revealAnswer = [](const QString&) { return ChatRevealOutcome::missing; };
    p.state.setSection(MainState::Section::chats);
    p.state.open(found);
    settle();
    ASSERT_EQ(p.room.reveals.size(), 1u);
    EXPECT_EQ(p.room.reveals[0], std::make_pair(u"old"_qs, found.highlightAt));
    EXPECT_EQ(p.pane->toastText(), ChatSearchModel::messageGoneText);

    // Another chat's request, and one without a message, are not this pane's.
    ChatRoute other = found;
    other.chatId = u"c2"_qs;
    p.pane->panels()->revealRequested(ChatRoute::make(u"c1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs), &p.room);
    p.state.setOpenChat(other);
    p.state.open(other);
    settle();
    EXPECT_EQ(p.room.reveals.size(), 1u);
}

} // namespace
} // namespace qelt
