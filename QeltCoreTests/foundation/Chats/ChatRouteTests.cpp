/*
 * Checks how a ChatRoute is built from a chat row, a search hit or loose values, and what the
 * finished route then allows. The two fixtures hand out a fresh, filled-in source for each call,
 * and a test blanks or replaces single members so that one rule shows at a time. The
 * system-account rule acts in make, fromChat and fromHit, while family and subgroup pass it by.
 * The predicate and ability tests set the route's fields by hand, so no builder rule has touched
 * what they judge. Equality and hash are tested together, since a route has to work as a QSet key.
 */
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "Chats/MessageSearchHit.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace qelt;

namespace {

// The id, title and picture are spelled out here instead of being taken from the headers, so a
// change of any of them in the tested code shows up as a failure.
const QString systemPeer = QStringLiteral("vamo-system");
const QString systemTitle = QStringLiteral("Система");
const QString systemAvatar = QStringLiteral("/uploads/avatars/vamo-system-v1.png");

// The section key and the family id are both set, so a test can tell a copied member from a
// dropped one. The peer is an ordinary one; a test that wants the system-account rule replaces
// peerId.
ChatSummary summary()
{
    ChatSummary chat;
    chat.id = QStringLiteral("c1");
    chat.type = QStringLiteral("direct");
    chat.title = QStringLiteral("Анна");
    chat.avatarURL = QStringLiteral("/a.png");
    chat.peerId = QStringLiteral("u2");
    chat.systemKey = QStringLiteral("events");
    chat.familyId = QStringLiteral("f1");
    return chat;
}

// Title, type, picture and section key differ from those of summary(), so a route made from the
// wrong source would show. No peer is set, and createdAt is a fixed time, so two calls give equal
// hits.
MessageSearchHit hit()
{
    MessageSearchHit h;
    h.id = QStringLiteral("m9");
    h.chatId = QStringLiteral("c1");
    h.chatType = QStringLiteral("group");
    h.chatTitle = QStringLiteral("Семья");
    h.chatAvatarURL = QStringLiteral("/g.png");
    h.systemKey = QStringLiteral("voting");
    h.createdAt = Date::fromMilliseconds(1'700'000'000'000);
    return h;
}

// Looks at the four members the system-account rule forces and leaves chat id and type to the
// caller. The checks are non-fatal, so one failure still lets the others report, but the reported
// place is here and not the calling line.
void expectSystemRoute(const ChatRoute& route)
{
    EXPECT_TRUE(route.readOnly);
    EXPECT_TRUE(route.isSystemAccount);
    EXPECT_EQ(route.title, systemTitle);
    EXPECT_EQ(route.avatarURL, systemAvatar);
}

} // namespace

TEST(ChatRoute, FromChatCopiesTheRowWithoutHighlight)
{
    const ChatRoute route = ChatRoute::fromChat(summary());
    EXPECT_EQ(route.chatId, u"c1");
    EXPECT_EQ(route.title, u"Анна");
    EXPECT_EQ(route.peerId, QStringLiteral("u2"));
    EXPECT_EQ(route.type, u"direct");
    EXPECT_EQ(route.systemKey, QStringLiteral("events"));
    EXPECT_EQ(route.avatarURL, QStringLiteral("/a.png"));
    EXPECT_EQ(route.familyId, QStringLiteral("f1"));
    // A row names no message to open at, so both halves of the highlight stay absent.
    EXPECT_FALSE(route.highlightMessageId);
    EXPECT_FALSE(route.highlightAt);
    EXPECT_FALSE(route.readOnly);
}

