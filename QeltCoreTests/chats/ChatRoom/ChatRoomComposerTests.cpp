// The composer's side of the open chat: reply and edit targets, typing notices,
// taking back a pending message and sending a refused one again.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatMessageRows.h"

#include "ChatsApi/OutboxNotes.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

namespace qelt::test {
namespace {

// Rooms of one test share the fake socket and the clock. Typing is judged by what the socket was
// asked to emit, and retries by the bodies the server logged, not by what the room says about
// itself.
class RoomComposerTest : public SignedInRoomTest {
protected:
    ChatRoute readOnlyRoute()
    {
        ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                          QStringLiteral("direct"));
        route.readOnly = true;
        return route;
    }
    // Counts over the whole test, not per room: the notices of two rooms add up.
    int typingNotices() const
    {
        return int(std::count_if(socket.emitted.begin(), socket.emitted.end(),
                                 [](const auto& e) { return e.first == QStringLiteral("chat:typing"); }));
    }
    // Keeps the order of sending, so back() is the latest notice.
    std::vector<JSONValue> typingPayloads() const
    {
        std::vector<JSONValue> payloads;
        for (const auto& [event, payload] : socket.emitted) {
            if (event == QStringLiteral("chat:typing"))
                payloads.push_back(payload);
        }
        return payloads;
    }
    // The clock moves only when a test says so, which makes the edges of an interval exact. Half a
    // second becomes 500,000 microseconds.
    void advance(double seconds) { clockNow = Date{clockNow.microsecondsSinceEpoch + qint64(seconds * 1e6)}; }
    // Reads the server's request log and keeps the POSTs to the messages of c1, in log order. The
    // text comes out of the logged JSON body, so this is what really went over the wire, whatever
    // the window shows.
    QStringList postedTexts()
    {
        QStringList texts;
        const QJsonArray log = server->control("GET", QStringLiteral("/api/__chats/log")).value("log").toArray();
        for (const QJsonValue& entry : log) {
            const QJsonObject request = entry.toObject();
            if (request.value("method").toString() == QStringLiteral("POST")
                && request.value("path").toString() == QStringLiteral("/api/chats/c1/messages"))
                texts << QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object().value("text").toString();
        }
        return texts;
    }
    // Looks in the window by id alone; the store is checked separately.
    bool shown(const test::TestRoom& room, const QString& id)
    {
        return std::any_of(room.messages().begin(), room.messages().end(), [&](const ChatMessage& m) { return m.id == id; });
    }
};

TEST_F(RoomComposerTest, TypingIsAnnouncedAtMostEveryTwoSecondsWithTheUsersFirstName)
{
    test::TestRoom& room = makeModel();
    room.textDidChange(true);
    ASSERT_EQ(typingNotices(), 1);
    const JSONValue& payload = socket.emitted[0].second;
    ASSERT_TRUE(payload.object());
    // Exactly three fields: an added one would fail here.
    EXPECT_EQ(payload.object()->size(), 3);
    EXPECT_EQ(payload.find(u"chatId")->stringValue(), QStringLiteral("c1"));
    EXPECT_EQ(payload.find(u"name")->stringValue(), QStringLiteral("Алиса"));
    EXPECT_EQ(payload.find(u"typing")->boolValue(), true);

    advance(1.0);
    room.textDidChange(true);
    EXPECT_EQ(typingNotices(), 1);
    advance(1.0); // exactly the interval
    room.textDidChange(true);
    EXPECT_EQ(typingNotices(), 2);
    // The second notice went out at 2.0 s, so this keystroke at 3.999 s is 1.999 s after it and
    // still too early. The interval runs from the last notice sent: the keystroke refused at 1.0 s
    // did not move it, or the one at 2.0 s would have been refused too.
    advance(1.999);
    room.textDidChange(true);
    EXPECT_EQ(typingNotices(), 2);
}

TEST_F(RoomComposerTest, AnEmptiedFieldSendsNothingAndKeepsTheInterval)
{
    test::TestRoom& room = makeModel();
    // Emptying the field before anything was typed announces nothing.
    room.textDidChange(false);
    EXPECT_EQ(typingNotices(), 0);

    room.textDidChange(true);
    advance(0.5);
    room.textDidChange(false);
    EXPECT_EQ(typingNotices(), 1) << "no notice tells that typing ended";
    // The interval still counts from the first notice.
    advance(0.5);
    room.textDidChange(true);
    EXPECT_EQ(typingNotices(), 1);
    // This is 0.5 + 0.5 + 1.0 = 2.0 s after the first notice. Neither the emptied field at 0.5 s
    // nor the refused keystroke at 1.0 s restarted the interval.
    advance(1.0);
    room.textDidChange(true);
    ASSERT_EQ(typingNotices(), 2);
    EXPECT_EQ(typingPayloads().back().find(u"typing")->boolValue(), true);
}

TEST_F(RoomComposerTest, WithoutAUserTheNoticeCarriesAnEmptyNameAndAReadOnlyChatSendsNone)
{
    test::TestRoom& readOnly = makeModel(readOnlyRoute());
    readOnly.textDidChange(true);
    EXPECT_EQ(typingNotices(), 0);

    // The read-only room left the shared count at 0, so the single notice below belongs to this
    // room.
    test::TestRoom& room = makeModel();
    // The user goes away after the room is built, so the name has to be looked up when the notice
    // is made. Without a user the notice still goes out, with an empty name.
    signedIn.reset();
    room.textDidChange(true);
    ASSERT_EQ(typingNotices(), 1);
    EXPECT_EQ(socket.emitted[0].second.find(u"name")->stringValue(), QString());
}

TEST_F(RoomComposerTest, ReplyAndEditTargets)
{
    test::TestRoom& room = makeModel();
    const ChatMessage a = serverMessage(QStringLiteral("m1"), 1);
    const ChatMessage b = serverMessage(QStringLiteral("m2"), 2, QStringLiteral("u1"));
    // The order matters: the edit comes first to show that a reply leaves it alone, and the second
    // startEdit then has a reply to clear. The two calls are not symmetric.
    room.startEdit(b);
    room.startReply(a);
    EXPECT_EQ(room.editing(), b) << "a reply while editing keeps the edit";
    EXPECT_EQ(room.replyTo(), a);
    room.startEdit(b);
    EXPECT_EQ(room.editing(), b);
    EXPECT_FALSE(room.replyTo()) << "an edit never carries a reply";
    room.cancelEdit();
    EXPECT_FALSE(room.editing());

    test::TestRoom& readOnly = makeModel(readOnlyRoute());
    readOnly.startReply(a);
    readOnly.startEdit(b);
    EXPECT_FALSE(readOnly.replyTo());
    EXPECT_FALSE(readOnly.editing());
    // A chat with the peer vamo-system refuses replies and typing notices too, though the test
    // does not set readOnly on this route.
    test::TestRoom& system = makeModel(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Система"),
                                                      QStringLiteral("vamo-system"), QStringLiteral("direct")));
    system.startReply(a);
    system.textDidChange(true);
    EXPECT_FALSE(system.replyTo());
    EXPECT_EQ(typingNotices(), 0);
}

