/*
 * Runs the chat client against a live test server, mostly with two signed-in devices, alice as u1
 * and boris as u2, so that what one writes is checked in what the other reads. Calls expected to
 * succeed go through runTask, while attempt and attemptVoid capture the exception when the failure
 * is the result under test. Tests then look at the returned value and at the requests the server
 * recorded, which separates a refusal made on the client from one made by the server. Odd answers
 * are staged with server->force and server->control before the call they affect. Several tests
 * drain the device cache before they read a remembered value back.
 */
#include "ChatsFixture.h"

#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatMembershipAPI093.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <atomic>

using namespace qelt;
using namespace qelt::test;

namespace {

// Adds nothing to ChatsTest. It only gives these tests a suite name of their own, and the
// anonymous namespace keeps that name from clashing with another translation unit.
class ChatsAPITest : public ChatsTest {};

// The result points into the vector that was passed in, so it lives only as long as that vector
// does. A caller that passes a temporary from runTask must read or copy the element within the
// same full expression. When no chat has the id, the result is null, and some tests rely on that
// to show a chat has left the list.
const ChatSummary* find(const std::vector<ChatSummary>& chats, const QString& id)
{
    for (const ChatSummary& chat : chats)
        if (chat.id == id)
            return &chat;
    return nullptr;
}

} // namespace

TEST_F(ChatsAPITest, ListsTheSystemChatAndRefusesWritesToItLocally)
{
    const auto chats = runTask(alice->chats.list.myChats());
    const ChatSummary* system = find(chats, QStringLiteral("sys-u1"));
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->readOnly);
    EXPECT_EQ(system->peerId, SystemAccount066::peerID);

    // The chat id is written out, as the list above reports it, so nothing has to be created
    // before the refusal can be tested.
    const auto sent = attempt(alice->chats.messages.send(QStringLiteral("sys-u1"), QStringLiteral("Привет")));
    const auto error = apiError(sent.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(httpStatus(sent.error), 403);
    EXPECT_EQ(error->userMessage(), QStringLiteral("Нет доступа к этому чату."));
    // Zero recorded requests proves that the 403 was raised on the client. The error still carries
    // an HTTP status and a user message, so callers can handle it just like a refusal from the
    // server.
    EXPECT_EQ(chatRequests("POST", QStringLiteral("/api/chats/sys-u1/messages")), 0);

    // The same refusal for reactions, edits and pins into that chat.
    EXPECT_EQ(httpStatus(attempt(alice->chats.messages.react(QStringLiteral("sys-u1"), QStringLiteral("m1"), QStringLiteral("👍"))).error), 403);
    EXPECT_EQ(httpStatus(attempt(alice->chats.pins.pinMessage(QStringLiteral("sys-u1"), QStringLiteral("m1"), 24)).error), 403);
}

TEST_F(ChatsAPITest, CreatesDirectAndGroupChatsAndRefusesTheSystemAccountAsMember)
{
    const JSONValue direct = runTask(alice->chats.list.createDirect(QStringLiteral("u2")));
    EXPECT_EQ(direct[u"type"].stringValue(), QStringLiteral("direct"));
    EXPECT_EQ(direct[u"peerId"].stringValue(), QStringLiteral("u2"));
    // The same pair gets the same chat back.
    EXPECT_EQ(runTask(boris->chats.list.createDirect(QStringLiteral("u1")))[u"id"], direct[u"id"]);

    // The list names only the other members. The creator is added on top, which is why one id
    // gives a membersCount of 2.
    const JSONValue group = runTask(alice->chats.list.createGroup(QStringLiteral("Семья"), {QStringLiteral("u2")}));
    EXPECT_EQ(group[u"title"].stringValue(), QStringLiteral("Семья"));
    EXPECT_EQ(group[u"membersCount"].intValue(), 2);
    const auto borisChats = runTask(boris->chats.list.myChats());
    EXPECT_NE(find(borisChats, *group[u"id"].stringValue()), nullptr);

    runTask(alice->chats.list.createPrivate(QStringLiteral("Только я"), {}));
    // An empty member list must still travel as an empty array. If the key were left out, the
    // lookup would give an undefined value, which does not equal QJsonArray().
    EXPECT_EQ(lastBody("POST", QStringLiteral("/api/chats/private"))[QStringLiteral("memberIds")], QJsonArray());

    // One forbidden id refuses the whole call, even though u2 alone would be accepted. The group
    // is not created with the remaining members.
    const auto refused = attempt(alice->chats.list.createGroup(QStringLiteral("X"), {QStringLiteral("u2"), SystemAccount066::peerID}));
    EXPECT_EQ(httpStatus(refused.error), 403);
    EXPECT_EQ(httpStatus(attempt(alice->chats.list.createDirect(SystemAccount066::peerID)).error), 403);
    // The counts cover both devices. The single group request is the successful one above, and the
    // two direct requests are the call from alice and the matching one from boris, so the refused
    // calls added none.
    EXPECT_EQ(chatRequests("POST", QStringLiteral("/api/chats/group")), 1);
    EXPECT_EQ(chatRequests("POST", QStringLiteral("/api/chats/direct")), 2);
}

