/*
 * Tests the header, the pinned bar and the wallpaper layer as single widgets, laid out in a small
 * host window and clicked, resized or grabbed as an image. Header and bar take their live data
 * from a fake room, while presence, contact names, call links and the single-pane mode are set on
 * the header directly. The room is declared before the host that owns the widget, so it is
 * destroyed after it. Text scale belongs to the shared theme, and tests that change it put it back
 * at the end.
 */
#include "ChatPane/ChatHeader.h"
#include "ChatPane/PinnedBar.h"
#include "FakeChatRoom.h"

#include "ChatListSync/ChatsTabLayout.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeChatRoom;

ChatRoute directRoute()
{
    ChatRoute r;
    r.chatId = u"c1"_qs;
    r.title = u"Аня"_qs;
    r.peerId = u"u2"_qs;
    r.type = u"direct"_qs;
    return r;
}

// Leaves the peer id unset, which is what makes the header treat the chat as a group and label its
// info accordingly.
ChatRoute groupRoute(QString title = u"Дача"_qs)
{
    ChatRoute r;
    r.chatId = u"g1"_qs;
    r.title = std::move(title);
    r.type = u"group"_qs;
    return r;
}

// The id matters when several pins are set at once; null text with no attachments gives a pin
// whose preview line is empty.
PinnedMessage pin(const QString& id, std::optional<QString> text, int attachments = 0)
{
    PinnedMessage p;
    p.message.id = id;
    p.message.text = std::move(text);
    p.message.attachments.resize(std::size_t(attachments));
    return p;
}

// Lays a header out at a width and shows it.
struct Shown {
    explicit Shown(QWidget* child, int width = 600)
    {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout gives the child to the host, which deletes it when this struct goes out of
        // scope. That is why the tests create it with a bare new.
        layout->addWidget(child);
        // Takes up the rest of the 200-pixel host, so the child keeps its own height and the
        // height checks mean something.
        layout->addStretch();
        host.resize(width, 200);
        host.show();
        QApplication::processEvents();
    }
    QWidget host;
};

TEST(ChatHeader, TheBackButtonShowsOnlyInSinglePaneAndAsksToClose)
{
    FakeChatRoom room;
    auto* header = new ChatHeader(directRoute(), &room);
    Shown shown(header);
    EXPECT_EQ(header->height(), 56);
    EXPECT_FALSE(header->backButton()->isVisible());
    // With the back button hidden the title area starts at the 12-pixel margin. In single-pane
    // mode the button takes that place and the title moves right of it.
    EXPECT_EQ(header->titleButton()->x(), 12);

    header->setSinglePane(true);
    QApplication::processEvents();
    ASSERT_TRUE(header->backButton()->isVisible());
    EXPECT_EQ(header->backButton()->x(), 12);
    EXPECT_EQ(header->backButton()->systemImage(), u"chevron.left"_qs);
    EXPECT_EQ(header->backButton()->toolTip(), u"К списку чатов (Esc)"_qs);
    EXPECT_LT(header->backButton()->x(), header->titleButton()->x());
    QSignalSpy back(header, &ChatHeader::backRequested);
    QTest::mouseClick(header->backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
}

TEST(ChatHeader, AClickAnywhereInTheTitleAreaTogglesTheInfoPanel)
{
    FakeChatRoom room;
    auto* header = new ChatHeader(directRoute(), &room);
    header->setSearchAvailable(true);
    Shown shown(header);
    QSignalSpy toggles(header, &ChatHeader::infoToggleRequested);
    ChatTitleButton* button = header->titleButton();
    EXPECT_EQ(button->toolTip(), u"О контакте"_qs);
    // Screen readers get the action, the same words as the tooltip, and not the chat's title.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"О контакте"_qs);

    // On the avatar, on the title, and in the empty space right of it.
    QTest::mouseClick(button, Qt::LeftButton, {}, header->avatar()->geometry().center());
    QTest::mouseClick(button, Qt::LeftButton, {}, header->title()->geometry().topLeft() + QPoint(3, 3));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
    EXPECT_EQ(toggles.count(), 3);
    // More than half of the 600-pixel header, so the empty space to the right of a short title is
    // part of the button as well.
    EXPECT_GT(button->width(), 300); // the title takes the free width
    EXPECT_GT(header->searchButton()->x(), button->geometry().right());
}

TEST(ChatHeader, TabReachesTheTitleAreaAndSpaceTogglesTheInfoWhileAClickLeavesTheFocus)
{
    FakeChatRoom room;
    auto* header = new ChatHeader(groupRoute(), &room);
    auto* before = new QLineEdit;
    Shown shown(header);
    // Index 0 puts the line edit above the header and ahead of it on the way of Tab.
    static_cast<QVBoxLayout*>(shown.host.layout())->insertWidget(0, before);
    // The host is already on screen, and a widget added to it then isn't visible at once; a hidden
    // one couldn't take the focus below.
    before->show();
    shown.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.host));
    QSignalSpy toggles(header, &ChatHeader::infoToggleRequested);
    ChatTitleButton* button = header->titleButton();

    before->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
    EXPECT_EQ(toggles.count(), 1);
    // The click toggles the panel, but the focus stays where the user was typing. The button is
    // reached by Tab alone, as the next steps show.
    EXPECT_EQ(QApplication::focusWidget(), before);

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(toggles.count(), 2);
}