TEST(ChatRoute, FromHitOpensAtTheFoundMessageWithoutFamily)
{
    const ChatRoute route = ChatRoute::fromHit(hit());
    EXPECT_EQ(route.chatId, u"c1");
    EXPECT_EQ(route.title, u"Семья");
    EXPECT_EQ(route.type, u"group");
    EXPECT_EQ(route.systemKey, QStringLiteral("voting"));
    EXPECT_EQ(route.avatarURL, QStringLiteral("/g.png"));
    // The hit is a group chat, yet it brings no family id, so the route has none either and does
    // not count as a family chat.
    EXPECT_FALSE(route.familyId);
    // The id and time of the highlight travel together: the hit's own id becomes the message to
    // mark, and its createdAt the moment to open at.
    EXPECT_EQ(route.highlightMessageId, QStringLiteral("m9"));
    EXPECT_EQ(route.highlightAt, hit().createdAt);
}

// The default depends on whether the optional holds a value, not on whether the text is empty.
// Each builder has its own word: fromChat and fromHit share one, family and subgroup have one
// each.
TEST(ChatRoute, DefaultTitlesOnlyWhenTheTitleIsAbsent)
{
    ChatSummary untitled = summary();
    untitled.title.reset();
    MessageSearchHit untitledHit = hit();
    untitledHit.chatTitle.reset();
    EXPECT_EQ(ChatRoute::fromChat(untitled).title, u"Чат");
    EXPECT_EQ(ChatRoute::fromHit(untitledHit).title, u"Чат");
    EXPECT_EQ(ChatRoute::family(untitled).title, u"Фамилия");
    EXPECT_EQ(ChatRoute::subgroup(untitled, QStringLiteral("f")).title, u"Подгруппа");

    ChatSummary empty = summary();
    // This puts a null text inside the optional, so the optional still holds a value and no
    // default steps in. QString compares null and empty as equal, so the checks below accept
    // either.
    empty.title = QString();
    EXPECT_EQ(ChatRoute::fromChat(empty).title, QString());
    EXPECT_EQ(ChatRoute::family(empty).title, QString());
    EXPECT_EQ(ChatRoute::subgroup(empty, QStringLiteral("f")).title, QString());
}

// The rule goes by the peer id and replaces a given title and picture as well as missing ones.
TEST(ChatRoute, SystemAccountRuleOverridesWhateverWasGiven)
{
    expectSystemRoute(ChatRoute::make(QStringLiteral("c"), QStringLiteral("Другое"), systemPeer,
                                      QStringLiteral("direct"), std::nullopt, QStringLiteral("/other.png")));
    expectSystemRoute(ChatRoute::make(QStringLiteral("c"), QStringLiteral("x"), systemPeer, QStringLiteral("direct")));

    ChatSummary chat = summary();
    chat.peerId = systemPeer;
    // With the title gone, fromChat would fall back to its default word; the system title has to
    // win over that too.
    chat.title.reset();
    chat.avatarURL.reset();
    expectSystemRoute(ChatRoute::fromChat(chat));

    MessageSearchHit h = hit();
    // The hit keeps its type "group", so the rule has to look at the peer id alone and not ask for
    // a direct chat.
    h.peerId = systemPeer;
    expectSystemRoute(ChatRoute::fromHit(h));

    // A given true survives the rule for any peer.
    const ChatRoute given = ChatRoute::make(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("u"),
                                            QStringLiteral("direct"), std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, true, true);
    EXPECT_TRUE(given.readOnly);
    EXPECT_TRUE(given.isSystemAccount);
    // The flag passed in as true does not bring the system title with it; title and picture follow
    // the peer id.
    EXPECT_EQ(given.title, u"t");
}

// The id is compared whole. A prefix match would give this peer, whose id has one more character,
// the system title and close the chat for writing.
TEST(ChatRoute, APeerThatOnlyBeginsWithTheSystemIdIsAnOrdinaryPeer)
{
    const ChatRoute route = ChatRoute::make(QStringLiteral("c"), QStringLiteral("Пётр"),
                                            QStringLiteral("vamo-system2"), QStringLiteral("direct"));
    EXPECT_FALSE(route.readOnly);
    EXPECT_FALSE(route.isSystemAccount);
    EXPECT_EQ(route.title, u"Пётр");
    // No picture was given, and none is made up for an ordinary peer.
    EXPECT_FALSE(route.avatarURL);
}

