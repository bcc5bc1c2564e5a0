/*
 * Checks the order in which voice attachments follow one another, and when the run ends or meets a
 * message it cannot play. A chain is begun with a voice and a list of messages, then driven by
 * reports: didStart for the first sound, naturalEnd for the end, which answers with the next step.
 * Each report carries a token, and one from an outdated token is refused. The listening rule is
 * checked apart from the chain, as a plain function of its arguments.
 */
#include "Chats/VoiceChain.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

Attachment file(const char* kind, const char* url)
{
    Attachment a;
    a.kind = QString::fromLatin1(kind);
    a.url = QString::fromLatin1(url);
    return a;
}

// The time is in microseconds; equal values are used on purpose to reach the ordering by id.
ChatMessage message(const char* id, qint64 at, std::vector<Attachment> attachments,
                    ChatMessage::Status status = ChatMessage::Status::sent, const char* chat = "c1")
{
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.chatId = QString::fromLatin1(chat);
    m.senderId = QStringLiteral("u2");
    m.createdAt = Date::fromMicroseconds(at);
    m.attachments = std::move(attachments);
    m.status = status;
    return m;
}

VoiceIdentity voice(const char* messageId, const char* url)
{
    return {QStringLiteral("me"), QStringLiteral("c1"), QString::fromLatin1(messageId), QString::fromLatin1(url)};
}

// Plays the current item through and answers what comes next.
VoiceChain::Advance playThrough(VoiceChain& chain)
{
    // The start has to be reported first, since an end without a start does not advance the chain.
    EXPECT_TRUE(chain.didStart(chain.token()).has_value());
    return chain.naturalEnd(chain.token());
}

VoiceChain::Advance play(const char* id, const char* url)
{
    return VoiceChain::Play{{voice(id, url), file("audio", url)}};
}

} // namespace

TEST(VoiceChain, PlaysOneRunInChatOrder)
{
    // Same time: ordered by id, so "a" comes before "b"; another chat is left out.
    const std::vector<ChatMessage> messages{
        message("b", 10, {file("audio", "/uploads/b1"), file("audio", "/uploads/b2")}),
        message("a", 10, {file("audio", "/uploads/a")}),
        message("x", 11, {file("audio", "/uploads/x")}, ChatMessage::Status::sent, "c2"),
        message("c", 20, {file("audio", "/uploads/c"), file("image", "/uploads/p")}),
        message("d", 30, {file("audio", "/uploads/d")}),
    };
    VoiceChain chain;
    // The run from "a" is a, b1, b2, c. Message x lies between b and c in time, yet being from
    // another chat it neither plays nor breaks the run.
    ASSERT_TRUE(chain.begin(voice("a", "/uploads/a"), messages));
    EXPECT_EQ(playThrough(chain), play("b", "/uploads/b1"));
    EXPECT_EQ(playThrough(chain), play("b", "/uploads/b2"));
    EXPECT_EQ(playThrough(chain), play("c", "/uploads/c"));
    // A photo after the audio of the same message ends the run.
    EXPECT_EQ(playThrough(chain), VoiceChain::Advance(VoiceChain::End{}));
    // Reaching the end clears the current item, so "d" is never played although it is audio.
    EXPECT_FALSE(chain.current());
}