TEST(ChatHeader, TheTitleTakesTheContactsNameAndTheAvatarKeepsTheRoutes)
{
    FakeChatRoom room;
    auto* header = new ChatHeader(directRoute(), &room);
    Shown shown(header);
    QString saved = u"Мама"_qs;
    // The lookup reads the local by reference, so changing the local later is like renaming the
    // contact. Setting the lookup updates the title at once; a later rename needs refreshTitle.
    header->setNames([&](const std::optional<QString>&, const QString&) { return saved; });
    EXPECT_EQ(header->title()->text(), u"Мама"_qs);
    // The avatar's names are split from the route's title "Аня", not from the saved name "Мама",
    // so a renamed contact keeps the same initials.
    const AvatarNames names = AvatarNames::from(u"Аня"_qs);
    EXPECT_EQ(header->avatar()->input().firstName, names.firstName);
    EXPECT_EQ(header->avatar()->input().lastName, names.lastName);
    EXPECT_EQ(header->avatar()->input().userID, u"u2"_qs);
    EXPECT_EQ(header->avatar()->input().radius, 18);
    saved = u"Мамочка"_qs;
    header->refreshTitle();
    EXPECT_EQ(header->title()->text(), u"Мамочка"_qs);
}

TEST(ChatHeader, TypingReplacesPresenceUntilItEnds)
{
    FakeChatRoom room;
    auto* header = new ChatHeader(directRoute(), &room);
    Shown shown(header);
    using K = ChatHeaderRules::SubtitleKind;
    header->setPresenceText(u"в сети"_qs);
    EXPECT_EQ(header->subtitleLabel()->text(), u"в сети"_qs);
    EXPECT_EQ(header->subtitle().kind, K::presence);
    // Kept to compare the ink: typing must use another colour, and the end of typing must bring
    // this one back.
    const QColor presenceInk = header->subtitleLabel()->palette().color(QPalette::WindowText);

    room.setTypers({ChatTyper::make(u"u2"_qs, u"Аня"_qs)});
    EXPECT_EQ(header->subtitleLabel()->text(), u"печатает…"_qs);
    EXPECT_EQ(header->subtitle().kind, K::typing);
    EXPECT_NE(header->subtitleLabel()->palette().color(QPalette::WindowText), presenceInk);

    // Presence isn't set a second time: the header has kept the text underneath and shows it once
    // the typers are gone.
    room.setTypers({});
    EXPECT_EQ(header->subtitleLabel()->text(), u"в сети"_qs);
    EXPECT_EQ(header->subtitleLabel()->palette().color(QPalette::WindowText), presenceInk);
}

TEST(ChatHeader, AQuietGroupHasAnEmptyLineAndTheSameHeight)
{
    FakeChatRoom room;
    auto* header = new ChatHeader(groupRoute(), &room);
    Shown shown(header);
    EXPECT_TRUE(header->subtitleLabel()->text().isEmpty());
    EXPECT_EQ(header->height(), 56);
    EXPECT_EQ(header->titleButton()->toolTip(), u"О группе"_qs);
    EXPECT_FALSE(header->callButtons()->isVisible());
    // Measured while the subtitle is empty. Its line keeps its space even then, so a text that
    // arrives later must not push the title up.
    const int titleTop = header->title()->y();
    header->setPresenceText(u"3 участника"_qs);
    QApplication::processEvents();
    EXPECT_EQ(header->height(), 56);
    EXPECT_EQ(header->title()->y(), titleTop);
}

