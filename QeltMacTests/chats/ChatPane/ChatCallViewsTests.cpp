/*
 * Checks the call buttons in a chat's header and the banner that offers to join a running group
 * call, first alone and then inside a whole chat pane. A route tells what kind of chat it is, the
 * links say whether it may be called and receive the presses, and a fake room reports a call
 * beginning or ending. Presses are written into a log instead of starting calls, so a test reads
 * back the medium and whether it was for a group. Changes come through the fakes: the block list
 * through its stored handler, the room through its setters.
 */
#include "ChatPane/ChatCallViews.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "ChatPane/PinnedBar.h"
#include "FakeChatRoom.h"

#include "Chats/SystemAccount066.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontInfo>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace qelt {
namespace {

using test::FakeChatRoom;

// Chat id and title are fixed, since the tests differ only in the type and the peer; a group is
// given no peer.
ChatRoute route(QString type, std::optional<QString> peer)
{
    ChatRoute r;
    r.chatId = QStringLiteral("c1");
    r.title = QStringLiteral("Семья");
    r.type = std::move(type);
    r.peerId = std::move(peer);
    return r;
}

// A block list the test edits by hand; the flows themselves do nothing, as only the dimming of the
// buttons is looked at.
class FakeSafety final : public ChatSafetyFlows {
public:
    QSet<QString> blocked;
    // The handler the buttons subscribed with. Editing the set tells nobody, so a test calls this
    // afterwards to announce the change.
    std::function<void()> changed;
    bool isBlocked(const QString& userId) const override { return blocked.contains(userId); }
    void confirmBlock(const BlockedUser&) override {}
    void unblock(const QString&, const QString&) override {}
    void report(const ReportTarget&) override {}
    QMetaObject::Connection subscribeChanges(QObject*, std::function<void()> handler) override
    {
        // Only the latest handler is kept, and the empty connection returned cannot be used to
        // stop it.
        changed = std::move(handler);
        return {};
    }
};

struct Presses {
    QStringList log;
    // With no argument canCall stays an empty function. The place link keeps a pointer to this
    // object, so it must outlive the widgets that hold the links.
    ChatCallLinks links(std::function<bool(const ChatRoute&)> canCall = {})
    {
        ChatCallLinks l;
        l.canCall = std::move(canCall);
        l.place = [this](bool video, bool group) {
            // A video call in a group is logged as "video group", an audio call to one person as
            // "audio".
            log << QString(video ? QStringLiteral("video") : QStringLiteral("audio"))
                       + (group ? QStringLiteral(" group") : QString());
        };
        return l;
    }
};

} // namespace

TEST(ChatCallButtons, WhichButtonsAChatShows)
{
    ChatRoute readOnly = route(QStringLiteral("group"), std::nullopt);
    readOnly.readOnly = true;
    ChatRoute keyed = route(QStringLiteral("group"), std::nullopt);
    keyed.systemKey = QStringLiteral("rules");
    const ChatRoute system = ChatRoute::make(QStringLiteral("sys"), QStringLiteral("x"), SystemAccount066::peerID,
                                             QStringLiteral("direct"));
    struct Case {
        const char* name;
        ChatRoute route;
        bool listAllows;
        bool shown;
        QString audioSymbol;
        double videoSize, videoOpacity;
    };
    // A group differs from a private chat in three ways: a filled phone symbol, a video symbol of
    // 16 instead of 17, and that symbol drawn at 0.7 opacity. Rows that show nothing leave the
    // symbol empty and the sizes at 0, because those values are not compared.
    const std::vector<Case> cases{
        {"a private chat", route(QStringLiteral("direct"), QStringLiteral("u2")), true, true, QStringLiteral("phone"), 17, 1},
        {"a group", route(QStringLiteral("group"), std::nullopt), true, true, QStringLiteral("phone.fill"), 16, 0.7},
        {"a read-only group", readOnly, true, false, {}, 0, 0},
        {"a group with a system key", keyed, true, false, {}, 0, 0},
        {"a direct chat without a peer", route(QStringLiteral("direct"), std::nullopt), true, false, {}, 0, 0},
        {"the system account", system, true, false, {}, 0, 0},
        {"the feedback chat or the user's own", route(QStringLiteral("direct"), QStringLiteral("me")), false, false, {},
         0, 0},
    };
    for (const Case& c : cases) {
        Presses presses;
        ChatCallButtons buttons(c.route);
        const bool allows = c.listAllows;
        // Two conditions have to hold, as the row's own permission is joined with the system
        // account's rule. The last row fails by the first one alone: its route has a peer and an
        // ordinary type.
        buttons.setLinks(presses.links([allows](const ChatRoute& r) { return allows && SystemAccount066::canCall(r); }));
        EXPECT_EQ(buttons.shown(), c.shown) << c.name;
        if (!c.shown)
            continue;
        EXPECT_EQ(buttons.videoButton()->systemImage(), QStringLiteral("video")) << c.name;
        EXPECT_EQ(buttons.videoButton()->toolTip(), ChatCallButtons::videoHelp) << c.name;
        EXPECT_EQ(buttons.audioButton()->toolTip(), ChatCallButtons::audioHelp) << c.name;
        EXPECT_EQ(buttons.audioButton()->systemImage(), c.audioSymbol) << c.name;
        EXPECT_EQ(buttons.videoButton()->symbolSize(), c.videoSize) << c.name;
        EXPECT_EQ(buttons.audioButton()->symbolSize(), 16) << c.name;
        EXPECT_DOUBLE_EQ(buttons.videoButton()->opacity(), c.videoOpacity) << c.name;
        EXPECT_DOUBLE_EQ(buttons.audioButton()->opacity(), 1) << c.name;
    }
    // Without a call service nothing shows.
    ChatCallButtons none(route(QStringLiteral("direct"), QStringLiteral("u2")));
    // setLinks was not called on these buttons, though the same route shows them in the first row.
    EXPECT_FALSE(none.shown());
}