// Both builders are given a row that carries the system peer, a section key, a picture and a
// family id, so each dropped or replaced member can be seen.
TEST(ChatRoute, FamilyAndSubgroupDropPeerAndSectionKey)
{
    ChatSummary chat = summary();
    chat.peerId = systemPeer; // the rule does not apply to these two
    const ChatRoute family = ChatRoute::family(chat);
    EXPECT_FALSE(family.peerId);
    EXPECT_FALSE(family.systemKey);
    // family keeps the row's type as it stands, here "direct", while subgroup below sets "group"
    // whatever the row says.
    EXPECT_EQ(family.type, u"direct");
    EXPECT_EQ(family.avatarURL, QStringLiteral("/a.png"));
    EXPECT_EQ(family.familyId, QStringLiteral("f1"));
    EXPECT_FALSE(family.readOnly);
    // The row's own title stays although the row has the system peer: the peer is dropped and the
    // rule is not applied.
    EXPECT_EQ(family.title, u"Анна");

    const ChatRoute sub = ChatRoute::subgroup(chat, QStringLiteral("f7"));
    EXPECT_EQ(sub.type, u"group");
    EXPECT_FALSE(sub.peerId);
    EXPECT_FALSE(sub.systemKey);
    EXPECT_FALSE(sub.avatarURL);
    // The family id comes from the argument, not from the row, which has "f1". The row's picture
    // is left behind as well, since it belongs to the chat and not to the subgroup.
    EXPECT_EQ(sub.familyId, QStringLiteral("f7"));
    EXPECT_FALSE(sub.isSystemAccount);
}

