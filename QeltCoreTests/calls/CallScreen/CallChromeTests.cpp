#include "CallScreen/CallChrome.h"
#include "CallScreen/CallColors.h"

#include "Api/APIError.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;
using namespace qelt::CallUI;
using namespace qelt::CallUI::Chrome;

namespace {

Peer peer(const QString& id)
{
    Peer p;
    p.id = id;
    p.name = id;
    return p;
}

std::vector<QString> describe(const std::vector<PeerChange>& changes)
{
    std::vector<QString> out;
    for (const auto& change : changes)
        out.push_back((change.joined ? QStringLiteral("+") : QStringLiteral("-")) + change.peer.id);
    return out;
}

} // namespace

TEST(CallChrome, CanHideOnlyWhenNothingHoldsTheControls)
{
    struct Row {
        Inputs in;
        bool hides;
    };
    const Inputs directVideo{.direct = true, .video = true, .answered = true};
    auto with = [](Inputs in, bool Inputs::*flag) {
        in.*flag = true;
        return in;
    };
    const std::vector<Row> rows{
        {directVideo, true},
        {with(directVideo, &Inputs::voiceOver), false},
        {with(directVideo, &Inputs::overlayOpen), false},
        {with(directVideo, &Inputs::banner), false},
        {with(directVideo, &Inputs::held), false},
        {with(directVideo, &Inputs::waiting), false},
        {Inputs{.direct = true, .video = true, .answered = false}, false},
        {Inputs{.direct = false, .video = false, .answered = true}, true},
        {Inputs{.direct = true, .video = false, .answered = true}, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(canHide(rows[i].in), rows[i].hides) << "row " << i;
    EXPECT_TRUE(headerHides(true, true));
    EXPECT_FALSE(headerHides(false, true));
    EXPECT_FALSE(headerHides(true, false));
}

TEST(CallChrome, TheHintIsShownTwicePerDevice)
{
    UserDefaults defaults{UserDefaults::inMemory};
    HintCounter counter{&defaults};
    EXPECT_EQ(counter.shown(), 0);
    EXPECT_TRUE(counter.take());
    EXPECT_TRUE(counter.take());
    EXPECT_FALSE(counter.take());
    EXPECT_FALSE(counter.take());
    EXPECT_EQ(defaults.integer(HintCounter::key), 2);
    EXPECT_EQ(HintCounter{&defaults}.shown(), 2);
}

TEST(CallChrome, DirectViewFollowsTheEngineWhileActiveElseTheRoute)
{
    struct Row {
        bool active, engineDirect;
        std::optional<bool> routeDirect;
        int peers, invited;
        bool direct;
    };
    const std::vector<Row> rows{
        {false, true, std::nullopt, 0, 0, false},
        {false, false, true, 1, 1, false},
        {false, false, true, 1, 0, true},
        {true, true, false, 1, 0, true},
        {true, false, true, 0, 0, false},
        {true, true, std::nullopt, 2, 0, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(isDirectView(r.active, r.engineDirect, r.routeDirect, r.peers, r.invited), r.direct) << "row " << i;
    }
    EXPECT_EQ(directRoles(false, true), (DirectRoles{false, false}));
    EXPECT_EQ(directRoles(true, false), (DirectRoles{false, true}));
    EXPECT_EQ(directRoles(true, true), (DirectRoles{true, true}));
}

TEST(CallChrome, PipCornersAndTheNearestOne)
{
    EXPECT_EQ(pipCorners(800, 600, 100), (std::vector<Point>{{692, 12}, {12, 12}, {692, 352}, {12, 352}}));
    EXPECT_EQ(pipCorners(800, 200, 100)[2].y, 12);
    EXPECT_EQ(pipCorners(800, 200, 100)[3].y, 12);

    EXPECT_EQ(nearestCorner(700, 0, 800, 600, 100), 0);
    EXPECT_EQ(nearestCorner(0, 0, 800, 600, 100), 1);
    EXPECT_EQ(nearestCorner(790, 590, 800, 600, 100), 2);
    EXPECT_EQ(nearestCorner(0, 500, 800, 600, 100), 3);
    // Halfway between the two top corners: the earlier one wins.
    EXPECT_EQ(nearestCorner(352, 12, 800, 600, 100), 0);
    // With the bottom corners on the top ones, the top ones come first.
    EXPECT_EQ(nearestCorner(12, 12, 800, 200, 100), 1);
}

TEST(CallChrome, DirectAvatarSizeIsBounded)
{
    EXPECT_EQ(directAvatarSize(100, 1000), 64);
    EXPECT_EQ(directAvatarSize(400, 1000), 164);
    EXPECT_EQ(directAvatarSize(250, 250), 125);
}

TEST(CallChrome, PresenceReportsJoinsInArrivalOrderThenLeavesInIdOrder)
{
    PeerPresence presence;
    const QString room = QStringLiteral("r1");
    EXPECT_TRUE(presence.update(true, room, {peer("A"), peer("B")}, false).empty()); // the baseline
    EXPECT_EQ(describe(presence.update(true, room, {peer("A"), peer("C")}, false)),
              (std::vector<QString>{"+C", "-B"}));

    // Leaving together, reported in id order; the leaver carries its earlier record.
    presence.update(true, room, {peer("C"), peer("A"), peer("B"), peer("D")}, false);
    auto gone = presence.update(true, room, {peer("D")}, false);
    EXPECT_EQ(describe(gone), (std::vector<QString>{"-A", "-B", "-C"}));
    EXPECT_EQ(gone[0].peer, peer("A"));

    // Two joiners in arrival order, a repeated id only once.
    Peer secondE = peer("E");
    secondE.name = QStringLiteral("other");
    auto joined = presence.update(true, room, {peer("F"), peer("D"), peer("E"), secondE}, false);
    EXPECT_EQ(describe(joined), (std::vector<QString>{"+F", "+E"}));
    EXPECT_EQ(joined[1].peer.name, QStringLiteral("E"));
}

// The server names who is in the room when it lets the call in; their links may come
// only after the baseline was taken.
TEST(CallChrome, PresenceTellsNoJoinOfThoseTheServerNamedAsAlreadyThere)
{
    PeerPresence presence;
    const QString room = QStringLiteral("r1");
    const QSet<QString> there{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    EXPECT_TRUE(presence.update(true, room, {peer("A")}, false, there).empty()); // the baseline
    EXPECT_TRUE(presence.update(true, room, {peer("A"), peer("B")}, false, there).empty());
    // A newcomer is news; C's late link is not, even beside it.
    EXPECT_EQ(describe(presence.update(true, room, {peer("A"), peer("B"), peer("D"), peer("C")}, false, there)),
              (std::vector<QString>{"+D"}));
    // Once seen, such a person's leave and return are told as anyone's.
    EXPECT_EQ(describe(presence.update(true, room, {peer("A"), peer("C"), peer("D")}, false, there)),
              (std::vector<QString>{"-B"}));
    EXPECT_EQ(describe(presence.update(true, room, {peer("A"), peer("C"), peer("D"), peer("B")}, false, there)),
              (std::vector<QString>{"+B"}));
    // The names count for the baseline they came with only.
    EXPECT_TRUE(presence.update(false, room, {}, false).empty());
    presence.update(true, room, {}, false);
    EXPECT_EQ(describe(presence.update(true, room, {peer("A")}, false, there)), (std::vector<QString>{"+A"}));
}

TEST(CallChrome, PresenceGivesNothingForOneToOneOrANewRoomOrAfterTheEnd)
{
    PeerPresence presence;
    presence.update(true, QStringLiteral("r1"), {peer("A"), peer("B")}, false);
    EXPECT_TRUE(presence.update(true, QStringLiteral("r1"), {peer("A"), peer("C")}, true).empty());
    EXPECT_TRUE(presence.update(true, QStringLiteral("r2"), {peer("D")}, false).empty());
    EXPECT_EQ(presence.room, QStringLiteral("r2"));

    EXPECT_TRUE(presence.update(false, QStringLiteral("r2"), {peer("E")}, false).empty());
    EXPECT_EQ(presence, PeerPresence{});
    EXPECT_TRUE(presence.update(true, QStringLiteral("r2"), {peer("E")}, false).empty());

    // Both rooms absent count as the same room.
    PeerPresence roomless;
    roomless.update(true, std::nullopt, {peer("A")}, false);
    EXPECT_EQ(describe(roomless.update(true, std::nullopt, {}, false)), (std::vector<QString>{"-A"}));
}

TEST(CallChrome, NoticeTexts)
{
    EXPECT_EQ(peerNoticeText(true, std::nullopt), "Подключился(-ась)");
    EXPECT_EQ(peerNoticeText(true, true), "Подключилась");
    EXPECT_EQ(peerNoticeText(true, false), "Подключился");
    EXPECT_EQ(peerNoticeText(false, std::nullopt), "Вышел(-ла)");
    EXPECT_EQ(peerNoticeText(false, true), "Вышла");
    EXPECT_EQ(peerNoticeText(false, false), "Вышел");
    EXPECT_EQ((PeerNotice{1, "u", "n", std::nullopt, false, true}).text(), "Вышла");

    EXPECT_EQ(noticeName(QStringLiteral("   ")), "Участник");
    EXPECT_EQ(noticeName(std::nullopt), "Участник");
    EXPECT_EQ(noticeName(QStringLiteral(" Аня ")), "Аня");

    EXPECT_EQ(noticeBottom(true, std::nullopt), 258);
    EXPECT_EQ(noticeBottom(true, 40.0), 40);
    EXPECT_EQ(noticeBottom(false, 40.0), 24);
    EXPECT_EQ(noticeClearance(10, 0), 18);
    EXPECT_EQ(noticeClearance(10, 40), 66);
}

TEST(CallChrome, ParticipantsTakeTheRussianPlural)
{
    const std::vector<std::pair<int, QString>> rows{
        {1, "1 участник"},    {21, "21 участник"},    {3, "3 участника"},    {22, "22 участника"},
        {5, "5 участников"},  {11, "11 участников"},  {112, "112 участников"}, {114, "114 участников"},
        {101, "101 участник"}, {0, "0 участников"},
    };
    for (const auto& [n, text] : rows)
        EXPECT_EQ(participants(n), text) << n;
    EXPECT_EQ(groupStatus("идёт звонок", false, true, 2), "3 участника · идёт звонок");
    EXPECT_EQ(groupStatus("идёт звонок", true, true, 2), "идёт звонок");
    EXPECT_EQ(groupStatus("идёт звонок", false, false, 2), "идёт звонок");
}

TEST(CallChrome, LinkLineAndChatFailure)
{
    EXPECT_EQ(peerLinkLine(LinkGrade::good), "Связь с этим участником: хорошая");
    EXPECT_EQ(peerLinkLine(LinkGrade::weak), "Связь с этим участником: средняя");
    EXPECT_EQ(peerLinkLine(LinkGrade::broken), "Связь с этим участником: плохая");
    EXPECT_EQ(peerLinkLine(LinkGrade::unknown), "Связь с этим участником: пока измеряем");
    EXPECT_EQ(peerLinkLine(LinkGrade::ringing), "Связь с этим участником: пока измеряем");

    EXPECT_EQ(chatFailed(QStringLiteral("нет доступа")), "Не удалось открыть переписку: нет доступа");
    const APIError api = APIError::transport(-1, QStringLiteral("down"));
    EXPECT_EQ(chatFailed(api), "Не удалось открыть переписку: " + api.userMessage());
    EXPECT_EQ(chatFailed(std::runtime_error("x")), "Не удалось открыть переписку: Ошибка сети. Проверьте подключение.");
}

TEST(CallColors, NameColoursAreStableAndLegibleOnATile)
{
    // FNV-1a of "" is the offset basis 2166136261, signed -2128831035, which folds to 5.
    EXPECT_EQ(CallColors::nameColorIndex(QString()), 5);
    // "a": (2166136261 ^ 0x61) * 16777619 mod 2^32 = 0xE40C292C, signed -468965076, folds to 4.
    EXPECT_EQ(CallColors::nameColorIndex(QStringLiteral("a")), 4);
    for (const QString& id : {QStringLiteral("u1"), QStringLiteral("Пользователь"), QStringLiteral("64f0c2")}) {
        const int index = CallColors::nameColorIndex(id);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 8);
        EXPECT_EQ(CallColors::nameColor(id), CallColors::namePalette()[std::size_t(index)]);
    }
    for (const RGBAColor& color : CallColors::namePalette()) {
        EXPECT_GE(color.contrastRatio(CallColors::tile), 4.5);
        EXPECT_EQ(color.a, 1);
    }
    EXPECT_EQ(CallColors::missed(true), CallColors::missedOnDark);
    EXPECT_EQ(CallColors::missed(false), CallColors::missedOnLight);
    EXPECT_EQ(CallColors::background(), RGBAColor::fromBytes(0x16, 0x12, 0x1F));
}