TEST_F(RoomComposerTest, DroppingAStoredPendingMessageRemovesItsRowFileAndWindowEntry)
{
    test::TestRoom& room = makeModel();
    // A staged copy in the outbox, and a server file that is not ours to delete.
    QDir().mkpath(folder.filePath(QStringLiteral("outbox")));
    // The file is really written to disk, so its removal can be checked at the end.
    const QString staged = folder.filePath(QStringLiteral("outbox/photo.jpg"));
    {
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    ChatMessage pending = localMessage(QStringLiteral("local_1"), 10);
    pending.status = ChatMessage::Status::failed;
    Attachment local;
    // The prefix marks a URL as a path on this device. It is what tells the staged copy from the
    // /uploads path of the second attachment.
    local.url = Attachment::localFilePrefix + staged;
    local.kind = QStringLiteral("image");
    Attachment remote;
    remote.url = QStringLiteral("/uploads/chat/x.jpg");
    remote.kind = QStringLiteral("image");
    pending.attachments = {local, remote};
    // The row has to be in the store before the drop: a message the store never held stays in the
    // window, as the next test shows.
    runTask(store->messageRows().upsert(pending));
    room.publish({serverMessage(QStringLiteral("m1"), 5), pending});

    room.dropPending(pending);
    // dropPending starts its work and returns, so the results may be read only after settle.
    runTask(room.settle());
    EXPECT_FALSE(shown(room, pending.id));
    EXPECT_TRUE(shown(room, QStringLiteral("m1")));
    const std::vector<ChatMessage> rows = stored();
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const ChatMessage& m) { return m.isLocal(); }));
    EXPECT_FALSE(QFile::exists(staged));
}