// Each row of the table bends one condition of a writable group. A group call needs a writable
// chat without a peer and without a section key, of type group or family. A family chat needs the
// type and a family id together. Moderated are the three named sections; the key "news" blocks the
// group call without making the chat moderated.
TEST(ChatRoute, Predicates)
{
    // The rows are filled by position, so the order of these members is the order of the table's
    // columns. A member put in between shifts the flags without a compile error where the types
    // still fit.
    struct Case {
        const char* name;
        bool readOnly;
        std::optional<QString> peer;
        QString type;
        std::optional<QString> key;
        std::optional<QString> family;
        bool groupCall, familyChat, moderated, eventsChat, announcementsChat, votingChat;
    };
    const QString g = QStringLiteral("group"), f = QStringLiteral("family"), d = QStringLiteral("direct");
    const std::optional<QString> none;
    const Case cases[] = {
        {"writable group", false, none, g, none, none, true, false, false, false, false, false},
        {"writable family", false, none, f, none, QStringLiteral("f"), true, true, false, false, false, false},
        {"family without id", false, none, f, none, none, true, false, false, false, false, false},
        {"read-only group", true, none, g, none, none, false, false, false, false, false, false},
        {"with a peer", false, QStringLiteral("u"), g, none, none, false, false, false, false, false, false},
        {"direct without peer", false, none, d, none, none, false, false, false, false, false, false},
        {"events", false, none, g, QStringLiteral("events"), none, false, false, true, true, false, false},
        {"announcements", false, none, g, QStringLiteral("announcements"), none, false, false, true, false, true,
         false},
        {"voting", false, none, g, QStringLiteral("voting"), none, false, false, true, false, false, true},
        {"other key", false, none, g, QStringLiteral("news"), none, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The route starts from its defaults and not from make, so the members hold exactly what
        // the row gives.
        ChatRoute r;
        r.readOnly = c.readOnly;
        r.peerId = c.peer;
        r.type = c.type;
        r.systemKey = c.key;
        r.familyId = c.family;
        EXPECT_EQ(r.canGroupCall(), c.groupCall);
        EXPECT_EQ(r.isFamilyChat(), c.familyChat);
        EXPECT_EQ(r.isModeratedChat(), c.moderated);
        EXPECT_EQ(r.isEventsChat(), c.eventsChat);
        EXPECT_EQ(r.isAnnouncementsChat(), c.announcementsChat);
        EXPECT_EQ(r.isVotingChat(), c.votingChat);
    }
}

// Each check changes one member of an otherwise equal route. Unequal values may share a hash in
// general; for these fixed values a difference shows that the member goes into the hash at all.
TEST(ChatRoute, EqualityAndHashCoverEveryField)
{
    const ChatRoute plain = ChatRoute::fromChat(summary());
    ChatRoute highlighted = plain;
    highlighted.highlightMessageId = QStringLiteral("m1");
    EXPECT_NE(plain, highlighted);
    EXPECT_NE(qHash(plain), qHash(highlighted));

    // An absent value and a present empty one differ, in equality and in the hash.
    ChatRoute emptyKey = plain;
    // The optional holds a null text here and nothing at all in noKey. The hash has to take in
    // whether a value is present, as both have no characters to offer.
    emptyKey.familyId = QString();
    ChatRoute noKey = plain;
    noKey.familyId.reset();
    EXPECT_NE(emptyKey, noKey);
    EXPECT_NE(qHash(emptyKey), qHash(noKey));

    ChatRoute timed = plain;
    // One microsecond is the smallest step of a Date and stands against an absent time.
    timed.highlightAt = Date::fromMicroseconds(1);
    EXPECT_NE(qHash(plain), qHash(timed));

    QSet<ChatRoute> set{plain, highlighted, plain};
    // Three routes go in and two stay, because the second plain equals the first.
    EXPECT_EQ(set.size(), 2);
    // Two routes built apart from equal rows have to hash alike, or a set would not find the one
    // by the other.
    EXPECT_EQ(qHash(plain), qHash(ChatRoute::fromChat(summary())));
}

// canCall is wider than canGroupCall: a group with a peer may call here, though the predicates
// above deny it a group call. A direct chat needs a peer. Adding people asks for a group or
// private chat without peer, section key or family id, and does not look at readOnly, so the
// read-only group may still add people.
TEST(ChatRouteAbilities, CallAndAddPeople)
{
    // Builds the route member by member and leaves isSystemAccount unset. The system account in
    // the table is therefore refused by its peer id, not by a flag that make would have set.
    const auto route = [](QString type, std::optional<QString> peer, std::optional<QString> key = std::nullopt,
                          std::optional<QString> family = std::nullopt, bool readOnly = false) {
        ChatRoute r;
        r.type = std::move(type);
        r.peerId = std::move(peer);
        r.systemKey = std::move(key);
        r.familyId = std::move(family);
        r.readOnly = readOnly;
        return r;
    };
    const struct {
        const char* what;
        ChatRoute route;
        bool canCall;
        bool canAddPeople;
    } cases[] = {
        {"direct with peer", route("direct", QStringLiteral("u2")), true, false},
        {"direct without peer", route("direct", std::nullopt), false, false},
        {"group", route("group", std::nullopt), true, true},
        {"private", route("private", std::nullopt), true, true},
        {"read-only group", route("group", std::nullopt, std::nullopt, std::nullopt, true), false, true},
        {"system account", route("direct", QStringLiteral("vamo-system")), false, false},
        {"section", route("group", std::nullopt, QStringLiteral("events")), false, false},
        {"family subgroup", route("group", std::nullopt, std::nullopt, QStringLiteral("f1")), true, false},
        {"family", route("family", std::nullopt, std::nullopt, QStringLiteral("f1")), true, false},
        {"group with a peer", route("group", QStringLiteral("u2")), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.route.canCall(), c.canCall) << c.what;
        EXPECT_EQ(c.route.canAddPeople(), c.canAddPeople) << c.what;
    }
}
