/*
 * Checks three separate pieces of call logic that run without an event loop: a store of one video
 * flag per call, the choice of a name for an outgoing call, and the choice of a handler for a hold
 * request. The store falls back to a given value for calls it does not know. The name test goes
 * through a table in which the chat, when present, takes precedence over the active call.
 */
#include "CallSystem/CallSystemVideoState.h"

#include "Chats/ChatSummary.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(CallSystemVideoState, RememberNeverOverwritesAndUpdateReportsChanges)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    CallSystemVideoState state;
    EXPECT_TRUE(state.remember(a, true));
    // Returns the value in force, not the one passed in, so a caller learns which flag was kept.
    EXPECT_TRUE(state.remember(a, false)); // the stored value stays
    EXPECT_FALSE(state.video(b, false));
    EXPECT_TRUE(state.video(b, true));
    EXPECT_TRUE(state.live.find(b) == state.live.end()); // asking stores nothing
    EXPECT_TRUE(state.update(b, false));                 // a first value is a change
    EXPECT_FALSE(state.update(b, false));
    EXPECT_TRUE(state.update(b, true));
    state.remove(a);
    // The stored flag was true, so getting the fallback false shows that the entry is gone.
    EXPECT_FALSE(state.video(a, false));
    state.removeAll();
    EXPECT_TRUE(state.live.isEmpty());
}

TEST(CallSystemCallerName, OutgoingNameTable)
{
    const QUuid call = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    // Stands in for the local names. The spaces around the first name show whether it is trimmed,
    // the second is blank, and any other identifier is unknown.
    const auto names = [](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("u1"))
            return QStringLiteral(" Аня ");
        if (id == QLatin1String("blank"))
            return QStringLiteral("  ");
        if (id == QLatin1String("mark"))
            return QString(QChar(0xFEFF));
        return std::nullopt;
    };
    ChatSummary direct;
    direct.type = QStringLiteral("direct");
    direct.title = QStringLiteral("Чат");
    direct.peerId = QStringLiteral("u1");
    ChatSummary directNoPeer = direct;
    directNoPeer.peerId.reset();
    // Has no type set, so it is not treated as direct, and its title is only spaces.
    ChatSummary group;
    group.title = QStringLiteral("   ");
    ChatSummary directBlankPeer = direct;
    directBlankPeer.peerId = QStringLiteral("blank");
    ChatSummary directMarkPeer = direct;
    directMarkPeer.peerId = QStringLiteral("mark");
    ChatSummary markTitle;
    markTitle.title = QString(QChar(0xFEFF));

    struct Case {
        const char* what;
        const ChatSummary* chat;
        // The name is always asked for `call`: a value equal to it makes that call the active one,
        // while `other` or nullopt does not.
        std::optional<QUuid> active;
        // Matters only without a chat. The direct chat without a peer uses the active peer
        // although this is false, and the group ignores the peer although it is true.
        bool activeIsDirect;
        std::optional<QString> activePeer;
        QString expected;
    } cases[] = {
        {"direct chat, known peer: the local name untrimmed", &direct, std::nullopt, false, std::nullopt, QStringLiteral(" Аня ")},
        {"direct chat without peer, not active: the chat title", &directNoPeer, std::nullopt, false, QStringLiteral("u1"), QStringLiteral("Чат")},
        {"direct chat without peer, active: the active peer", &directNoPeer, call, false, QStringLiteral("u1"), QStringLiteral(" Аня ")},
        {"blank title, not direct: the original title", &group, call, true, QStringLiteral("u1"), QStringLiteral("Звонок")},
        {"blank local name: the chat title", &directBlankPeer, std::nullopt, false, std::nullopt, QStringLiteral("Чат")},
        // A byte order mark is neither white space nor a line break: the text is not blank.
        {"local name of a byte order mark: that name", &directMarkPeer, std::nullopt, false, std::nullopt, QString(QChar(0xFEFF))},
        {"title of a byte order mark, not direct: that title", &markTitle, std::nullopt, false, std::nullopt, QString(QChar(0xFEFF))},
        {"no chat, not the active call: the original title", nullptr, other, true, QStringLiteral("u1"), QStringLiteral("Звонок")},
        {"no chat, active direct call", nullptr, call, true, QStringLiteral("u1"), QStringLiteral(" Аня ")},
        {"no chat, active group call", nullptr, call, false, QStringLiteral("u1"), QStringLiteral("Звонок")},
        {"no chat, active direct call, unknown peer", nullptr, call, true, QStringLiteral("u9"), QStringLiteral("Звонок")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallSystemCallerName::outgoing(call, QStringLiteral("Звонок"), c.chat, c.active, c.activeIsDirect,
                                                 c.activePeer, names),
                  c.expected)
            << c.what;
}

TEST(CallSystemActionRouting, OnlyTheRoomAwareHandlerWhenBothAreGiven)
{
    QStringList calls;
    const CallSystemActionRouting::RoomHandler onRoom = [&](const QString& room, bool held) {
        calls << QStringLiteral("room %1 %2").arg(room).arg(held);
    };
    const CallSystemActionRouting::LegacyHandler legacy = [&](bool held) { calls << QStringLiteral("legacy %1").arg(held); };
    CallSystemActionRouting::hold(QStringLiteral("r1"), true, onRoom, legacy);
    // Without a room handler the legacy one gets the flag alone; the room is lost.
    CallSystemActionRouting::hold(QStringLiteral("r1"), false, {}, legacy);
    CallSystemActionRouting::hold(QStringLiteral("r1"), true, {}, {});
    // Three requests give two entries, because the last one had no handler and was dropped
    // quietly.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("room r1 1"), QStringLiteral("legacy 0")}));
}

} // namespace qelt