TEST(ChatCallButtons, ABlockedPersonsButtonsDimAndStillAnswer)
{
    Presses presses;
    FakeSafety safety;
    QWidget host;
    // The host owns the buttons and deletes them. It is declared after the log and the block list,
    // so both are still alive when the buttons go.
    auto& buttons = *new ChatCallButtons(route(QStringLiteral("direct"), QStringLiteral("u2")), &host);
    buttons.setLinks(presses.links());
    buttons.setSafety(&safety);
    host.show();
    EXPECT_DOUBLE_EQ(buttons.videoButton()->opacity(), 1);
    safety.blocked.insert(QStringLiteral("u2"));
    // Proves that the buttons subscribed at all; calling an empty std::function would throw.
    ASSERT_TRUE(safety.changed);
    safety.changed();
    EXPECT_DOUBLE_EQ(buttons.videoButton()->opacity(), ChatCallButtons::blockedOpacity);
    EXPECT_DOUBLE_EQ(buttons.audioButton()->opacity(), ChatCallButtons::blockedOpacity);
    // Dimmed is not disabled: a disabled button would swallow the clicks below and the log would
    // stay empty.
    EXPECT_TRUE(buttons.audioButton()->isEnabled());
    QTest::mouseClick(buttons.videoButton(), Qt::LeftButton);
    QTest::mouseClick(buttons.audioButton(), Qt::LeftButton);
    // The road refuses the blocked person with its notice.
    EXPECT_EQ(presses.log, (QStringList{QStringLiteral("video"), QStringLiteral("audio")}));
}

TEST(ChatCallButtons, TheHeaderAsksAgainWhetherTheChatCanBeCalledWhenTheChatChanges)
{
    FakeChatRoom room;
    Presses presses;
    bool callable = true;
    ChatHeader header(route(QStringLiteral("direct"), QStringLiteral("u2")), &room);
    // The flag is captured by reference, so flipping it later changes the answer without setting
    // new links.
    header.setCallLinks(presses.links([&callable](const ChatRoute&) { return callable; }));
    EXPECT_TRUE(header.callButtons()->shown());
    // The chat list now tells the chat cannot be called: the next change of the chat hides the buttons.
    callable = false;
    // An empty message list serves only as a change of the room, which makes the header put the
    // question again.
    room.setMessages({});
    EXPECT_FALSE(header.callButtons()->shown());
    callable = true;
    room.setMessages({});
    EXPECT_TRUE(header.callButtons()->shown());
}

TEST(ChatCallBanner, ShowsWhileAGroupCallRunsAndJoinsWithItsMedium)
{
    FakeChatRoom room;
    Presses presses;
    ChatCallBanner banner(route(QStringLiteral("group"), std::nullopt), &room);
    banner.setLinks(presses.links());
    EXPECT_FALSE(banner.wanted());
    // The first flag says that a call runs, the second that it is a video call, as the two joins
    // below show.
    room.setCallOngoing(true, true);
    EXPECT_TRUE(banner.wanted());
    EXPECT_EQ(banner.label()->text(), QStringLiteral("Идёт групповой звонок"));
    EXPECT_EQ(banner.joinButton()->text(), QStringLiteral("Присоединиться"));
    EXPECT_EQ(banner.joinButton()->toolTip(), ChatCallBanner::text);
    banner.joinButton()->click();
    // The call turns into an audio one while the banner is up, so the second press must use the
    // medium of that moment and not the one it first showed.
    room.setCallOngoing(true, false);
    banner.joinButton()->click();
    EXPECT_EQ(presses.log, (QStringList{QStringLiteral("video group"), QStringLiteral("audio group")}));
    room.setCallOngoing(false, false);
    EXPECT_FALSE(banner.wanted());

    // A chat that takes no group calls shows none, even while a call runs.
    ChatRoute readOnly = route(QStringLiteral("group"), std::nullopt);
    readOnly.readOnly = true;
    for (const ChatRoute& r : {route(QStringLiteral("direct"), QStringLiteral("u2")), readOnly}) {
        ChatCallBanner other(r, &room);
        // The first banner sees the call begin; the second is built while it already runs. Neither
        // may want to show.
        room.setCallOngoing(true, false);
        EXPECT_FALSE(other.wanted());
    }
}

