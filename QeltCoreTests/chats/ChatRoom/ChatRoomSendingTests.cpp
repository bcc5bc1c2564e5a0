// Sending and editing text from the open chat, against the test server.

#include "ChatRoom/RoomFixture.h"

#include "ChatsApi/OutboxNotes.h"

#include <span>

namespace qelt::test {
namespace {

class RoomSendingTest : public SignedInRoomTest {
protected:
    // Returns a pointer into the caller's list, or null when no message has the id. The list must
    // outlive the pointer, so a result of stored() has to be held in a named vector before it is
    // searched.
    static const ChatMessage* find(std::span<const ChatMessage> list, const QString& id)
    {
        for (const ChatMessage& m : list) {
            if (m.id == id)
                return &m;
        }
        return nullptr;
    }
    // Tests force or delay answers on this path and count what reached the server by it. The test
    // that also loads the chat counts only the entries whose method is POST.
    const QString postPath = QStringLiteral("/api/chats/c1/messages");
};

TEST_F(RoomSendingTest, ATextIsShownAtOnceSavedAsPendingAndThenReplacedByTheServersCopy)
{
    test::TestRoom& room = makeModel();
    room.open();
    RoomSignals seen(room);
    ChatMessage quoted = serverMessage(QStringLiteral("q1"), 5);
    room.startReply(quoted);
    ASSERT_TRUE(room.sendText(QStringLiteral("  привет \n")));
    // No task has been awaited since the send, so these checks see what sendText leaves behind
    // before it returns: the trimmed text, the quote's id and the test clock's time.
    ASSERT_EQ(room.messages().size(), 1u);
    // A copy, since settling replaces this message in the window and its id is still needed below.
    const ChatMessage local = room.messages().front();
    EXPECT_TRUE(local.isLocal());
    EXPECT_EQ(local.status, ChatMessage::Status::sending);
    EXPECT_EQ(local.text, QStringLiteral("привет"));
    EXPECT_EQ(local.replyToId, QStringLiteral("q1"));
    EXPECT_EQ(local.senderName, QStringLiteral("Алиса"));
    EXPECT_EQ(local.createdAt, clockNow);
    // The send uses up the quote, so the next text will not be a reply as well.
    EXPECT_FALSE(room.replyTo());
    ASSERT_FALSE(seen.scrolls.empty());
    EXPECT_EQ(seen.scrolls.front(), ChatScrollIntent::bottom());
    EXPECT_EQ(seen.effects.front(), ChatRoomEffect::sound(ChatSound::sent));
    ASSERT_EQ(socket.emitted.size(), 1u);
    EXPECT_EQ(socket.emitted[0].first, QStringLiteral("chat:typing"));

    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage sent = room.messages().front();
    EXPECT_FALSE(sent.isLocal());
    // The server's copy comes under its own id and carries the local id as its clientId; that pair
    // ties the answer to the pending message.
    EXPECT_EQ(sent.clientId, local.id);
    EXPECT_EQ(room.window().lastMineId(), sent.id);
    const QJsonArray posts = server->requests(postPath);
    ASSERT_EQ(posts.size(), 1);
    const std::vector<ChatMessage> rows = stored();
    // One row, not two: the server's copy took the pending row's place instead of being added
    // beside it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, sent.id);
}

TEST_F(RoomSendingTest, AQuotedAttachmentIsKeptOnlyForAMessageOfThisChat)
{
    // The quote's id is kept in both cases; only the attachment depends on the chat. A photo
    // quoted from c1 stays with the reply sent in c1, one quoted from c2 is left out.
    const struct {
        QString quotedChat;
        bool kept;
    } cases[] = {{QStringLiteral("c1"), true}, {QStringLiteral("c2"), false}};
    for (const auto& c : cases) {
        test::TestRoom& room = makeModel();
        ChatMessage quoted = serverMessage(QStringLiteral("q1"), 5, QStringLiteral("u2"), c.quotedChat);
        Attachment photo;
        photo.kind = QStringLiteral("image");
        photo.url = QStringLiteral("https://x/1.jpg");
        quoted.attachments = {photo};
        room.startReply(quoted);
        ASSERT_TRUE(room.sendText(QStringLiteral("смотри")));
        ASSERT_FALSE(room.messages().empty());
        // A reference into the window, so everything is read from it before settle() lets the
        // server's copy replace the message.
        const ChatMessage& local = room.messages().back();
        EXPECT_EQ(local.replyToId, QStringLiteral("q1"));
        EXPECT_EQ(local.replyAttachment.has_value(), c.kept) << c.quotedChat.toStdString();
        if (local.replyAttachment) {
            EXPECT_EQ(local.replyAttachment->attachment, photo);
            EXPECT_EQ(local.replyAttachment->chatId, QStringLiteral("c1"));
        }
        runTask(room.settle());
    }
}

TEST_F(RoomSendingTest, AFailedPostMarksTheMessageFailedWithANoteOnlyForARefusal)
{
    // All five statuses end in a failed message. 403, 422 and 413 each bring their own note; 500
    // and 429 bring none, so the expected note is an empty optional.
    struct Case {
        int status;
        std::optional<QString> note;
    } cases[] = {
        {403, OutboxNotes::noAccess},
        {422, OutboxNotes::notAccepted},
        {413, OutboxNotes::fileTooLarge},
        {500, std::nullopt},
        {429, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server->force(postPath, answer(c.status, messageBody("нет")));
        clockNow.microsecondsSinceEpoch += 1'000'000; // each case's message is the newest
        test::TestRoom& room = makeModel();
        ASSERT_TRUE(room.sendText(QStringLiteral("текст")));
        ASSERT_TRUE(room.window().lastMineId());
        // lastMineId() names the message just sent because the clock was moved on one second
        // first: the third case's text is stamped three seconds after the starting time, later
        // than the two failed before it.
        const QString id = *room.window().lastMineId();
        runTask(room.settle());
        const ChatMessage* failed = find(room.messages(), id);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status, ChatMessage::Status::failed);
        EXPECT_EQ(failed->localFailureNote, c.note);
        // The user's own words are kept whole.
        EXPECT_EQ(failed->text, QStringLiteral("текст"));
        const std::vector<ChatMessage> rows = stored();
        const ChatMessage* row = find(rows, id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, ChatMessage::Status::failed);
        // A failed message must also leave the set of running sends, or it would count as both
        // failed and still on its way.
        EXPECT_FALSE(room.sending().isSending(id));
    }
}

TEST_F(RoomSendingTest, NothingIsSentWithoutTheRightTextOrSession)
{
    // Three refusals, each told by sendText returning false: a text that is empty once trimmed, a
    // read-only chat, and a signed-out session.
    test::TestRoom& room = makeModel();
    EXPECT_FALSE(room.sendText(QStringLiteral("  \n ")));
    // The route is copied before it is changed, so the first room stays writable and its later
    // refusal comes from the sign-out alone.
    ChatRoute readOnly = room.config();
    readOnly.readOnly = true;
    EXPECT_FALSE(makeModel(readOnly).sendText(QStringLiteral("x")));
    signOutNow();
    EXPECT_FALSE(room.sendText(QStringLiteral("x")));
    EXPECT_TRUE(room.messages().empty());
    runTask(room.settle());
    EXPECT_EQ(server->requests(postPath).size(), 0);
}

TEST_F(RoomSendingTest, AnAnswerArrivingAfterTheChatClosedStillReplacesTheStoredRow)
{
    test::TestRoom& room = makeModel();
    delay(postPath, 300, QStringLiteral("POST"));
    ASSERT_TRUE(room.sendText(QStringLiteral("поздно")));
    const QString id = room.messages().front().id;
    // Waiting until the server has the request puts the close between the post and its answer,
    // which is held back for 300 ms.
    ASSERT_TRUE(waitUntil([&] { return server->requests(postPath).size() == 1; }));
    room.close();
    runTask(room.settle());
    // The window of a closed chat is left as it was.
    EXPECT_EQ(room.messages().front().id, id);
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].isLocal());
    // The stored row has become the server's copy, linked by clientId to the local id that the
    // closed window still shows.
    EXPECT_EQ(rows[0].clientId, id);
}

