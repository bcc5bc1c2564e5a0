/*
 * Checks how the main view and its rail follow the window state. The tests change a MainState or
 * click the rail, then look at which pane stands in content(), detail() or chatList(), where the
 * focus is and what is drawn. The panes come from factories registered by the tests, and their
 * texts tell which chat, channel or section they were made for. A replaced pane is freed by a
 * deferred delete, which tests of its lifetime have to deliver themselves. Tests that switch the
 * colours save those of the shared theme and set them again afterwards.
 */
#include "MainView/MainView.h"
#include "MainView/SectionRail.h"
#include "ViewKit/HeritageBackground.h"

#include "ViewKit/IconButton.h"
#include "ViewKit/ViewTheme.h"
#include "Windows/MainWindow.h"

#include "Harness/TextContrast.h"
#include "Harness/TextFit.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtGui/QWindow>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// A chat whose title is its id, so that one short string both names it and identifies it in a
// failure.
ChatSummary row(const QString& id, qint64 unread = 0, QString type = QStringLiteral("direct"))
{
    ChatSummary chat;
    chat.id = id;
    chat.title = id;
    chat.type = std::move(type);
    chat.unread = unread;
    return chat;
}

// A visible main view wide enough to split, with plain labels for panes. Factories a test needs
// beyond these three, such as those for sections or the filter panel, it registers itself.
class MainViewTest : public ::testing::Test {
protected:
    MainViewTest()
    {
        view.setChatListPane([] { return new QLabel(QStringLiteral("list")); });
        // Counts each build and marks the label with " single" when the view says that the chat
        // stands alone, so both facts can be read from outside.
        view.setChatPane([this](const ChatRoute& route, bool single) {
            ++chatPanes;
            return new QLabel(route.chatId + (single ? QStringLiteral(" single") : QString()));
        });
        view.setChannelPane([](const QString& id) { return new QLabel(QStringLiteral("channel ") + id); });
        view.resize(1100, 700);
        view.show();
    }
    // Gives an empty string for a missing widget or one that is no label, so a wrong pane fails
    // the comparison instead of crashing the test.
    static QString textOf(QWidget* widget)
    {
        auto* label = qobject_cast<QLabel*>(widget);
        return label ? label->text() : QString();
    }

    // Declared before the view, which keeps a reference to it; it is therefore made first and
    // destroyed last.
    MainState state;
    MainView view{state};
    int chatPanes = 0;
};

} // namespace

// Covers both layouts: list and detail side by side in a splitter, or one pane alone in content().
// The 720 counts what is left for the content, which is less than the width of the window.
TEST_F(MainViewTest, SplitsFromAContentWidthOf720)
{
    EXPECT_TRUE(view.splitter());
    EXPECT_TRUE(qobject_cast<EmptyChatPane*>(view.detail()));
    EXPECT_GE(view.chatList()->width(), 280);
    EXPECT_LE(view.chatList()->width(), 520);

    // The limit is exact: the view still splits at a window width of 781 and no longer does at
    // 780.
    view.resize(781, 700);
    EXPECT_TRUE(view.splitter());
    view.resize(780, 700);
    EXPECT_FALSE(view.splitter());
    EXPECT_EQ(textOf(view.content()), QStringLiteral("list"));

    // Narrow: the chat alone, with the way back; none open again brings the list back.
    state.open(ChatRoute::fromChat(row("a")));
    EXPECT_EQ(textOf(view.content()), QStringLiteral("a single"));
    state.setOpenChat(std::nullopt);
    EXPECT_EQ(textOf(view.content()), QStringLiteral("list"));

    // A channel wins over a chat.
    state.setOpenChat(ChatRoute::fromChat(row("a")));
    // The chat stays open in the state; the channel is shown over it all the same.
    state.setOpenChannelID(QStringLiteral("c1"));
    EXPECT_EQ(textOf(view.content()), QStringLiteral("channel c1"));
}