// The title and its subtitle are one block, centred in the bar as the avatar beside it is,
// whatever the text size, the kind of chat and the subtitle shown.
TEST(ChatHeader, TheTitleAndSubtitleSitCentredBesideTheAvatar)
{
    struct Row {
        double scale;
        bool direct;
        std::optional<QString> presence;
        bool singlePane;
    };
    // The rows mix small and large text, direct and group chats, with and without presence or back
    // button. The vertical layout has to come out centred for each mix.
    const std::vector<Row> table = {
        {1.0, true, u"в сети"_qs, false},
        {1.0, false, std::nullopt, false},
        {1.0, true, u"был(а) недавно"_qs, true},
        {0.85, true, u"в сети"_qs, false},
        {1.5, false, u"3 участника"_qs, false},
        {1.5, true, std::nullopt, true},
    };
    const auto centre = [](QWidget* w, QWidget* in) {
        const QRect r(w->mapTo(in, QPoint(0, 0)), w->size());
        // The bottom of a QRect is its last row, one less than top plus height, hence the + 1. A
        // widget at 10 with height 36 has bottom 45, and (10 + 45 + 1) / 2 = 28 is its true
        // centre.
        return (r.top() + r.bottom() + 1) / 2.0;
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.scale) + (row.direct ? " direct" : " group")
                     + (row.presence ? " with a subtitle" : " no subtitle") + (row.singlePane ? " single" : ""));
        // Set before the header is built, so fonts and size hints are made at this scale from the
        // start.
        ViewTheme::current().setTextScale(row.scale);
        FakeChatRoom room;
        auto* header = new ChatHeader(row.direct ? directRoute() : groupRoute(), &room);
        header->setPresenceText(row.presence);
        header->setSinglePane(row.singlePane);
        Shown shown(header);
        ASSERT_EQ(header->height(), ChatHeader::barHeight);
        // Title, subtitle and avatar may sit in nested widgets, so their positions are mapped to
        // the header before they are compared.
        const QRect title(header->title()->mapTo(header, QPoint(0, 0)), header->title()->size());
        const QRect subtitle(header->subtitleHost()->mapTo(header, QPoint(0, 0)), header->subtitleHost()->size());
        // The size hint is asked even in the rows with no presence: an empty subtitle must still
        // reserve a full line of the footnote font at the current scale.
        const int line = header->subtitleHost()->sizeHint().height();
        EXPECT_GE(line, QFontMetrics(ViewTheme::current().styleFont(KitTextStyle::footnote)).height());
        EXPECT_EQ(subtitle.height(), line) << "the subtitle line is as high as its text";
        // title.bottom() is the title's last row, so + 1 would touch it and + 2 leaves one free. A
        // title on rows 9 to 28 puts the subtitle at 30.
        EXPECT_EQ(subtitle.top(), title.bottom() + 2) << "one pixel between the lines";
        // The middle of title, one-pixel gap and subtitle taken together. With the title at 9, 20
        // high, and a line of 17 it is 9 + 38 / 2 = 28, the middle of the 56-pixel bar. A pixel of
        // slack covers odd heights.
        const double block = title.top() + (title.height() + 1 + line) / 2.0;
        EXPECT_NEAR(block, centre(header->avatar(), header), 1.0) << "title at " << title.top();
        EXPECT_NEAR(block, ChatHeader::barHeight / 2.0, 1.0);
    }
    // The scale lives in the shared theme, so it would carry over into the tests that run after
    // this one.
    ViewTheme::current().setTextScale(1.0);
}

TEST(ChatHeader, TheConnectionsStateTakesTheSubtitlesPlace)
{
    // The header also works with no room at all; presence and network state reach it by other
    // ways.
    auto* header = new ChatHeader(directRoute(), nullptr);
    // The header wrapped in the provider follows its status: the test never tells the header about
    // the network, it only sets the provider and lets the loop run.
    NetStatusProvider provider(header);
    provider.resize(600, 56);
    provider.show();
    QApplication::processEvents();
    header->setPresenceText(u"в сети"_qs);
    EXPECT_TRUE(header->subtitleHost()->showsNormal());
    provider.setStatus(NetStatus::noInternet);
    QApplication::processEvents();
    EXPECT_FALSE(header->subtitleHost()->showsNormal());
    provider.setStatus(NetStatus::online);
    QApplication::processEvents();
    EXPECT_TRUE(header->subtitleHost()->showsNormal());
}