TEST_F(RoomSendingTest, AModelDestroyedWhileItsPostRunsIsNotTouched)
{
    test::TestRoom& room = makeModel();
    delay(postPath, 200, QStringLiteral("POST"));
    ASSERT_TRUE(room.sendText(QStringLiteral("ушёл")));
    ASSERT_TRUE(waitUntil([&] { return server->requests(postPath).size() == 1; }));
    // The room reference dangles from here on, so the outcome is awaited through the database and
    // not by settling the model.
    models.clear();
    // The answer lands on no model; the list's ingest still writes it in place of the row.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<ChatMessage> rows = stored();
        return rows.size() == 1u && !rows[0].isLocal();
    }));
}

TEST_F(RoomSendingTest, ASignOutBetweenThePostAndItsAnswerAppliesNothing)
{
    test::TestRoom& room = makeModel();
    delay(postPath, 300, QStringLiteral("POST"));
    ASSERT_TRUE(room.sendText(QStringLiteral("до выхода")));
    const QString id = room.messages().front().id;
    ASSERT_TRUE(waitUntil([&] { return server->requests(postPath).size() == 1; }));
    signOutNow();
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_EQ(room.messages().front().id, id);
    // The late answer neither replaces the message nor marks it failed; the window stays exactly
    // as it was at the sign-out.
    EXPECT_EQ(room.messages().front().status, ChatMessage::Status::sending);
}