// The empty chat pane wears the community's heritage picture, faint, over its whole area,
// and follows the server's changes of it; without one it draws nothing of it.
TEST_F(MainViewTest, TheEmptyChatPaneLaysTheHeritagePictureBehindItsTexts)
{
    // An empty pane is already up when the picture is set. Opening and closing a chat then checks
    // that the one shown afterwards has the picture as well.
    view.setHeritageImageURL(QStringLiteral("https://example.org/heritage.jpg"));
    state.setOpenChat(ChatRoute::fromChat(row(QStringLiteral("a"))));
    state.setOpenChat(std::nullopt);
    // The picture's geometry is compared with the pane's, so the pending layout has to run first.
    QCoreApplication::processEvents();
    auto* empty = qobject_cast<EmptyChatPane*>(view.detail());
    ASSERT_NE(empty, nullptr);
    HeritageBackground* heritage = empty->heritage();
    EXPECT_TRUE(heritage->drawsAnything());
    EXPECT_EQ(heritage->geometry(), empty->rect());
    // Behind the mark and the texts.
    EXPECT_EQ(empty->children().indexOf(heritage), 0);
    view.setHeritageImageURL(std::nullopt);
    EXPECT_FALSE(heritage->drawsAnything());
}

TEST_F(MainViewTest, AnotherChatBuildsANewPaneTheSameChatKeepsIt)
{
    state.open(ChatRoute::fromChat(row("a")));
    // QPointer turns null when its widget is deleted, which is how this test tells a hidden pane
    // from a freed one.
    QPointer<QWidget> first = view.detail();
    QPointer<QWidget> list = view.chatList();
    state.open(ChatRoute::fromChat(row("b")));
    // Off the screen at once, freed once the current event is handled.
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(first->isVisible());
    // No event loop runs inside the test body, so the deferred deletes are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(list.isNull());
    state.open(ChatRoute::fromChat(row("a")));
    // Built for a, b and a again: a chat left behind is not kept for a later return.
    EXPECT_EQ(chatPanes, 3);

    // Same id, new title, as when a chat is renamed while it is open.
    ChatRoute again = ChatRoute::fromChat(row("a"));
    again.title = QStringLiteral("Новое имя");
    QPointer<QWidget> shown = view.detail();
    state.setOpenChat(again);
    // The chat's identity decides, not its other values. A rebuild here would throw away whatever
    // the user had going in the pane.
    EXPECT_EQ(view.detail(), shown.data());
    EXPECT_EQ(chatPanes, 3);
}

// The list is built once while the window takes its size: crossing the split width
// moves it, and the other factories rebuild only a pane they make.
TEST(MainViewPanes, TheListIsBuiltOnceAndKeptAcrossTheSplitWidth)
{
    MainState state;
    MainView view(state);
    int lists = 0;
    view.setChatListPane([&lists] {
        ++lists;
        return new QLabel(QStringLiteral("list"));
    });
    view.setChatPane([](const ChatRoute& route, bool) { return new QLabel(route.chatId); });
    view.setChannelPane([](const QString& id) { return new QLabel(id); });
    // A factory for a section that is not in front must leave the list alone as well.
    view.setSectionPane(MainState::Section::calls, [] { return new QLabel(QStringLiteral("calls")); });
    view.resize(1100, 700);
    view.show();
    // Setting the factories, the resize and the first show together made one list.
    EXPECT_EQ(lists, 1);
    ASSERT_TRUE(view.splitter());
    QPointer<QWidget> list = view.chatList();
    // Beside a chat the list has an upper width; alone it must fill the window, so the limit is
    // lifted below.
    EXPECT_EQ(list->maximumWidth(), MainView::kListMax);

    view.resize(700, 700);
    EXPECT_FALSE(view.splitter());
    // The very same widget is moved out of the splitter, not one like it.
    EXPECT_EQ(view.content(), list.data());
    // QWIDGETSIZE_MAX is Qt's value for no limit. The old maximum, if left in place, would keep
    // the list narrow in a window of 700.
    EXPECT_EQ(list->maximumWidth(), QWIDGETSIZE_MAX);
    view.resize(1100, 700);
    EXPECT_EQ(view.chatList(), list.data());
    // Qt hides a widget that is given another parent, so the move has to show it again.
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(lists, 1);

    // A new chat pane factory builds the open chat again, and only it.
    state.open(ChatRoute::fromChat(row("a")));
    // Setting the factory is enough to replace the open pane; the state has not changed.
    view.setChatPane([](const ChatRoute& route, bool) { return new QLabel(QStringLiteral("new ") + route.chatId); });
    EXPECT_EQ(qobject_cast<QLabel*>(view.detail())->text(), QStringLiteral("new a"));
    EXPECT_EQ(lists, 1);
}

