/*
 * Works out whose presence is of interest from the chat rows on screen. eligibleRows maps chat to
 * peer, updatePool stores that map, setInstantiated marks rows, and peerIDs joins both while
 * active is set.
 */
#include "ChatCompanions/ChatPresenceViewport.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

ChatSummary chat(const char* id, const char* type, std::optional<QString> peer, bool blocked = false)
{
    ChatSummary summary;
    summary.id = QString::fromUtf8(id);
    summary.type = QString::fromUtf8(type);
    summary.peerId = std::move(peer);
    summary.peerBlocked = blocked;
    return summary;
}

} // namespace

TEST(ChatPresenceViewport, OnlyUnblockedDirectChatsWithAPeerAreEligible)
{
    // Blocked chats, missing or empty peers and other chat types drop out. When d5 comes twice,
    // the later peer p8 replaces p7.
    const auto rows = ChatPresenceViewport::eligibleRows({
        chat("d1", "direct", u"p1"_qs),
        chat("d2", "direct", u"p2"_qs, true),
        chat("d3", "direct", u""_qs),
        chat("d4", "direct", std::nullopt),
        chat("g1", "group", u"p5"_qs),
        chat("ch", "channel", u"p6"_qs),
        chat("d5", "direct", u"p7"_qs),
        chat("d5", "direct", u"p8"_qs),
    });
    const QHash<QString, QString> expected{{u"d1"_qs, u"p1"_qs}, {u"d5"_qs, u"p8"_qs}};
    EXPECT_EQ(rows, expected);
}

TEST(ChatPresenceViewport, PeersOfTheRowsOnScreenWhileActive)
{
    ChatPresenceViewport viewport;
    EXPECT_EQ(viewport, ChatPresenceViewport{});
    viewport.updatePool({{u"d1"_qs, u"p1"_qs}, {u"d2"_qs, u"p2"_qs}, {u"d3"_qs, u"p1"_qs}});
    // g1 is marked without being in the pool, so it adds no peer.
    for (const char* id : {"d1", "d2", "d3", "g1"})
        viewport.setInstantiated(QString::fromUtf8(id), true);
    EXPECT_TRUE(viewport.peerIDs().isEmpty());

    viewport.active = true;
    EXPECT_EQ(viewport.peerIDs(), (QSet<QString>{u"p1"_qs, u"p2"_qs}));

    // p1 stays while another row on screen has it.
    viewport.setInstantiated(u"d1"_qs, false);
    // The repeated call must not count twice: marks form a set, and d3 still holds p1.
    viewport.setInstantiated(u"d1"_qs, false);
    EXPECT_EQ(viewport.peerIDs(), (QSet<QString>{u"p1"_qs, u"p2"_qs}));
    viewport.setInstantiated(u"d3"_qs, false);
    EXPECT_EQ(viewport.peerIDs(), (QSet<QString>{u"p2"_qs}));

    // A row that leaves the pool keeps its mark and contributes again when it returns.
    viewport.updatePool({});
    EXPECT_TRUE(viewport.peerIDs().isEmpty());
    // Marks outlive the pool, because a row that stays on screen is not announced again when its
    // chat returns.
    EXPECT_TRUE(viewport.instantiated.contains(u"d2"_qs));
    viewport.updatePool({{u"d2"_qs, u"p2"_qs}});
    EXPECT_EQ(viewport.peerIDs(), (QSet<QString>{u"p2"_qs}));

    viewport.active = false;
    EXPECT_TRUE(viewport.peerIDs().isEmpty());
}
