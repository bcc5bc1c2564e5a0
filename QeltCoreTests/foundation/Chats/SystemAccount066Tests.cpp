/*
 * Pins the constants of the system account and the rules that decide who can be written to or
 * called. Both builders fill plain structs, so a table row reaches the rule with exactly the
 * values it names. Each row runs through canSend for a summary and a route, which must agree, and
 * through canCall for the route.
 */
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "Chats/SystemAccount066.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

ChatSummary chat(std::optional<QString> peerId, bool readOnly)
{
    ChatSummary summary;
    summary.id = QStringLiteral("c");
    summary.peerId = std::move(peerId);
    summary.readOnly = readOnly;
    return summary;
}

// Fields are set directly instead of through ChatRoute::make, so combinations such as a system key
// without a peer can be tried.
ChatRoute route(std::optional<QString> peerId, bool readOnly, std::optional<QString> systemKey)
{
    ChatRoute r;
    r.chatId = QStringLiteral("c");
    r.peerId = std::move(peerId);
    r.readOnly = readOnly;
    r.systemKey = std::move(systemKey);
    return r;
}

} // namespace

TEST(SystemAccount066, FixedIdentity)
{
    EXPECT_EQ(SystemAccount066::peerID, u"vamo-system");
    EXPECT_EQ(SystemAccount066::title, u"Система");
    EXPECT_EQ(SystemAccount066::subtitle, u"Официальные уведомления VAMO");
    EXPECT_EQ(SystemAccount066::avatarPath, u"/uploads/avatars/vamo-system-v1.png");
}

TEST(SystemAccount066, Rules)
{
    const QString system = SystemAccount066::peerID;
    const QString peer = QStringLiteral("u1");
    const QString key = QStringLiteral("news");

    EXPECT_FALSE(SystemAccount066::isSystemPeer(std::nullopt));
    EXPECT_TRUE(SystemAccount066::isSystemPeer(system));
    // The match is exact: other letter case or a leading space makes it an ordinary peer.
    EXPECT_FALSE(SystemAccount066::isSystemPeer(QStringLiteral("VAMO-SYSTEM")));
    EXPECT_FALSE(SystemAccount066::isSystemPeer(QStringLiteral(" vamo-system")));

    struct Case {
        std::optional<QString> peerId;
        bool readOnly;
        std::optional<QString> systemKey;
        bool canSend;
        bool canCallRoute;
    };
    // Read-only or the system peer blocks both actions, while a system key blocks only the call:
    // peer "u1" with key "news" can still be sent to.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt, true, true},
        {peer, false, std::nullopt, true, true},
        {system, false, std::nullopt, false, false},
        {std::nullopt, true, std::nullopt, false, false},
        {peer, true, std::nullopt, false, false},
        {std::nullopt, false, key, true, false},
        {peer, false, key, true, false},
    };
    for (const Case& c : cases) {
        const std::string context = c.peerId.value_or(QStringLiteral("-")).toStdString() + (c.readOnly ? " ro" : "")
            + (c.systemKey ? " key" : "");
        // The summary's own normalisation is bypassed: the rule alone decides.
        EXPECT_EQ(SystemAccount066::canSend(chat(c.peerId, c.readOnly)), c.canSend) << context;
        EXPECT_EQ(SystemAccount066::canSend(route(c.peerId, c.readOnly, c.systemKey)), c.canSend) << context;
        EXPECT_EQ(SystemAccount066::canCall(route(c.peerId, c.readOnly, c.systemKey)), c.canCallRoute) << context;
    }
    // The overload that takes a bare peer id sees neither read-only nor key, so no peer at all
    // counts as callable.
    EXPECT_TRUE(SystemAccount066::canCall(std::optional<QString>()));
    EXPECT_TRUE(SystemAccount066::canCall(std::optional<QString>(peer)));
    EXPECT_FALSE(SystemAccount066::canCall(std::optional<QString>(system)));
}