// A chat or channel opened from the list takes the keys, shown in the list's place or beside
// it; closed, it gives them back to the list.
TEST(MainViewPanes, AChatOrChannelOpenedFromTheListTakesTheKeysAndGivesThemBackWhenClosed)
{
    // Both kinds of pane in both layouts: at 700 the pane takes the list's place, at 1100 it
    // stands beside it.
    const struct {
        int width;
        bool channel;
    } cases[] = {{700, false}, {700, true}, {1100, false}, {1100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.channel ? " channel" : " chat"));
        MainState state;
        MainView view(state);
        // Line edits instead of labels, because a plain label does not take the keyboard focus.
        view.setChatListPane([] { return new QLineEdit(QStringLiteral("list")); });
        view.setChatPane([](const ChatRoute& route, bool) { return new QLineEdit(route.chatId); });
        view.setChannelPane([](const QString& id) { return new QLineEdit(id); });
        view.resize(c.width, 600);
        view.show();
        view.activateWindow();
        // The application has a focus widget only while one of its windows is active, so nothing
        // below means anything before that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        // Confirms the layout that each width is meant to give; 1000 merely lies between the two.
        ASSERT_EQ(bool(view.splitter()), c.width > 1000);
        view.chatList()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), view.chatList());
        if (c.channel)
            state.setOpenChannelID(QStringLiteral("c1"));
        else
            state.open(ChatRoute::fromChat(row("a")));
        // Without a pane detail() could match a missing focus widget, so the pane is confirmed
        // first.
        ASSERT_TRUE(qobject_cast<QLineEdit*>(view.detail()));
        EXPECT_EQ(QApplication::focusWidget(), view.detail());
        if (c.channel)
            state.setOpenChannelID(std::nullopt);
        else
            state.setOpenChat(std::nullopt);
        // In the narrow layout the list was off the screen meanwhile, so it has to be back in
        // place before it can take the focus.
        EXPECT_EQ(QApplication::focusWidget(), view.chatList());
    }
}

// Looks at the empty chats page and at the feed, which has no pane registered here. Widths go from
// the narrowest window allowed up to 1400, at the least height, and each clipped text is reported
// as a failure of its own.
TEST(MainViewTexts, TheEmptyPagesShowTheirWholeTextFromTheWindowsMinimumWidthUp)
{
    const QSize least = MainWindow::kMinimumSize;
    for (const MainState::Section section : {MainState::Section::chats, MainState::Section::feed}) {
        MainState state;
        state.setSection(section);
        MainView view(state);
        view.show();
        for (const test::ClippedText& clipped : test::clippedAcrossWidths(view, least.width(), 1400, least.height()))
            ADD_FAILURE() << int(section) << ": " << clipped.describe();
    }
}

// The empty pane's texts keep what each width was wrapped to; a plain label with the same
// text and look says what it must be, also once the text or the font changes.
TEST(MainViewTexts, TheEmptyPanesTextsWrapAsAPlainLabelAtEveryWidthAfterEveryChange)
{
    EmptyChatPane pane;
    // Searches the whole pane, so a text added to it changes the count and stops the test here
    // until it is looked at.
    const QList<QLabel*> labels = pane.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    // 278 comes twice in a row, and 598 and 120 return after other widths. A height kept for one
    // width and handed out for another, or not kept properly at all, shows as a difference.
    const int widths[] = {598, 120, 278, 278, 598, 120};
    // Compares with a fresh label that has never been asked for a height. It copies what the
    // wrapping depends on: text, font, alignment, word wrap and margins.
    const auto same = [&](QLabel* label, const char* step) {
        QLabel plain(label->text());
        plain.setFont(label->font());
        plain.setAlignment(label->alignment());
        plain.setWordWrap(label->wordWrap());
        plain.setContentsMargins(label->contentsMargins());
        for (const int width : widths)
            EXPECT_EQ(label->heightForWidth(width), plain.heightForWidth(width))
                << step << ": " << label->text().toStdString() << " at " << width;
    };
    for (QLabel* label : labels) {
        same(label, "as made");
        // Each change comes after heights for all the widths were asked for, so a value kept from
        // before it would be wrong and be noticed.
        label->setText(label->text() + QStringLiteral(" и ещё одна строка, которая переносится"));
        same(label, "longer text");
        QFont larger = label->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.6);
        label->setFont(larger);
        same(label, "larger font");
        // The right margin takes 30 from the line: at a width of 120 the text wraps within 90.
        label->setContentsMargins(0, 0, 30, 0);
        same(label, "narrower contents");
    }
}