TEST(VoiceChain, RefusesWhatCannotStartAndStaleReports)
{
    const std::vector<ChatMessage> messages{
        message("a", 1, {file("audio", "/uploads/a")}, ChatMessage::Status::sending),
        message("b", 2, {file("audio", "/uploads/b")}),
        message("t", 3, {}),
    };
    VoiceChain chain;
    // A message still being sent cannot begin a chain, and in the next line neither can an address
    // that matches no attachment of the message.
    EXPECT_FALSE(chain.begin(voice("a", "/uploads/a"), messages));
    EXPECT_FALSE(chain.begin(voice("b", "/uploads/other"), messages));
    ASSERT_TRUE(chain.begin(voice("b", "/uploads/b"), messages));
    const qint64 token = chain.token();
    // End is also the answer to a report that is ignored: the item is still there, as the accepted
    // start below shows.
    EXPECT_EQ(chain.naturalEnd(token), VoiceChain::Advance(VoiceChain::End{})); // before its start
    // Suspending replaces the token, so a late report from the player before the pause no longer
    // counts.
    chain.suspend();
    EXPECT_FALSE(chain.didStart(token));
    ASSERT_TRUE(chain.didStart(chain.token()));
    EXPECT_FALSE(chain.didStart(chain.token())); // once
    // A text message next ends the chain; a second report of the same end changes nothing.
    const qint64 playing = chain.token();
    EXPECT_EQ(chain.naturalEnd(playing), VoiceChain::Advance(VoiceChain::End{}));
    EXPECT_EQ(chain.naturalEnd(playing), VoiceChain::Advance(VoiceChain::End{}));
}

TEST(VoiceChain, TheNextMessageGoneUnsentOrBlankIsUnavailable)
{
    // The wanted identity includes the address: a deleted message has lost its attachments and
    // gives an empty one, while the other rows keep theirs.
    struct Row {
        const char* name;
        ChatMessage next;
        bool deleted;
        VoiceIdentity want;
    };
    const Row rows[] = {
        {"deleted meanwhile", message("n", 2, {file("audio", "/uploads/n")}), true, voice("n", "")},
        {"not yet sent", message("n", 2, {file("audio", "/uploads/n")}, ChatMessage::Status::failed), false,
         voice("n", "/uploads/n")},
        {"blank address", message("n", 2, {file("audio", " \n")}), false, voice("n", " \n")},
    };
    for (const Row& r : rows) {
        const ChatMessage first = message("a", 1, {file("audio", "/uploads/a")});
        VoiceChain chain;
        ASSERT_TRUE(chain.begin(voice("a", "/uploads/a"), std::vector<ChatMessage>{first, r.next}));
        if (r.deleted) {
            // A message missing from the new list keeps its row as an empty placeholder. Were the
            // row dropped, the chain could not tell a deletion from the end of the run.
            chain.refresh(std::vector<ChatMessage>{first});
            ASSERT_EQ(chain.rows().size(), 2u) << r.name;
            EXPECT_EQ(chain.rows()[1].type, QStringLiteral("unavailable")) << r.name;
            EXPECT_TRUE(chain.rows()[1].attachments.empty()) << r.name;
        }
        EXPECT_EQ(playThrough(chain), VoiceChain::Advance(VoiceChain::Unavailable{r.want})) << r.name;
        EXPECT_FALSE(chain.current()) << r.name;
    }
}

TEST(VoiceChain, RefreshWithoutACurrentItemChangesNothing)
{
    VoiceChain chain;
    const std::vector<ChatMessage> messages{message("a", 1, {file("audio", "/uploads/a")}, ChatMessage::Status::failed)};
    EXPECT_FALSE(chain.begin(voice("a", "/uploads/a"), messages));
    chain.refresh({});
    // Even a refused begin keeps the rows it was given, and the empty refresh must not turn that
    // row into a placeholder or remove it.
    EXPECT_EQ(chain.rows().size(), 1u);
}

TEST(VoiceListeningRules, IncomingListened)
{
    const QString me = QStringLiteral("u1");
    const QStringList byMe{me};
    struct Row { bool mine; std::optional<QString> user; std::optional<QStringList> by; bool local; bool want; };
    // A message counts as listened when it is not one's own, the user is known, and either the
    // local mark is set or the list names that user. A missing or empty user gives false even with
    // the local mark.
    const Row rows[] = {
        {false, me, std::nullopt, true, true},
        {false, me, byMe, false, true},
        {false, me, QStringList{QStringLiteral("u3")}, false, false},
        {false, me, std::nullopt, false, false},
        {true, me, byMe, true, false},
        {false, QString(), byMe, true, false},
        {false, std::nullopt, byMe, true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VoiceListeningRules::incomingListened(r.mine, r.user, r.by, r.local), r.want);
}