// The strip's 14 points at each side are the only room: the symbol starts there and the
// join button, a plain one with no padding of its own, ends its title there.
TEST(ChatCallBanner, ItsContentStandsFourteenPointsFromEitherSide)
{
    FakeChatRoom room;
    room.setCallOngoing(true, false);
    ChatCallBanner banner(route(QStringLiteral("group"), std::nullopt), &room);
    banner.resize(600, ChatCallBanner::barHeight);
    banner.show();
    // Positions are read below, and the layout is settled only once the window is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
    QPushButton* join = banner.joinButton();
    EXPECT_EQ(banner.symbol()->x(), 14);
    // QRect::right() is the last pixel inside, hence the added 1. In a strip of 600 the button
    // must end at 585, and 600 - 586 leaves 14.
    EXPECT_EQ(banner.width() - (join->geometry().right() + 1), 14);
    const int title = QFontMetrics(join->font()).horizontalAdvance(join->text());
    // One pixel is left for rounding; any padding of the button's own would push its title
    // inwards.
    EXPECT_LE(join->width() - title, 1);
}

// The banner's line, its button and its symbol all grow with the text scale; the symbol,
// which the line beside it explains, is hidden from a reader.
TEST(ChatCallBanner, ItsButtonAndSymbolFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    FakeChatRoom room;
    ChatCallBanner banner(route(QStringLiteral("group"), std::nullopt), &room);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        // The line's size is 14 at scale 1 and 21 at scale 1.5.
        const QFont expected = KitFonts::font(14 * scale, QFont::DemiBold);
        // A font set in points reports -1 in pixels and the reverse, so comparing both sizes holds
        // for either way of setting it.
        EXPECT_EQ(banner.joinButton()->font().pixelSize(), expected.pixelSize());
        EXPECT_EQ(banner.joinButton()->font().pointSizeF(), expected.pointSizeF());
        EXPECT_EQ(banner.joinButton()->font().weight(), QFont::DemiBold);
        EXPECT_EQ(banner.label()->font(), theme.styleFont(KitTextStyle::body, QFont::DemiBold));
        // The symbol's box may be a fraction, and a widget's width is whole, so it is rounded up
        // to avoid cutting the edge.
        EXPECT_EQ(banner.symbol()->width(), int(std::ceil(KitIcons::boxFor(14 * scale))));
    }
    QAccessibleInterface* symbol = QAccessible::queryAccessibleInterface(banner.symbol());
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->role(), QAccessible::NoRole);
    theme.setTextScale(before);
}

TEST(ChatPane, TheBannerSitsUnderTheHeaderAndGoesOnceAGroupCallStarts)
{
    FakeChatRoom room;
    ChatPane pane(route(QStringLiteral("group"), std::nullopt), &room);
    std::function<void()> granted;
    ChatPaneLinks links;
    // Stands for the road to a call that still has to be granted: it checks what was asked and
    // keeps the start for later, so the test decides when the call begins.
    links.call = [&](bool video, bool group) {
        EXPECT_FALSE(video);
        EXPECT_TRUE(group);
        granted = [&room] { room.willStartGroupCall(); };
    };
    pane.setLinks(links);
    pane.resize(700, 600);
    pane.show();
    // Made with the first group call, between the header and the pinned bar.
    EXPECT_EQ(pane.callBanner(), nullptr);
    room.setCallOngoing(true, false);
    // The banner has just been put into the column, and the layout gives it its place only when
    // events are handled.
    QApplication::processEvents();
    ASSERT_NE(pane.callBanner(), nullptr);
    ASSERT_TRUE(pane.callBanner()->isVisible());
    EXPECT_EQ(pane.callBanner()->y(), pane.header()->geometry().bottom() + 1);
    QVBoxLayout* column = pane.column();
    // The order in the layout is checked besides the position, so that the pinned bar has its slot
    // right after the banner.
    EXPECT_EQ(column->indexOf(pane.callBanner()), column->indexOf(pane.header()) + 1);
    EXPECT_EQ(column->indexOf(pane.pinnedBar()), column->indexOf(pane.callBanner()) + 1);
    // The group buttons stay while the banner shows.
    EXPECT_TRUE(pane.header()->callButtons()->isVisible());
    pane.callBanner()->joinButton()->click();
    ASSERT_TRUE(granted);
    // Only now does the room hear that a call is starting, and that is what takes the banner away
    // while the room still reports the call as running.
    granted();
    EXPECT_EQ(room.groupCallStarts, 1);
    EXPECT_FALSE(pane.callBanner()->isVisible());

    // A chat that takes no group calls never makes one.
    FakeChatRoom directRoom;
    ChatPane direct(route(QStringLiteral("direct"), QStringLiteral("u2")), &directRoom);
    directRoom.setCallOngoing(true, false);
    // Not merely hidden: no banner is created for this chat.
    EXPECT_EQ(direct.callBanner(), nullptr);
}

} // namespace qelt