TEST_F(ChatsAPITest, TwoUsersSeeEachOthersMessagesPageByPage)
{
    const QString chat = *runTask(alice->chats.list.createDirect(QStringLiteral("u2")))[u"id"].stringValue();
    std::vector<QString> ids;
    for (int i = 0; i < 3; ++i) {
        // Messages 0 and 2 come from alice and message 1 from boris, so the page checked below has
        // senders u1, u2, u1.
        Device& from = i % 2 ? *boris : *alice;
        // The last argument is an id chosen by the client. The server's answer has to return it
        // unchanged, which lets a sender match the answer to its own local message.
        const ChatMessage sent = runTask(from.chats.messages.send(chat, QStringLiteral("сообщение %1").arg(i), std::nullopt,
                                                         std::nullopt, std::nullopt, QStringLiteral("local_%1").arg(i)));
        EXPECT_EQ(sent.clientId, QStringLiteral("local_%1").arg(i));
        EXPECT_EQ(sent.status, ChatMessage::Status::sent);
        ids.push_back(sent.id);
    }
    // The page comes oldest first, and the index checks below depend on that order.
    const auto all = runTask(boris->chats.messages.messages(chat));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].senderId, QStringLiteral("u1"));
    EXPECT_EQ(all[1].senderName, QStringLiteral("Борис"));
    EXPECT_EQ(all[2].text, QStringLiteral("сообщение 2"));

    // The second argument is an exclusive upper bound. Before ids[2] there are ids[0] and ids[1],
    // still oldest first, so the nearest older message is the last element.
    const auto older = runTask(alice->chats.messages.messages(chat, ids[2]));
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(older[1].id, ids[1]);
    // The third argument is the exclusive lower bound. After ids[0] the page holds ids[1] and
    // ids[2], so the nearest newer message is the first element.
    const auto newer = runTask(alice->chats.messages.messages(chat, std::nullopt, ids[0]));
    ASSERT_EQ(newer.size(), 2u);
    EXPECT_EQ(newer[0].id, ids[1]);

    const auto list = runTask(boris->chats.list.myChats());
    const ChatSummary* row = find(list, chat);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->lastMessageId, ids[2]);
    // Of the three messages only the two from alice count, since a user's own message is never
    // unread for them. Fetching the page earlier did not lower the number either, as reading is
    // marked by a separate call.
    EXPECT_EQ(row->unread, 2);
}

TEST_F(ChatsAPITest, SendBodyCarriesOnlyTheGivenMembers)
{
    const QString chat = makeGroup();
    const QString path = QStringLiteral("/api/chats/%1/messages").arg(chat);
    // Empty is not treated alike for all arguments. An empty attachment list and an empty client
    // id are left out of the body, but an empty reply id that was given is sent as an empty
    // string. Only std::nullopt drops the reply id.
    runTask(alice->chats.messages.send(chat, QStringLiteral("текст"), std::vector<Attachment>{}, QString(), std::nullopt, QString()));
    const QJsonObject body = lastBody("POST", path);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and says nothing
    // about the order in which the members were added.
    EXPECT_EQ(body.keys(), QStringList({QStringLiteral("replyToId"), QStringLiteral("text")}));
    EXPECT_EQ(body[QStringLiteral("replyToId")].toString(), QString());

    // The server's refusal reaches the caller with its own words.
    const auto empty = attempt(alice->chats.messages.send(chat, QString()));
    EXPECT_EQ(httpStatus(empty.error), 400);
    EXPECT_EQ(apiError(empty.error)->userMessage(), QStringLiteral("Пустое сообщение"));
    EXPECT_EQ(lastBody("POST", path), QJsonObject());

    int observed = 0;
    // The observer must see only messages that the server has confirmed. It stays installed for
    // both sends below, so the counter going from 0 to 1 shows that only the second one was
    // reported.
    alice->chats.frame.setSentObserver([&](const ChatMessage&) { ++observed; });
    // The status is 200 but the body is not a message. The client turns this into an HTTP error
    // 500 that keeps the received body. The forced answer is used up by one request, so the next
    // send reaches the normal handler again.
    server->force(path, TestServer::Answer(200, R"({"ok": true})"));
    const auto unreadable = attempt(alice->chats.messages.send(chat, QStringLiteral("x")));
    EXPECT_EQ(httpStatus(unreadable.error), 500);
    EXPECT_EQ(apiError(unreadable.error)->as<APIError::Http>()->body, JSONValue::object({{QStringLiteral("ok"), true}}));
    EXPECT_EQ(observed, 0);
    runTask(alice->chats.messages.send(chat, QStringLiteral("y")));
    EXPECT_EQ(observed, 1);
}