TEST(ChatHeader, ALongTitleShrinksThenElidesOnOneLine)
{
    FakeChatRoom room;
    // Far too wide for 420 pixels even at the smallest scale, so both steps show: the title first
    // shrinks to the floor of 0.8, then is cut with an ellipsis.
    auto* header = new ChatHeader(groupRoute(QString(u"Очень длинное название семейного чата "_qs).repeated(6)), &room);
    Shown shown(header, 420);
    ShrinkingTitle* title = header->title();
    EXPECT_DOUBLE_EQ(title->shownScale(), 0.8);
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026)));
    // The long title still takes the height of a single line, so it was cut and not wrapped.
    EXPECT_EQ(title->height(), title->minimumSizeHint().height());

    auto* shortHeader = new ChatHeader(groupRoute(u"Дача"_qs), &room);
    Shown other(shortHeader, 420);
    EXPECT_DOUBLE_EQ(shortHeader->title()->shownScale(), 1.0);
    EXPECT_EQ(shortHeader->title()->shownText(), u"Дача"_qs);
    // The headline's own weight, semibold, as the chat list's titles.
    EXPECT_EQ(shortHeader->title()->shownFont().weight(), QFont::DemiBold);
    EXPECT_EQ(title->shownFont().weight(), QFont::DemiBold);
}

TEST(ChatHeader, CallButtonsAskForTheirCall)
{
    FakeChatRoom room;
    auto* header = new ChatHeader(directRoute(), &room);
    QStringList asked;
    ChatCallLinks links;
    // The two flags are written out as words, so one comparison checks both: a direct chat's video
    // button must give "video" without " group".
    links.place = [&](bool video, bool group) { asked << (video ? u"video"_qs : u"audio"_qs) + (group ? u" group"_qs : QString()); };
    header->setCallLinks(links);
    Shown shown(header);
    ASSERT_TRUE(header->callButtons()->isVisible());
    const auto buttons = header->callButtons()->findChildren<IconButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), u"Видеозвонок"_qs);
    EXPECT_EQ(buttons[1]->toolTip(), u"Позвонить"_qs);
    // QRect::right() is the last column inside the button, so 1 more is taken off to get the free
    // space. A button on columns 0 to 27 followed by one at 30 has a gap of 30 - 27 - 1 = 2.
    EXPECT_EQ(buttons[1]->x() - buttons[0]->geometry().right() - 1, 2);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{u"video"_qs});
}

TEST(PinnedBar, OnePinShowsNoIndicatorAndStartsWithThePin)
{
    FakeChatRoom room;
    auto* bar = new PinnedBar;
    Shown shown(bar);
    // Following a room that has no pins leaves the bar hidden; it appears and disappears with the
    // later changes to the pins, without a new call to follow.
    bar->follow(&room);
    EXPECT_FALSE(bar->isVisible());

    room.setPins({pin(u"m1"_qs, u"  Встреча в 7\n"_qs)});
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), 40);
    EXPECT_EQ(bar->text(), u"Встреча в 7"_qs);
    EXPECT_FALSE(bar->indicatorRect());
    // With no indicator the symbol takes the left margin of 14, where the capsules would otherwise
    // start.
    EXPECT_DOUBLE_EQ(bar->iconRect().left(), 14);
    EXPECT_EQ(bar->toolTip(), u"Перейти к закреплённому сообщению"_qs);

    room.setPins({});
    EXPECT_FALSE(bar->isVisible());
}