TEST_F(RoomSendingTest, WhileEditingASendEditsThatMessageInPlace)
{
    test::TestRoom& room = makeModel();
    room.open();
    ASSERT_TRUE(room.sendText(QStringLiteral("первый")));
    runTask(room.settle());
    const ChatMessage sent = room.messages().front();
    room.startEdit(sent);
    // The same call as for a new text: with an edit started it changes that message, and the edit
    // mode ends before the request is settled.
    ASSERT_TRUE(room.sendText(QStringLiteral("второй")));
    EXPECT_FALSE(room.editing());
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_EQ(room.messages().front().id, sent.id);
    EXPECT_EQ(room.messages().front().text, QStringLiteral("второй"));
    // Still only the first text's request: the edit did not go out as a second post.
    EXPECT_EQ(server->requests(postPath).size(), 1);
}

TEST_F(RoomSendingTest, AFailedEditIsToldOnce)
{
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    ChatMessage target = serverMessage(QStringLiteral("m404"), 1, QStringLiteral("u1"));
    room.startEdit(target);
    // The call returns true although the edit will fail; the failure comes later, as an effect.
    ASSERT_TRUE(room.sendText(QStringLiteral("правка")));
    runTask(room.settle());
    // The recorded effects may be of other kinds too, such as sounds, so only toasts are counted.
    int toasts = 0;
    for (const ChatRoomEffect& e : seen.effects)
        toasts += e.as<ChatRoomEffect::Toast>() ? 1 : 0;
    EXPECT_EQ(toasts, 1);
}

} // namespace
} // namespace qelt::test

namespace qelt::test {
namespace {

TEST_F(RoomSendingTest, AnAcceptedPostWhoseAnswerCameAfterASessionChangeIsReconciledByTheNextLoadNotSentAgain)
{
    test::TestRoom& first = makeModel();
    delay(postPath, 300, QStringLiteral("POST"));
    ASSERT_TRUE(first.sendText(QStringLiteral("один раз")));
    const QString localId = first.messages().front().id;
    ASSERT_TRUE(waitUntil([&] { return server->requests(postPath).size() == 1; }));
    // The same user signs in again while the post runs: the first model's session is over.
    signInAs(QStringLiteral("u1"));
    runTask(first.settle());
    // The user id is the same, yet the session is not: a model belongs to the sign-in it was made
    // under.
    EXPECT_FALSE(first.isCurrentSession());

    test::TestRoom& second = makeModel();
    // The load meets a message left pending by the first model and already accepted by the server.
    // It must match the two by clientId; posting the pending one again would make the count below
    // 2.
    runTask(second.load());
    runTask(second.settle());
    int posts = 0;
    for (const QJsonValue& r : server->requests(postPath))
        posts += r.toObject().value("method").toString() == QStringLiteral("POST") ? 1 : 0;
    EXPECT_EQ(posts, 1);
    ASSERT_EQ(second.messages().size(), 1u);
    EXPECT_FALSE(second.messages().front().isLocal());
    EXPECT_EQ(second.messages().front().clientId, localId);
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].isLocal());
}

} // namespace
} // namespace qelt::test