// A link in the chat opening another chat, the way back of a narrow window: the pane
// replaced is the one still handling the click.
TEST_F(MainViewTest, APaneReplacedFromItsOwnClickLivesUntilTheClickIsHandled)
{
    // Another chat beside the list, another chat in the narrow layout, and the way back to the
    // list.
    const struct {
        int width;
        std::optional<QString> opens;
    } cases[] = {{1100, "b"}, {600, "b"}, {600, std::nullopt}};
    // True from before the click until mouseClick returns. Both flags are written or read by
    // reference when a pane dies, so they live outside the loop.
    bool handling = true;
    bool freedWhileHandling = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        handling = true;
        freedWhileHandling = false;
        // The case is captured by copy, since the factory stays registered after its own pass of
        // the loop.
        view.setChatPane([&, c](const ChatRoute& route, bool) -> QWidget* {
            if (route.chatId != "a")
                return new QLabel(route.chatId);
            auto* pane = new QPushButton(QStringLiteral("a"));
            // Runs at the moment of deletion and records whether the click was still being handled
            // then.
            QObject::connect(pane, &QObject::destroyed, [&] { freedWhileHandling = handling; });
            QObject::connect(pane, &QPushButton::clicked, &state, [this, c] {
                if (c.opens)
                    state.open(ChatRoute::fromChat(row(*c.opens)));
                else
                    state.setOpenChat(std::nullopt);
            });
            return pane;
        });
        view.resize(c.width, 700);
        state.open(ChatRoute::fromChat(row("a")));
        QPointer<QPushButton> pane = qobject_cast<QPushButton*>(view.detail());
        ASSERT_TRUE(pane);
        // The state changes inside the button's own clicked signal. A view that deleted the pane
        // at once would return into a button that no longer exists.
        QTest::mouseClick(pane, Qt::LeftButton);
        handling = false;
        EXPECT_FALSE(freedWhileHandling);
        // After the way back there is no detail to look at, so the list is expected as the whole
        // content.
        EXPECT_EQ(textOf(c.opens ? view.detail() : view.content()), c.opens.value_or(QStringLiteral("list")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pane.isNull());
        // Empties the view and delivers the deletes, so that no pane of this pass is left to write
        // to the flags in the next one.
        state.setOpenChat(std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainViewTest, OtherSectionsShowTheirPaneOrTheFallback)
{
    view.setSectionPane(MainState::Section::calls, [] { return new QLabel(QStringLiteral("calls")); });
    state.setSection(MainState::Section::calls);
    EXPECT_EQ(textOf(view.content()), QStringLiteral("calls"));
    state.setSection(MainState::Section::feed);
    // Nothing is registered for the feed, so the view puts up a page of its own; only that it has
    // some text matters here.
    EXPECT_TRUE(view.content()->findChild<QLabel*>());
    // The window is wide enough to split, but only the chats are shown as list and detail.
    EXPECT_FALSE(view.splitter());
}

// A click on the section already in front toggles the filter flag if that section is the chats; a
// click on another section selects it and clears the flag. No filter panel is registered here, so
// only the flag is at stake.
TEST_F(MainViewTest, RailClicksSelectSectionsAndToggleTheFilterPanel)
{
    SectionRail* rail = view.rail();
    auto click = [&](MainState::Section section) {
        // The point (1, 1) lies outside the icon, so this also checks that the whole area of the
        // button takes clicks.
        QTest::mouseClick(rail->button(section), Qt::LeftButton, {}, QPoint(1, 1)); // a corner counts
    };
    click(MainState::Section::chats);
    EXPECT_TRUE(state.showChatFilters());
    click(MainState::Section::chats);
    EXPECT_FALSE(state.showChatFilters());
    EXPECT_EQ(state.section(), MainState::Section::chats);

    // Raises the flag again, so that leaving for the calls has something to clear.
    click(MainState::Section::chats);
    click(MainState::Section::calls);
    EXPECT_FALSE(state.showChatFilters());
    EXPECT_EQ(state.section(), MainState::Section::calls);
    EXPECT_TRUE(rail->button(MainState::Section::calls)->isSelected());

    // The flag is raised while the calls are in front. The click on the chats then changes the
    // section, and must not leave the panel open or count as a toggle.
    state.setShowChatFilters(true);
    click(MainState::Section::chats);
    EXPECT_EQ(state.section(), MainState::Section::chats);
    EXPECT_FALSE(state.showChatFilters());

    // The avatar shows who is signed in; it is a button only once the own profile opens.
    int profile = 0;
    QObject::connect(rail, &SectionRail::profileRequested, [&] { ++profile; });
    EXPECT_FALSE(rail->avatarButton()->isEnabled());
    EXPECT_NE(rail->avatarButton()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(rail->avatarButton(), Qt::LeftButton);
    // Neither the cursor nor the click gives anything away while the profile is not available.
    EXPECT_EQ(profile, 0);
    rail->setProfileAvailable(true);
    EXPECT_EQ(rail->avatarButton()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(rail->avatarButton(), Qt::LeftButton);
    EXPECT_EQ(profile, 1);
}

TEST_F(MainViewTest, TheProfileReachedByTabRingsTheAvatarAndSpaceOpensIt)
{
    SectionRail* rail = view.rail();
    rail->setProfileAvailable(true);
    int profile = 0;
    QObject::connect(rail, &SectionRail::profileRequested, [&] { ++profile; });
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QAbstractButton* avatar = rail->avatarButton();
    // Reads a point on the left edge at half height, where the ring runs. The grabbed image is in
    // device pixels, so the point is multiplied by their ratio: x of 1 becomes 2 on a screen of
    // ratio 2.
    const auto edge = [&] {
        const QImage image = avatar->grab().toImage();
        return image.pixelColor(QPoint(1, avatar->height() / 2) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    // Without this the later match could come from an edge that has the accent colour all the
    // time.
    EXPECT_NE(edge(), accent);
    // Tab from a field after it, round through the sections to it, as a keyboard user comes.
    auto* before = new QLineEdit(&view);
    before->show();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    // The limit of 12 ends the walk if the avatar cannot be reached; the assertion after it then
    // fails instead of the test hanging.
    for (int i = 0; i < 12 && QApplication::focusWidget() != avatar; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), avatar);
    EXPECT_EQ(edge(), accent);
    QTest::keyClick(avatar, Qt::Key_Space);
    EXPECT_EQ(profile, 1);
}

TEST_F(MainViewTest, TabGoesDownTheRailsSectionsWhichShowTheFocusAndTakeReturnOrSpace)
{
    SectionRail* rail = view.rail();
    rail->setProfileAvailable(true);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* before = new QLineEdit(&view);
    before->show();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    // Each widget that had the focus on the way from the field to the avatar, in order.
    std::vector<QWidget*> stops;
    for (int i = 0; i < 12 && QApplication::focusWidget() != rail->avatarButton(); ++i) {
        stops.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    std::vector<QWidget*> sections;
    for (const MainState::Section section : allCases<MainState::Section>)
        sections.push_back(rail->button(section));
    // Compared widget by widget: a section left out, one in another place or a foreign stop
    // between them makes the lists differ.
    EXPECT_EQ(stops, sections);

    // The focused section is outlined in the accent, drawn by the rail under it.
    QAbstractButton* calls = rail->button(MainState::Section::calls);
    // Taken from the rail's picture and not from the button's, since the outline would be missing
    // in the latter. The button's x() and y() are already in the rail's coordinates.
    const auto edge = [&] {
        const QImage image = rail->grab().toImage();
        return image.pixelColor(QPoint(calls->x() + 1, calls->y() + calls->height() / 2) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    // The walk ended on the avatar, so the calls button is without the focus at this point.
    EXPECT_NE(edge(), accent);
    calls->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edge(), accent);
    // Return is tried on one section and Space on the next, each of which must select it.
    QTest::keyClick(calls, Qt::Key_Return);
    EXPECT_EQ(state.section(), MainState::Section::calls);
    QAbstractButton* feed = rail->button(MainState::Section::feed);
    feed->setFocus(Qt::TabFocusReason);
    QTest::keyClick(feed, Qt::Key_Space);
    EXPECT_EQ(state.section(), MainState::Section::feed);

    // A click leaves the keys where they were.
    before->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(calls, Qt::LeftButton);
    EXPECT_EQ(state.section(), MainState::Section::calls);
    // The sections take the focus by Tab but not by click, so a user who is typing can change the
    // section and keep the field.
    EXPECT_EQ(QApplication::focusWidget(), before);
}

TEST_F(MainViewTest, TheFilterPanelFollowsTheFlag)
{
    view.setChatFilterPanel([] { return new QLabel(QStringLiteral("filters")); });
    // The chats are already in front, so this click raises the flag and the popover opens with it.
    QTest::mouseClick(view.rail()->button(MainState::Section::chats), Qt::LeftButton);
    ASSERT_TRUE(view.chatFilterPopup());
    EXPECT_TRUE(view.chatFilterPopup()->isVisible());
    EXPECT_TRUE(view.chatFilterPopup()->findChild<QLabel*>());
    // A choice in the panel clears the flag: the popover closes.
    state.setShowChatFilters(false);
    // The popover need not be gone when the flag is cleared, so the test waits until the view has
    // let go of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.chatFilterPopup() == nullptr; }));

    // Dismissing the popover clears the flag.
    state.setShowChatFilters(true);
    ASSERT_TRUE(view.chatFilterPopup());
    view.chatFilterPopup()->close();
    // The other direction has no wait: a flag still set after the popover closed would make the
    // next click on the chats clear it instead of opening the panel.
    EXPECT_FALSE(state.showChatFilters());
}

// A click outside the open panel closes it; on another section's button it also selects
// that section, on the chats button it only closes.
TEST_F(MainViewTest, AClickThatClosesTheFilterPanelGoesOnToAnotherSectionsButton)
{
    // The button clicked and the section that must be in front afterwards.
    struct Case {
        const char* name;
        MainState::Section clicked;
        MainState::Section section;
    };
    const std::vector<Case> cases = {
        {"calls", MainState::Section::calls, MainState::Section::calls},
        {"chats", MainState::Section::chats, MainState::Section::chats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have ended in the calls, so each one starts from the chats again.
        state.setSection(MainState::Section::chats);
        QApplication::processEvents();
        view.setChatFilterPanel([] { return new QLabel(QStringLiteral("filters")); });
        state.setShowChatFilters(true);
        ASSERT_TRUE(view.chatFilterPopup() && view.chatFilterPopup()->isVisible());
        QWidget* target = view.rail()->button(c.clicked);
        QWindow* window = view.window()->windowHandle();
        ASSERT_TRUE(window);
        // The click is addressed to the window, so the button's centre goes through screen
        // coordinates into those of the window.
        const QPoint at = view.window()->mapFromGlobal(target->mapToGlobal(target->rect().center()));
        // Sent to the native window and not to the button, so that it passes through Qt's handling
        // of open popups, as a real click does. Sent to the button it would bypass the popover.
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.chatFilterPopup() == nullptr; }));
        QApplication::processEvents();
        // For the chats button this is the real check: if the click that closed the panel also
        // counted as a toggle, the flag would be up again.
        EXPECT_FALSE(state.showChatFilters());
        EXPECT_EQ(state.section(), c.section);
    }
}

TEST_F(MainViewTest, RailBadgesFollowTheCounts)
{
    SectionRail* rail = view.rail();
    // A section without a badge reads as "(none)", which keeps it apart from a badge with an empty
    // text.
    auto badge = [&](MainState::Section section) -> QString {
        CountBadge* b = rail->button(section)->badge();
        return b ? b->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(badge(MainState::Section::chats), QStringLiteral("(none)"));
    ChatSummary family = row("f", 4, QStringLiteral("family"));
    ChatSummary marked = row("m", 0);
    marked.markedUnread = true;
    // Chats with unread messages: a chat marked unread by hand has none.
    rail->setChats(std::vector{row("a", 3), row("g", 2, QStringLiteral("group")), family, marked, row("r", 0)});
    // Only "a" and "g" count: two chats, not their five messages. The family chat is left out here
    // although it has four unread.
    EXPECT_EQ(badge(MainState::Section::chats), QStringLiteral("2"));
    rail->setMissedCalls(100);
    // From 100 on the number would be too wide, so the badge stops at 99+.
    EXPECT_EQ(badge(MainState::Section::calls), QStringLiteral("99+"));
    rail->setStatuses(0);
    EXPECT_EQ(badge(MainState::Section::statuses), QStringLiteral("(none)"));
    // A count that falls back to zero takes the badge away instead of showing a 0.
    rail->setMissedCalls(0);
    EXPECT_EQ(badge(MainState::Section::calls), QStringLiteral("(none)"));
    // The settings button and the avatar stay at the bottom of a tall rail.
    view.resize(1100, 1200);
    // Checked in a view 1200 high: the settings lie near its lower end while the families stay
    // with the group at the top.
    EXPECT_GT(rail->button(MainState::Section::settings)->y(), 1000);
    EXPECT_LT(rail->button(MainState::Section::families)->y(), 300);
}

TEST_F(MainViewTest, TheRailDrawsEveryIconAndThePlateOnlyUnderTheSelectedSection)
{
    SectionRail* rail = view.rail();
    // Drawn into an image of ratio 1, so widget coordinates can be used as pixel positions on any
    // screen.
    const auto drawn = [&] {
        QImage image(rail->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        rail->render(&image);
        return image;
    };
    const auto plateAt = [&](const QImage& image, MainState::Section section) {
        // A corner of the button inside its rounded plate, clear of the icon.
        return image.pixel(rail->button(section)->geometry().topLeft() + QPoint(5, 20));
    };
    // Counts the pixels inside the button, 10 in from each side, that differ from the given
    // ground.
    const auto iconPixels = [&](const QImage& image, MainState::Section section, QRgb under) {
        const QRect box = rail->button(section)->geometry().adjusted(10, 10, -10, -10);
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                count += image.pixel(x, y) != under;
        return count;
    };
    const QImage first = drawn();
    // The rail's own ground, read near its corner and used as the reference for buttons without a
    // plate.
    const QRgb fill = first.pixel(2, 2);
    EXPECT_NE(plateAt(first, MainState::Section::chats), fill);
    // The chats are in front at the start, so the plate's colour is taken from there and must turn
    // up under the feed later.
    const QRgb plate = plateAt(first, MainState::Section::chats);
    for (const MainState::Section section : allCases<MainState::Section>) {
        SCOPED_TRACE(rawValue(section).toStdString());
        if (section != MainState::Section::chats) {
            EXPECT_EQ(plateAt(first, section), fill);
        }
        // An icon that failed to load would leave no differing pixel; more than 10 means that
        // something was drawn. The ground is the plate for the chats and the rail's fill for the
        // rest.
        EXPECT_GT(iconPixels(first, section, section == MainState::Section::chats ? plate : fill), 10);
    }

    state.setSection(MainState::Section::feed);
    const QImage second = drawn();
    // Both halves of the move matter: the old section loses its plate and the new one gets the
    // same colour.
    EXPECT_EQ(plateAt(second, MainState::Section::chats), fill);
    EXPECT_EQ(plateAt(second, MainState::Section::feed), plate);
}

// The selected section's symbol is semibold, the others regular: its strokes cover more of
// the button, measured as ink laid over each button's own ground.
TEST_F(MainViewTest, TheSelectedSectionsIconIsDrawnHeavierThanTheOthers)
{
    SectionRail* rail = view.rail();
    const KitColors& colors = ViewTheme::current().colors();
    // Adds up how much of the icon's ink lies on the button, with partly covered edge pixels
    // counted in part. The ink colour is passed in because it differs between the selected and the
    // other sections.
    const auto inkOf = [&](MainState::Section section, QColor ink) {
        QImage image(rail->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        rail->render(&image);
        const QRect box = rail->button(section)->geometry().adjusted(8, 8, -8, -8);
        // A corner of the inset box, outside the symbol, gives the ground: the plate when
        // selected, the rail otherwise.
        const QColor ground = image.pixelColor(box.topLeft());
        const double dr = ink.redF() - ground.redF(), dg = ink.greenF() - ground.greenF(),
                     db = ink.blueF() - ground.blueF();
        // The squared distance from ground to ink, which scales the projection below so that pure
        // ink gives 1.
        const double span = dr * dr + dg * dg + db * db;
        double mass = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // How far the pixel lies on the way from ground to ink. On white with black ink, a
                // grey of 0.25 in each channel gives (0.75 + 0.75 + 0.75) / 3 = 0.75.
                const double t = ((c.redF() - ground.redF()) * dr + (c.greenF() - ground.greenF()) * dg
                                  + (c.blueF() - ground.blueF()) * db) / span;
                // Held between 0 and 1, so a stray colour can neither subtract from the sum nor
                // weigh more than a full pixel.
                mass += std::clamp(t, 0.0, 1.0);
            }
        return mass;
    };
    state.setSection(MainState::Section::chats);
    const double selected = inkOf(MainState::Section::chats, colors.text);
    state.setSection(MainState::Section::feed);
    // The same chats icon, now not selected. Comparing one shape with itself leaves the stroke
    // weight as the difference, since each ink is measured against its own ground.
    const double regular = inkOf(MainState::Section::chats, colors.textSecondary);
    // Rules out an empty drawing, against which any selected icon would look heavier.
    EXPECT_GT(regular, 20);
    EXPECT_GT(selected, regular * 1.15);
}

// A theme changed while no chat is open: the empty pane's texts take the new theme's
// colours with its ground.
TEST(MainViewTexts, TheEmptyPanesTextsReadAfterTheThemeChanges)
{
    ViewTheme& theme = ViewTheme::current();
    // A copy, not a reference, since the theme's own colours are replaced in the loop.
    const KitColors saved = theme.colors();
    for (const bool toDark : {false, true}) {
        SCOPED_TRACE(toDark ? "to dark" : "to light");
        theme.setColors(KitColors::fromPalette(toDark ? Palette::lightDefault() : Palette::darkDefault()));
        // A new pane for each direction, made in the theme it is about to leave.
        EmptyChatPane pane;
        pane.resize(700, 600);
        pane.show();
        QCoreApplication::processEvents();
        // The pane must be readable before the switch, or a failure after it would say nothing
        // about the change. An empty string means that no text was found unreadable.
        ASSERT_EQ(test::unreadableTexts(pane).join(u'|').toStdString(), "") << "as made";
        // Switched while the pane is on the screen, so labels that keep the colours they were made
        // with would stand on the new ground.
        theme.setColors(KitColors::fromPalette(toDark ? Palette::darkDefault() : Palette::lightDefault()));
        QCoreApplication::processEvents();
        EXPECT_EQ(test::unreadableTexts(pane).join(u'|').toStdString(), "");
    }
    theme.setColors(saved);
}

// The line between the rail and the content is the theme's in force: switched while the
// window is open, it is drawn as a window opened in the new theme draws it.
TEST(MainViewLook, TheRailDividerTakesTheNewThemesColour)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors saved = theme.colors();
    // The first pixel of the line as text with its alpha. The line is found by its object name,
    // and an empty string tells that it was not found.
    const auto dividerPixel = [](MainView& view) {
        QWidget* divider = view.findChild<QWidget*>(QStringLiteral("railDivider"));
        return divider ? divider->grab().toImage().pixelColor(0, 0).name(QColor::HexArgb).toStdString()
                       : std::string();
    };
    for (const bool toDark : {false, true}) {
        SCOPED_TRACE(toDark ? "to dark" : "to light");
        const KitColors from = KitColors::fromPalette(toDark ? Palette::lightDefault() : Palette::darkDefault());
        const KitColors to = KitColors::fromPalette(toDark ? Palette::darkDefault() : Palette::lightDefault());
        // The target theme comes first: a view made in it supplies the expected colour, so no
        // colour is written down here.
        theme.setColors(to);
        MainState freshState;
        MainView fresh(freshState);
        const std::string expected = dividerPixel(fresh);
        ASSERT_FALSE(expected.empty());
        theme.setColors(from);
        MainState state;
        MainView view(state);
        // If both themes drew the same line, the last check would pass even for a line that never
        // changes.
        ASSERT_NE(dividerPixel(view), expected) << "the two looks draw the same line";
        // Only now does the existing view see the switch; after the pending events its line must
        // match that of the fresh one.
        theme.setColors(to);
        QCoreApplication::processEvents();
        EXPECT_EQ(dividerPixel(view), expected);
    }
    theme.setColors(saved);
}

} // namespace qelt