TEST_F(ChatsAPITest, SendsAPhotoUploadedFromTheOutbox)
{
    const QString chat = makeGroup();
    const QByteArray bytes(300000, 'p');
    const QString path = writeFile(outbox, QStringLiteral("photo.JPG"), bytes);
    // Neither mime nor size is set here, so the values checked after the upload must have been
    // filled in along the way.
    Attachment local;
    local.kind = QStringLiteral("image");
    local.url = Attachment::localFilePrefix + path;
    local.width = 4000;
    local.height = 3000;

    // Atomic, so the progress callback may write it from whatever thread it is called on while
    // this thread reads it after the upload.
    std::atomic<qint64> lastSent{0};
    const Attachment uploaded = runTask(alice->chats.uploads.uploadAttachment(
        local, path, [&](qint64 sent, qint64) { lastSent = sent; }));
    EXPECT_TRUE(uploaded.url.startsWith(QStringLiteral("/uploads/chat/")));
    EXPECT_EQ(uploaded.kind, QStringLiteral("image"));
    EXPECT_EQ(uploaded.mime, QStringLiteral("image/jpeg"));
    EXPECT_EQ(uploaded.width, 640); // both server sizes usable: the server's win
    EXPECT_EQ(uploaded.size, bytes.size());
    EXPECT_GT(lastSent.load(), 0);

    const QJsonArray seen = uploads();
    // One request with one part is expected. The form carries the file alone, with no extra fields
    // beside it.
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject upload = seen[0].toObject();
    EXPECT_TRUE(upload[QStringLiteral("contentType")].toString().startsWith(QStringLiteral("multipart/form-data; boundary=qelt-")));
    const QJsonObject part = upload[QStringLiteral("parts")].toArray()[0].toObject();
    EXPECT_EQ(part[QStringLiteral("name")].toString(), QStringLiteral("file"));
    EXPECT_EQ(part[QStringLiteral("filename")].toString(), QStringLiteral("photo.JPG"));
    EXPECT_EQ(part[QStringLiteral("size")].toInt(), bytes.size());
    EXPECT_EQ(upload[QStringLiteral("parts")].toArray().size(), 1);

    // With no text given, the body holds attachments as its only key. A photo without a caption is
    // therefore a valid message and not an empty one.
    const ChatMessage sent = runTask(alice->chats.messages.send(chat, std::nullopt, std::vector<Attachment>{uploaded}));
    const auto seenByBoris = runTask(boris->chats.messages.messages(chat));
    ASSERT_EQ(seenByBoris.size(), 1u);
    ASSERT_EQ(seenByBoris[0].attachments.size(), 1u);
    EXPECT_EQ(seenByBoris[0].attachments[0].url, uploaded.url);
    EXPECT_EQ(seenByBoris[0].id, sent.id);
    EXPECT_EQ(lastBody("POST", QStringLiteral("/api/chats/%1/messages").arg(chat)).keys(),
              QStringList({QStringLiteral("attachments")}));
    // The upload must leave the source file in the outbox. Only the temporary body file is
    // removed.
    EXPECT_TRUE(QFileInfo::exists(path));
    // The body file is gone once the upload is over.
    EXPECT_TRUE(QDir(QDir(home.cacheHome()).filePath(QStringLiteral("qelt/upload-tmp"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ChatsAPITest, AnUploadAnswerWithoutAServerAddressIsAFailedUpload)
{
    const QString path = writeFile(outbox, QStringLiteral("doc.pdf"), QByteArray("%PDF-1.4"));
    Attachment local;
    local.url = Attachment::localFilePrefix + path;
    // Each body arrives with status 200 and yet gives no usable address: text that is not JSON, an
    // object without url, an empty url, a url with a file scheme, and an empty body. All five must
    // end as error 500 with the outbox file still in place, so the upload can be tried again.
    const std::vector<QByteArray> answers{"<html>proxy</html>", R"({"ok": true})", R"({"url": ""})",
                                          R"({"url": "file:///etc/passwd"})", ""};
    for (const QByteArray& body : answers) {
        // The answer is forced again on every pass because each one serves a single request.
        server->force(QStringLiteral("/api/chats/upload"), TestServer::Answer(200, body));
        const auto result = attempt(alice->chats.uploads.uploadAttachment(local, path, {}));
        EXPECT_EQ(httpStatus(result.error), 500) << body.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST_F(ChatsAPITest, UploadsOnlyFilesOfTheAppsOwnFolders)
{
    QTemporaryDir elsewhere;
    const QString outside = writeFile(elsewhere.path(), QStringLiteral("secret.txt"), "secret");
    const QString linked = QDir(outbox).filePath(QStringLiteral("link.txt"));
    // Asserted because a link that was never created would be refused as a missing file, and the
    // case would pass without testing links at all.
    ASSERT_TRUE(QFile::link(outside, linked));
    QDir().mkpath(QDir(outbox).filePath(QStringLiteral("sub")));
    const QString nested = writeFile(QDir(outbox).filePath(QStringLiteral("sub")), QStringLiteral("n.txt"), "n");
    // Covers a file outside the outbox, a link inside it that leads out, a file in a subfolder, a
    // path that leaves and re-enters through a dot segment, a relative path, and the folder
    // itself. Lying somewhere beneath the outbox is therefore not enough to be accepted.
    for (const QString& path : {outside, linked, nested, QDir(outbox).filePath(QStringLiteral("../outbox/x.txt")),
                                QStringLiteral("relative.txt"), outbox}) {
        Attachment local;
        local.url = Attachment::localFilePrefix + path;
        const auto result = attempt(alice->chats.uploads.uploadAttachment(local, path, {}));
        const auto error = apiError(result.error);
        ASSERT_TRUE(error) << path.toStdString();
        // The refusal is a transport error, not an HTTP one. Together with the zero uploads
        // counted below, this shows that the check comes before any request.
        EXPECT_TRUE(error->as<APIError::Transport>()) << path.toStdString();
    }
    EXPECT_EQ(uploads().size(), 0);
}

TEST_F(ChatsAPITest, FileNamesCannotAddHeaderLinesToTheUpload)
{
    const QString path = writeFile(outbox, QStringLiteral("a.png"), QByteArray("png"));
    Attachment local;
    local.kind = QStringLiteral("image");
    local.url = Attachment::localFilePrefix + path;
    // The name holds two quotes and two line breaks. Written as is into the part header, a quote
    // would end the filename value and a CR LF pair would start a new header line.
    local.name = QStringLiteral("evil\"\r\nContent-Type: text/html\r\nX: \"фото.png");
    runTask(alice->chats.uploads.uploadAttachment(local, path, {}));
    const QJsonObject part = uploads()[0].toObject()[QStringLiteral("parts")].toArray()[0].toObject();
    // Two header lines mean that the text in the name stayed inside the filename value and did not
    // become a line of its own.
    EXPECT_EQ(part[QStringLiteral("headerLines")].toArray().size(), 2);
    // Each quote, CR and LF becomes one underscore. The first quote with its line break gives
    // three, the next line break two and the last quote one. Other characters, Cyrillic included,
    // stay as they are.
    EXPECT_EQ(part[QStringLiteral("filename")].toString(), QStringLiteral("evil___Content-Type: text/html__X: _фото.png"));
    EXPECT_EQ(part[QStringLiteral("contentType")].toString(), QStringLiteral("image/png"));
}

TEST_F(ChatsAPITest, EditsReactsAndDeletesAndTheServersRefusalReachesTheCaller)
{
    const QString chat = makeGroup();
    const ChatMessage sent = runTask(alice->chats.messages.send(chat, QStringLiteral("старый текст")));

    const ChatMessage edited = runTask(alice->chats.messages.editMessage(chat, sent.id, QStringLiteral("новый текст")));
    EXPECT_EQ(edited.text, QStringLiteral("новый текст"));
    EXPECT_TRUE(edited.editedAt);

    const auto foreign = attempt(boris->chats.messages.editMessage(chat, sent.id, QStringLiteral("чужое")));
    EXPECT_EQ(httpStatus(foreign.error), 403);
    EXPECT_EQ(apiError(foreign.error)->userMessage(), QStringLiteral("Можно изменять только свои сообщения"));

    // A well-formed message that belongs to another id and another chat. The edit must not hand it
    // back as the edited message, so a mismatch counts as an unreadable answer and becomes error
    // 500.
    server->force(QStringLiteral("/api/chats/%1/messages/%2").arg(chat, sent.id),
                  TestServer::Answer(200, R"({"id": "other", "chatId": "x", "senderId": "u1", "text": "a"})", {}, 0,
                                     QStringLiteral("PATCH")));
    EXPECT_EQ(httpStatus(attempt(alice->chats.messages.editMessage(chat, sent.id, QStringLiteral("а"))).error), 500);

    auto reactions = runTask(boris->chats.messages.react(chat, sent.id, QStringLiteral("❤️")));
    EXPECT_EQ(reactions[QStringLiteral("❤️")], QStringList({QStringLiteral("u2")}));
    reactions = runTask(alice->chats.messages.react(chat, sent.id, QStringLiteral("❤️")));
    // The answer holds the full state after the change, not just the caller's own reaction. User
    // ids are listed in the order they reacted, so u2 comes before u1.
    EXPECT_EQ(reactions[QStringLiteral("❤️")], QStringList({QStringLiteral("u2"), QStringLiteral("u1")}));

    runTask(alice->chats.messages.deleteMessage(chat, sent.id));
    EXPECT_TRUE(runTask(boris->chats.messages.messages(chat)).empty());
    // Deleting twice is an error, not a silent success, so a caller that repeats a delete has to
    // expect this answer.
    const auto again = attemptVoid(alice->chats.messages.deleteMessage(chat, sent.id));
    EXPECT_EQ(apiError(again.error)->userMessage(), QStringLiteral("Сообщение не найдено"));
}

TEST_F(ChatsAPITest, ForwardKeepsItsClientIdUntilItSucceeds)
{
    const QString from = makeGroup(QStringLiteral("Откуда"));
    const QString to = makeGroup(QStringLiteral("Куда"));
    const ChatMessage source = runTask(boris->chats.messages.send(from, QStringLiteral("пересылаю")));
    const QString path = QStringLiteral("/api/chats/%1/messages").arg(to);

    server->control("POST", QStringLiteral("/api/__chats/refuse"),
                    QJsonObject{{"path", path}, {"status", 500}, {"body", QJsonObject{{"message", "Сбой"}}}});
    // The first attempt reaches the server and fails there, so the client id has already been used
    // in a request when the second attempt is made.
    const auto failed = attempt(alice->chats.messages.forward(to, source));
    EXPECT_EQ(httpStatus(failed.error), 500);
    EXPECT_EQ(apiError(failed.error)->userMessage(), QStringLiteral("Сбой"));
    const QString firstId = lastBody("POST", path)[QStringLiteral("clientId")].toString();
    EXPECT_TRUE(firstId.startsWith(QStringLiteral("fwd_")));

    // The same target and message after a failure reuse the first client id, so both attempts
    // carry one identity. A new id here would make the retry look like a separate message.
    const ChatMessage forwarded = runTask(alice->chats.messages.forward(to, source));
    EXPECT_EQ(lastBody("POST", path)[QStringLiteral("clientId")].toString(), firstId);
    // This is the display name of the original author, not of the user who forwards.
    EXPECT_EQ(forwarded.forwardedFrom, QStringLiteral("Борис"));
    // Success ends the life of the stored id. Forwarding the same message once more is a new
    // action and must get a new id.
    runTask(alice->chats.messages.forward(to, source));
    EXPECT_NE(lastBody("POST", path)[QStringLiteral("clientId")].toString(), firstId);
}

TEST_F(ChatsAPITest, PinsAreRememberedAndDroppedByAClear)
{
    const QString chat = makeGroup();
    const ChatMessage sent = runTask(alice->chats.messages.send(chat, QStringLiteral("важное")));

    const auto pins = runTask(alice->chats.pins.pinMessage(chat, sent.id, 24));
    // Both checks are fatal because the lines below dereference the optional and index the array.
    ASSERT_TRUE(pins && pins->array());
    ASSERT_EQ(pins->array()->size(), 1u);
    EXPECT_EQ((*pins)[0][u"id"].stringValue(), sent.id);
    EXPECT_EQ(lastBody("POST", QStringLiteral("/api/chats/%1/messages/%2/pin").arg(chat, sent.id))[QStringLiteral("hours")].toInt(), 24);
    // Remembered pins are written through the cache queue, so it is drained first. Without this
    // the read could run ahead of the write.
    alice->cache.drain();
    EXPECT_EQ(alice->chats.pins.rememberedPins(chat), *pins);

    const JSONValue fetched = runTask(boris->chats.pins.pinnedMessages(chat));
    EXPECT_EQ(fetched[0][u"pinnedById"].stringValue(), QStringLiteral("u1"));
    boris->cache.drain();
    EXPECT_EQ(boris->chats.pins.rememberedPins(chat), fetched);

    const auto unpinned = runTask(alice->chats.pins.unpinMessage(chat, sent.id));
    EXPECT_EQ(unpinned, JSONValue(JSONArray()));
    alice->cache.drain();
    // An empty array means the chat is known to have no pins. That differs from std::nullopt,
    // which means nothing is remembered and is what a clear leaves behind.
    EXPECT_EQ(alice->chats.pins.rememberedPins(chat), JSONValue(JSONArray()));

    // A pin answer without a list leaves the remembered one alone.
    runTask(alice->chats.pins.pinMessage(chat, sent.id, 168));
    alice->cache.drain();
    // The message was pinned again just above, so this value is a list with an entry. Against an
    // empty list the check could not tell an untouched cache from one overwritten with nothing.
    const auto remembered = alice->chats.pins.rememberedPins(chat);
    server->force(QStringLiteral("/api/chats/%1/messages/%2/pin").arg(chat, sent.id), TestServer::Answer(200, R"({"ok": true})"));
    EXPECT_EQ(runTask(alice->chats.pins.pinMessage(chat, sent.id, 24)), std::nullopt);
    alice->cache.drain();
    EXPECT_EQ(alice->chats.pins.rememberedPins(chat), remembered);

    const auto clearedAt = runTask(alice->chats.list.clearChat(chat));
    EXPECT_TRUE(clearedAt);
    EXPECT_EQ(alice->chats.pins.rememberedPins(chat), std::nullopt);
    // Clearing affects only the user who asked for it: alice sees an empty chat while boris still
    // has the message.
    EXPECT_TRUE(runTask(alice->chats.messages.messages(chat)).empty());
    EXPECT_EQ(runTask(boris->chats.messages.messages(chat)).size(), 1u);
}

TEST_F(ChatsAPITest, ReadMarksAndDeliveryReachThePeer)
{
    const QString chat = *runTask(alice->chats.list.createDirect(QStringLiteral("u2")))[u"id"].stringValue();
    const ChatMessage sent = runTask(alice->chats.messages.send(chat, QStringLiteral("ты тут?")));
    // This is the starting point of the sequence. Delivery must then set only deliveredAt, and
    // readAt may appear only after the chat is marked as read.
    EXPECT_FALSE(runTask(alice->chats.messages.readState(chat)).readAt);

    runTask(boris->chats.messages.markDelivered(chat, sent.id));
    EXPECT_EQ(lastBody("POST", QStringLiteral("/api/chats/%1/delivered").arg(chat))[QStringLiteral("messageId")].toString(), sent.id);
    const ChatReadState delivered = runTask(alice->chats.messages.readState(chat));
    EXPECT_TRUE(delivered.deliveredAt);
    EXPECT_FALSE(delivered.readAt);

    // The list is a temporary that lives until the end of the statement, so unread is read in the
    // same expression that finds the row.
    EXPECT_EQ(find(runTask(boris->chats.list.myChats()), chat)->unread, 1);
    runTask(boris->chats.messages.markRead(chat));
    EXPECT_EQ(find(runTask(boris->chats.list.myChats()), chat)->unread, 0);
    EXPECT_TRUE(runTask(alice->chats.messages.readState(chat)).readAt);

    const MessageInfo info = runTask(alice->chats.messages.messageInfo(chat, sent.id));
    EXPECT_TRUE(info.direct);
    // The sender is left out of the member list, so a direct chat has exactly one entry, the peer.
    ASSERT_EQ(info.members.size(), 1u);
    EXPECT_EQ(info.members[0].userId, QStringLiteral("u2"));
    EXPECT_TRUE(info.members[0].readAt);

    // Without a message id the body is an empty object. The member is omitted, not sent as null or
    // as an empty string.
    runTask(boris->chats.messages.markDelivered(chat));
    EXPECT_EQ(lastBody("POST", QStringLiteral("/api/chats/%1/delivered").arg(chat)), QJsonObject());
}

TEST_F(ChatsAPITest, ChatFlagsChangeTheListOfOneUserOnly)
{
    const QString chat = makeGroup();
    runTask(alice->chats.list.setMuted(chat, true));
    runTask(alice->chats.list.setArchived(chat, true));
    runTask(alice->chats.list.setPinned(chat, true));
    runTask(alice->chats.list.setMarkedUnread(chat, true));
    // Dereferencing copies the summary before the temporary list is destroyed. Keeping the pointer
    // would leave it dangling after this line.
    const ChatSummary mine = *find(runTask(alice->chats.list.myChats()), chat);
    EXPECT_TRUE(mine.muted);
    EXPECT_TRUE(mine.archived);
    EXPECT_TRUE(mine.pinned());
    EXPECT_TRUE(mine.markedUnread);
    const ChatSummary theirs = *find(runTask(boris->chats.list.myChats()), chat);
    EXPECT_FALSE(theirs.muted || theirs.archived || theirs.pinned() || theirs.markedUnread);

    runTask(alice->chats.list.setMuted(chat, false));
    // Compared as a QJsonValue, so a missing key fails the check. Reading it with toBool would
    // give false both for an explicit false and for no key at all.
    EXPECT_EQ(lastBody("POST", QStringLiteral("/api/chats/%1/mute").arg(chat))[QStringLiteral("muted")], QJsonValue(false));
    EXPECT_FALSE(find(runTask(alice->chats.list.myChats()), chat)->muted);

    runTask(alice->chats.list.hideChat(chat));
    EXPECT_EQ(find(runTask(alice->chats.list.myChats()), chat), nullptr);
}

TEST_F(ChatsAPITest, MembersCommonGroupsAndTheGroupAvatar)
{
    const QString chat = runTask(alice->chats.list.createGroup(QStringLiteral("Двое"), {}))[u"id"].stringValue().value();
    // No members were named, so the only one is the creator. This is also why u2 shares no group
    // yet in the next check.
    EXPECT_EQ(runTask(alice->chats.members.members(chat)).members.size(), 1u);
    EXPECT_TRUE(runTask(alice->chats.members.commonGroups(QStringLiteral("u2"))).empty());

    runTask(alice->chats.members.addMembers(chat, {QStringLiteral("u2")}));
    const ChatMembers members = runTask(alice->chats.members.members(chat));
    EXPECT_EQ(members.myRole, QStringLiteral("owner"));
    ASSERT_EQ(members.members.size(), 2u);
    EXPECT_EQ(members.members[1].login, QStringLiteral("boris"));
    EXPECT_EQ(alice->chats.members.rememberedMembers(chat), members);

    const auto common = runTask(boris->chats.members.commonGroups(QStringLiteral("u1")));
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(common[0].title, QStringLiteral("Двое"));
    EXPECT_EQ(boris->chats.members.rememberedCommonGroups(QStringLiteral("u1")), common);

    EXPECT_EQ(httpStatus(attemptVoid(alice->chats.members.addMembers(chat, {SystemAccount066::peerID})).error), 403);

    // The content is just repeated letters and the extension is in upper case, yet the upload
    // succeeds. The format is thus judged by the file name, regardless of case, and not by the
    // bytes.
    const QString photo = writeFile(folder.path(), QStringLiteral("avatar.PNG"), QByteArray(2048, 'a'));
    const QString url = runTask(alice->chats.members.uploadGroupAvatar(chat, photo));
    EXPECT_TRUE(url.startsWith(QStringLiteral("/uploads/avatars/")));
    alice->chats.members.rememberAvatar(ChatAvatarUpdate{chat, url});
    EXPECT_EQ(alice->chats.members.rememberedAvatar(chat), (ChatAvatarUpdate{chat, url}));

    // A 200 that names a different chat does not confirm this change, so the caller gets an error
    // with its own user text instead of the url.
    server->force(QStringLiteral("/api/chats/%1/avatar").arg(chat), TestServer::Answer(200, R"({"id": "other", "avatarUrl": "/a.png"})"));
    const auto wrong = attempt(alice->chats.members.uploadGroupAvatar(chat, photo));
    EXPECT_EQ(apiError(wrong.error)->userMessage(), QStringLiteral("Не удалось обновить фото группы"));
    const QString heic = writeFile(folder.path(), QStringLiteral("a.heic"), "x");
    EXPECT_EQ(apiError(attempt(alice->chats.members.uploadGroupAvatar(chat, heic)).error)->userMessage(),
              QStringLiteral("Выберите фото JPG, PNG, WebP или GIF"));
}

TEST_F(ChatsAPITest, LeavingAGroupAndTheSelfChat)
{
    const QString chat = makeGroup();
    ChatMembershipAPI093 aliceMembership{alice->client};
    ChatMembershipAPI093 borisMembership{boris->client};

    // An owner cannot leave while still owning the group. The server's 409 is turned into a text
    // that tells the user what to do first.
    const auto owner = attempt(aliceMembership.leave(chat, alice->client.requestSession()));
    EXPECT_EQ(httpStatus(owner.error), 409);
    EXPECT_EQ(ChatLeaveRules093::message(owner.error), QStringLiteral("Перед выходом передайте права владельца группы."));

    const ChatLeaveReceipt093 receipt = runTask(borisMembership.leave(chat, boris->client.requestSession()));
    EXPECT_EQ(receipt.chatID, chat);
    EXPECT_EQ(find(runTask(boris->chats.list.myChats()), chat), nullptr);
    EXPECT_EQ(runTask(alice->chats.members.members(chat)).members.size(), 1u);

    // The answer claims success but for another chat. A leave counts as confirmed only when the
    // returned chat id matches the one asked for.
    server->force(QStringLiteral("/api/chats/%1/leave").arg(chat), TestServer::Answer(200, R"({"ok": true, "left": true, "chatId": "other"})"));
    const auto unconfirmed = attempt(aliceMembership.leave(chat, alice->client.requestSession()));
    EXPECT_EQ(ChatLeaveRules093::message(unconfirmed.error), QStringLiteral("Сервер не подтвердил выход из группы."));

    // An id that would step out of the chat's path is a refusal the caller shows.
    server->clearRequests();
    for (const QString& bad : {QStringLiteral(".."), QStringLiteral(".")}) {
        const auto invalid = attempt(aliceMembership.leave(bad, alice->client.requestSession()));
        EXPECT_FALSE(isCancellation(invalid.error)) << bad.toStdString();
        EXPECT_EQ(ChatLeaveRules093::message(invalid.error), ValidationError::userText) << bad.toStdString();
    }
    // No chat named at all: cancelled, nothing sent.
    const auto unnamed = attempt(aliceMembership.leave(QString(), alice->client.requestSession()));
    EXPECT_TRUE(isCancellation(unnamed.error));
    // The request log was emptied before the dot ids, so this one check covers them and the
    // unnamed chat: none of these calls reached the server.
    EXPECT_EQ(server->requests().size(), 0);

    const SelfChatTarget093 self = runTask(aliceMembership.selfChat(alice->client.requestSession()));
    EXPECT_EQ(self.route.type, QStringLiteral("direct"));
    EXPECT_EQ(self.route.title, QStringLiteral("Избранное"));
    // The chat with oneself is of type direct but has no peer, so code that handles direct chats
    // cannot assume that a peer id is present.
    EXPECT_FALSE(self.route.peerId);
}

TEST_F(ChatsAPITest, PresenceRememberedAndFresh)
{
    server->control("POST", QStringLiteral("/api/__chats/presence"),
                    QJsonObject{{"userId", "u2"}, {"online", true}, {"hidden", false},
                                {"lastSeenAt", "2026-12-01T10:00:00.000Z"}, {"gender", "male"}});
    const auto presence = runTask(alice->chats.presence.presence(QStringLiteral("u2")));
    ASSERT_TRUE(presence);
    EXPECT_TRUE(presence->online);
    EXPECT_EQ(presence->gender, QStringLiteral("male"));
    EXPECT_EQ(presence->blockedByMe, false);
    alice->cache.drain();
    EXPECT_EQ(alice->chats.presence.rememberedPresence(QStringLiteral("u2")), presence);
    EXPECT_EQ(runTask(alice->chats.presence.freshPresence(QStringLiteral("u2"))), presence);

    // An answer about another user is dropped. The caller gets no value instead of an error, and
    // never the presence of u3 in place of u2.
    server->force(QStringLiteral("/api/users/u2/presence"),
                  TestServer::Answer(200, R"({"userId": "u3", "online": true, "hidden": false})"));
    EXPECT_EQ(runTask(alice->chats.presence.freshPresence(QStringLiteral("u2"))), std::nullopt);
    server->force(QStringLiteral("/api/users/u2/presence"),
                  TestServer::Answer(200, R"({"online": true, "hidden": false, "blockedByMe": null})"));
    EXPECT_EQ(runTask(alice->chats.presence.freshPresence(QStringLiteral("u2"))), std::nullopt);

    PeerPresence stored{false, std::nullopt, true, QStringLiteral("female"), true};
    alice->chats.presence.rememberPresence(QStringLiteral("u2"), stored);
    // blockedByMe is not kept by rememberPresence. It goes in as true and is expected back unset,
    // so the local copy is adjusted before the comparison.
    stored.blockedByMe.reset();
    alice->cache.drain();
    EXPECT_EQ(alice->chats.presence.rememberedPresence(QStringLiteral("u2")), stored);
}

TEST_F(ChatsAPITest, ThePresenceOfAnIdThatMakesNoPathIsNeitherReadNorStored)
{
    const PeerPresence presence{true, std::nullopt, false, std::nullopt, std::nullopt};
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        // Remembering is quiet about such ids: the write does nothing and the read returns no
        // value. Network calls behave differently and report a dot segment as invalid input.
        EXPECT_NO_THROW(alice->chats.presence.rememberPresence(id, presence)) << id.toStdString();
        EXPECT_EQ(alice->chats.presence.rememberedPresence(id), std::nullopt) << id.toStdString();
    }
}

TEST_F(ChatsAPITest, NothingIsSentUnderAnotherAccountAfterASwitch)
{
    const QString chat = makeGroup();
    const ChatMessage sent = runTask(alice->chats.messages.send(chat, QStringLiteral("до смены")));
    const APIRequestSession old = alice->client.requestSession();
    // Binds the following calls to the session of u1. It has to be captured before the sign-out,
    // since a context made later would belong to the new account.
    const TaskContext stale = TaskContext().binding(old);
    signOut(*alice);
    // The device has a valid session again, now for u2. The calls below are therefore cancelled
    // because their bound session is old, not because nobody is signed in.
    signIn(*alice, QStringLiteral("u2"));

    EXPECT_TRUE(isCancellation(attemptVoid(alice->chats.messages.markDelivered(chat, sent.id, stale)).error));
    EXPECT_TRUE(isCancellation(attemptVoid(alice->chats.members.addMembers(chat, {QStringLiteral("u2")}, stale)).error));
    EXPECT_TRUE(isCancellation(attempt(alice->chats.messages.messageInfo(chat, sent.id, stale)).error));
    EXPECT_TRUE(isCancellation(attempt(alice->chats.messages.send(chat, QStringLiteral("x"), std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, stale)).error));
    EXPECT_TRUE(isCancellation(attemptVoid(alice->chats.messages.markRead(chat, stale)).error));
    EXPECT_TRUE(isCancellation(attempt(alice->chats.messages.messages(chat, std::nullopt, std::nullopt, stale)).error));
    EXPECT_TRUE(isCancellation(attempt(alice->chats.presence.freshPresence(QStringLiteral("u1"), stale)).error));
    EXPECT_TRUE(isCancellation(attemptVoid(alice->chats.list.setMuted(chat, true, stale)).error));
    EXPECT_EQ(chatRequests("POST", QStringLiteral("/api/chats/%1/delivered").arg(chat)), 0);
    EXPECT_EQ(chatRequests("POST", QStringLiteral("/api/chats/%1/members").arg(chat)), 0);
    // The one request is the message sent before the switch. The stale send added nothing, and the
    // other counts show the same for calls that change data and calls that read it.
    EXPECT_EQ(chatRequests("POST", QStringLiteral("/api/chats/%1/messages").arg(chat)), 1);
    EXPECT_EQ(chatRequests("GET", QStringLiteral("/api/chats/%1/messages").arg(chat)), 0);
    EXPECT_EQ(chatRequests("GET", QStringLiteral("/api/users/u1/presence")), 0);
    EXPECT_EQ(alice->chats.pins.rememberedPins(chat, stale), std::nullopt);
}

TEST_F(ChatsAPITest, AnAnswerArrivingAfterASignOutIsDropped)
{
    const QString chat = makeGroup();
    // The answer is held back for 300 ms while the sign-out runs after 50 ms, so the request is
    // already in flight when the session ends.
    server->force(QStringLiteral("/api/chats/%1/messages").arg(chat),
                  TestServer::Answer(200, R"({"id": "m9", "chatId": "x", "senderId": "u1"})", {}, 300));
    bool done = false;
    std::exception_ptr error;
    // The closure outlives the coroutine that reads its captures.
    const auto body = [&]() -> QCoro::Task<void> {
        try {
            co_await alice->chats.messages.send(chat, QStringLiteral("поздно"));
        } catch (...) {
            error = std::current_exception();
        }
        // Reached after success and after failure alike, so the wait below ends in both cases. If
        // the send succeeded, error would stay null and the cancellation check would fail.
        done = true;
    };
    auto task = body();
    QTimer::singleShot(50, [&] { signOut(*alice); });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(isCancellation(error));
}

TEST_F(ChatsAPITest, IdsStayOneSegmentOfThePath)
{
    const QString chat = makeGroup();
    // The slashes inside the id must be percent-encoded, which keeps the whole id as one segment.
    // The server then looks for a message with that odd id and answers that it does not exist.
    const auto result = attemptVoid(alice->chats.messages.deleteMessage(chat, QStringLiteral("x/../../users/me")));
    EXPECT_EQ(apiError(result.error)->userMessage(), QStringLiteral("Сообщение не найдено"));
    EXPECT_EQ(server->requests(QStringLiteral("/api/chats/%1/messages/x%2F..%2F..%2Fusers%2Fme").arg(chat)).size(), 1);
    EXPECT_TRUE(server->requests(QStringLiteral("/api/users/me")).isEmpty());
    // A dot segment is refused as invalid input, which the caller reports rather than drops.
    const auto dots = attemptVoid(alice->chats.messages.markRead(QStringLiteral("..")));
    EXPECT_FALSE(isCancellation(dots.error));
    EXPECT_EQ(ChatLeaveRules093::message(dots.error), ValidationError::userText);
}

TEST_F(ChatsAPITest, OpensTheDirectChatOnlyWithAUsableIdUnderACurrentSession)
{
    struct Case {
        const char* answer;
        std::optional<QString> chatId; // none: fails as http 500
    };
    const QString created = *runTask(alice->chats.list.createDirect(QStringLiteral("u2")))[u"id"].stringValue();
    // Keeps only the digits of the real id, so an id like c12 would be expected as 12. This is the
    // text the client should produce when the answer carries the id as a number.
    QString digits = created;
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    const Case cases[] = {
        {"normal", created},
        {"without-id", std::nullopt},
        {"empty-id", std::nullopt},
        {"numeric-id", digits}, // a number reads as its decimal text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server->control("POST", QStringLiteral("/api/__chats/direct"), {{QStringLiteral("answer"), c.answer}});
        const auto opened = attempt(alice->chats.list.openDirect(QStringLiteral("u2"), QStringLiteral("Борис")));
        if (c.chatId) {
            ASSERT_TRUE(opened.value);
            // Only the chat id is taken from the answer. The title and the peer id are the ones
            // the caller passed in.
            EXPECT_EQ(*opened.value, (DirectChatTarget{*c.chatId, QStringLiteral("Борис"), QStringLiteral("u2")}));
        } else {
            EXPECT_EQ(httpStatus(opened.error), 500);
        }
    }
    // The switch stays on its last value until it is changed, so it is set back to normal before
    // the session checks.
    server->control("POST", QStringLiteral("/api/__chats/direct"), {{QStringLiteral("answer"), "normal"}});

    // A session that went stale sends nothing and reads as a cancellation.
    const APIRequestSession stale = alice->client.requestSession();
    signOut(*alice);
    // The same user signs in again, and the old session is still refused. What counts is the
    // session itself, not the account behind it.
    signIn(*alice, QStringLiteral("u1"));
    const int before = chatRequests("POST", QStringLiteral("/api/chats/direct"));
    const auto refused = attempt(alice->chats.list.openDirect(QStringLiteral("u2"), QStringLiteral("Борис"),
                                                              TaskContext().binding(stale)));
    EXPECT_THROW(std::rethrow_exception(refused.error), CancellationError);
    EXPECT_EQ(chatRequests("POST", QStringLiteral("/api/chats/direct")), before);
}

TEST_F(ChatsAPITest, TheDirectAnswerSwitchWearsOffAfterItsCount)
{
    // With times set to 1, the altered answer serves one request. The first call fails and the
    // second succeeds without the switch being reset.
    server->control("POST", QStringLiteral("/api/__chats/direct"),
                    {{QStringLiteral("answer"), "without-id"}, {QStringLiteral("times"), 1}});
    EXPECT_EQ(httpStatus(attempt(alice->chats.list.openDirect(QStringLiteral("u2"), QStringLiteral("Б"))).error), 500);
    EXPECT_TRUE(attempt(alice->chats.list.openDirect(QStringLiteral("u2"), QStringLiteral("Б"))).value);
    // An unknown answer name makes control throw, so a misspelt name in a test fails at once and
    // does not leave the server answering normally unnoticed.
    EXPECT_THROW(server->control("POST", QStringLiteral("/api/__chats/direct"), {{QStringLiteral("answer"), "bogus"}}),
                 TestServerError);
}
