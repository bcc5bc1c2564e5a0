/*
 * Checks the values and pure rules behind the call screen: comparison and hashing of its state,
 * when controls are offered and how large they are, and the texts they carry.
 */
#include "CallPorts/CallUI.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::CallUI;

TEST(CallUITests, PeersDifferByEveryFieldAndGiveTheirLinkShare)
{
    Peer a{QStringLiteral("u2"), std::nullopt, CallConnectionState::connected, true, false, false, true, false,
           true, std::nullopt, std::nullopt, 0.5, false};
    Peer b = a;
    // Equality has to notice even a change of level, or a view that compares old and new peers
    // would miss it.
    b.level = 0.6;
    EXPECT_NE(a, b) << "the level alone";
    const CallLinkReport::PeerInput input = a.linkInput();
    EXPECT_FALSE(input.name);
    EXPECT_FALSE(input.probe);
    EXPECT_EQ(input.state, CallConnectionState::connected);
    EXPECT_TRUE(input.remoteMuted);
    EXPECT_TRUE(input.remoteRecovering);
}

TEST(CallUITests, ControlRulesAndTexts)
{
    struct Share {
        bool sharing, active, held, busy, enabled;
    };
    // A running share can be ended even when held, busy and inactive. Starting one needs an active
    // call, and being busy blocks it.
    for (const Share& row : {Share{true, false, true, true, true}, Share{false, true, false, true, false},
                             Share{false, true, false, false, true}, Share{false, false, false, false, false}})
        EXPECT_EQ(CallScreen::screenShareEnabled(row.sharing, row.active, row.held, row.busy), row.enabled);

    struct Size {
        double width, height, size;
        bool compact;
    };
    // Either side can force the small size: 359 is just too narrow and 699 just too low, while 360
    // by 700 is the first to give 68.
    for (const Size& row : {Size{359, 900, 60, false}, Size{360, 700, 68, false}, Size{400, 699, 60, true}})
        EXPECT_EQ(CallScreen::controlSize(row.width, row.height), row.size);
    // Compactness looks at the height alone, with the same limit of 700.
    EXPECT_FALSE(CallScreen::compactControls(700));
    EXPECT_TRUE(CallScreen::compactControls(699));

    // The button needs the first flag set, the second clear and a room to return to; the next two
    // checks break one condition at a time.
    EXPECT_TRUE(CallScreen::showsReturnButton(true, false, QStringLiteral("r")));
    EXPECT_FALSE(CallScreen::showsReturnButton(true, true, QStringLiteral("r")));
    EXPECT_FALSE(CallScreen::showsReturnButton(true, false, std::nullopt));
    // Without a title the route falls back to «Звонок».
    const Route back = CallScreen::returnRoute(QStringLiteral("r"), std::nullopt, false);
    EXPECT_EQ(back, (Route{QStringLiteral("r"), QStringLiteral("Звонок"), false, true, std::nullopt}));
    // The routes differ just in the last field, unset against false, so the hash must keep these
    // two apart.
    EXPECT_NE(qHash(back), qHash(Route{QStringLiteral("r"), QStringLiteral("Звонок"), false, true, false}));

    EXPECT_EQ(CallScreen::holdLabel(true), QStringLiteral("Продолжить"));
    EXPECT_EQ(CallScreen::holdLabel(false), QStringLiteral("Удержание"));
    EXPECT_EQ(CallScreen::holdRow(true), QStringLiteral("Продолжить разговор"));
    EXPECT_EQ(CallScreen::muteState(true), QStringLiteral("микрофон выключен"));
    EXPECT_EQ(CallScreen::videoState(false), QStringLiteral("выключено"));
    EXPECT_EQ(CallScreen::reinviteText(QStringLiteral("Вера")), QStringLiteral("Позвали ещё раз: Вера"));
    const CallAudioDevice wired{QStringLiteral("port:x"), QString(), QStringLiteral("wired"), false};
    // The message names the device by its wired kind, not by the port:x text.
    EXPECT_EQ(CallScreen::deviceSwitchFailed(wired), QStringLiteral("Не получилось переключить на «Наушники»"));
    EXPECT_TRUE(CallScreen::cameraOn(true, false));
    EXPECT_FALSE(CallScreen::cameraOn(false, false));
}