TEST(PinnedBar, ClicksStepThroughThePinsAndTheIndicatorFollows)
{
    FakeChatRoom room;
    auto* bar = new PinnedBar;
    Shown shown(bar);
    room.setPins({pin(u"m1"_qs, u"Первый"_qs), pin(u"m2"_qs, std::nullopt, 1)});
    // The pins are already there when the bar begins to follow, so follow itself has to read them
    // and not wait for a change.
    bar->follow(&room);
    ASSERT_TRUE(bar->indicatorRect());
    EXPECT_DOUBLE_EQ(bar->indicatorRect()->left(), 14);
    // Margin 14, capsule width 2.5 and a gap of 10 put the symbol at 26.5.
    EXPECT_DOUBLE_EQ(bar->iconRect().left(), 14 + 2.5 + 10);
    EXPECT_EQ(bar->index(), 0);
    EXPECT_EQ(bar->text(), u"Первый"_qs);

    // Far right of the text counts like the text itself.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, 20));
    EXPECT_EQ(room.pinnedBarTaps, 1);
    // A tap is reported to the room and the bar moves on to the next pin. From the last pin it
    // wraps round, so the second click gets back to index 0.
    EXPECT_EQ(bar->index(), 1);
    EXPECT_EQ(bar->text(), u"Вложение"_qs);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->textRect().center().toPoint());
    EXPECT_EQ(bar->index(), 0);
    EXPECT_EQ(bar->text(), u"Первый"_qs);
    EXPECT_EQ(room.pinnedBarTaps, 2);
}

TEST(PinnedBar, AnEmptyPinShowsBesideTheSymbolAndPaintsTheMarkedCapsule)
{
    FakeChatRoom room;
    auto* bar = new PinnedBar;
    Shown shown(bar);
    room.setPins({pin(u"m1"_qs, std::nullopt), pin(u"m2"_qs, u"второй"_qs)}, 1);
    bar->follow(&room);
    // The second argument is the index of the shown pin. Moving it from 1 to 0 brings up the pin
    // with no text, and the bar must take over an index set by the room.
    room.setPins({pin(u"m1"_qs, std::nullopt), pin(u"m2"_qs, u"второй"_qs)}, 0);
    EXPECT_TRUE(bar->text().isEmpty());
    const QImage image = bar->grab().toImage();
    const QRectF column = *bar->indicatorRect();
    // Two capsules of 14 with a gap of 2 fill the column of 30, so 7 in from either end is the
    // middle of a capsule. Their colours must differ because just the first is marked.
    const QColor top = image.pixelColor(QPointF(column.center().x(), column.top() + 7).toPoint());
    const QColor bottom = image.pixelColor(QPointF(column.center().x(), column.bottom() - 7).toPoint());
    EXPECT_NE(top, bottom);
    // The divider line along the bottom edge.
    EXPECT_NE(image.pixelColor(5, 39), image.pixelColor(5, 20));
    // Row 38 matches the plain background and row 39 doesn't, so the divider is exactly one pixel
    // high. Column 5 lies left of the capsules, which begin at 14.
    EXPECT_EQ(image.pixelColor(5, 38), image.pixelColor(5, 20));
}

// The pin stays a 12-point symbol at any text scale.
TEST(PinnedBar, ThePinSymbolKeepsItsSizeWhateverTheTextScale)
{
    FakeChatRoom room;
    auto* bar = new PinnedBar;
    Shown shown(bar);
    room.setPins({pin(u"m1"_qs, u"Первый"_qs)});
    bar->follow(&room);
    const double before = ViewTheme::current().textScale();
    ViewTheme::current().setTextScale(1.0);
    const double plain = bar->iconRect().width();
    ViewTheme::current().setTextScale(1.5);
    const double scaled = bar->iconRect().width();
    // Put back before the checks; the values were read while each scale was in force, so the
    // comparison doesn't need it any more.
    ViewTheme::current().setTextScale(before);
    EXPECT_DOUBLE_EQ(plain, KitIcons::boxFor(12));
    EXPECT_DOUBLE_EQ(scaled, plain);
    EXPECT_EQ(bar->height(), 40);
}

TEST(ChatBackground, TheWallpaperFillsTheLayerAndClicksPassThrough)
{
    ChatBackground background;
    background.resize(300, 200);
    // Created without a parent: the background takes it in and sizes it to its own rectangle, at
    // once and again after each resize.
    auto* wallpaper = new QWidget;
    background.setWallpaper(wallpaper);
    background.show();
    QApplication::processEvents();
    EXPECT_EQ(wallpaper->geometry(), background.rect());
    // With this attribute Qt passes mouse events by the layer and its children to what lies
    // beneath, so the wallpaper can't swallow clicks.
    EXPECT_TRUE(background.testAttribute(Qt::WA_TransparentForMouseEvents));
    background.resize(400, 250);
    QApplication::processEvents();
    EXPECT_EQ(wallpaper->geometry(), background.rect());
}

} // namespace
} // namespace qelt