TEST_F(RoomComposerTest, APendingMessageNeverStoredOrNotOursStays)
{
    test::TestRoom& room = makeModel();
    // Published to the window but never written to the store.
    ChatMessage unsaved = localMessage(QStringLiteral("local_1"), 10);
    room.publish({unsaved});
    room.dropPending(unsaved);
    runTask(room.settle());
    EXPECT_TRUE(shown(room, unsaved.id)) << "the database answers false for a row it never held";

    // None of these starts any work.
    ChatMessage sent = unsaved;
    sent.status = ChatMessage::Status::sent;
    ChatMessage server = serverMessage(QStringLiteral("m1"), 1, QStringLiteral("u1"));
    ChatMessage otherChat = unsaved;
    otherChat.chatId = QStringLiteral("c2");
    ChatMessage otherSender = unsaved;
    otherSender.senderId = QStringLiteral("u2");
    ChatMessage absent = localMessage(QStringLiteral("local_9"), 11);
    // Each message breaks one condition: it is already sent, it came from the server, it belongs
    // to c2, its sender is u2, or it is not in the window. The count is read straight after the
    // call without settling, so the refusal must come before any task is started.
    for (const ChatMessage& m : {sent, server, otherChat, otherSender, absent}) {
        room.dropPending(m);
        EXPECT_EQ(room.inFlightCount(), 0) << m.id.toStdString();
    }
    // The message that did start work above starts none once the room is closed.
    room.close();
    room.dropPending(unsaved);
    EXPECT_EQ(room.inFlightCount(), 0);
}

TEST_F(RoomComposerTest, ARetryTakesOffOnlyARefusalSentenceOurOwnNotePutThere)
{
    test::TestRoom& room = makeModel();
    const QString words = QStringLiteral("Привет");
    // An earlier version appended its refusal to the text; the note says so.
    ChatMessage appended = localMessage(QStringLiteral("local_1"), 10);
    appended.status = ChatMessage::Status::failed;
    appended.text = words + OutboxNotes::separator + OutboxNotes::notAccepted;
    appended.localFailureNote = OutboxNotes::notAccepted;
    // The user's own words that end like a refusal, refused for another reason.
    ChatMessage ownWords = localMessage(QStringLiteral("local_2"), 11);
    ownWords.status = ChatMessage::Status::failed;
    ownWords.text = words + OutboxNotes::separator + OutboxNotes::notAccepted;
    ownWords.localFailureNote = OutboxNotes::noAccess;
    room.publish({appended, ownWords});
    room.persistWindow();
    // With true, copies that carry a failure note are sent again too; both of these have one.
    runTask(room.sending().retryPending(true));
    runTask(room.settle());
    // The first loses its tail because its note equals that tail. The second is posted whole: its
    // note is noAccess while the text ends in notAccepted, so the ending counts as the user's
    // words.
    EXPECT_EQ(postedTexts(), (QStringList{words, words + OutboxNotes::separator + OutboxNotes::notAccepted}));
}

TEST(OutboxNotesLostFile, TheNoteMustEndWithTheLostFileText)
{
    // A message without a note has lost no file.
    EXPECT_FALSE(OutboxNotes::isLostFile(std::nullopt));
    EXPECT_TRUE(OutboxNotes::isLostFile(OutboxNotes::lostFileText));
    EXPECT_TRUE(OutboxNotes::isLostFile(OutboxNotes::previousLostFileText));
    // The lost-file text may follow another refusal, since the end of the note decides.
    EXPECT_TRUE(OutboxNotes::isLostFile(OutboxNotes::notAccepted + OutboxNotes::separator + OutboxNotes::lostFileText));
    // The match is exact: one trailing space after the text is enough to miss it.
    EXPECT_FALSE(OutboxNotes::isLostFile(OutboxNotes::lostFileText + QStringLiteral(" ")));
}

} // namespace
} // namespace qelt::test
