#include "ChatsFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"

#include "ChatsApi/OutboxNotes.h"

#include <QtCore/QFileInfo>

#include <future>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace {

std::string describe(const Outcome<PendingResult>& outcome)
{
    if (outcome.value)
        return outcome.value->isFileGone() ? "fileGone" : "sent";
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "?";
}

// MARK: - Notes

TEST(OutboxNotesTest, RefusalsComeOnlyFromClientErrorsThatRetryingCannotMend)
{
    const struct {
        std::exception_ptr error;
        std::optional<QString> note;
    } cases[] = {
        {std::make_exception_ptr(APIError::http(413, JSONValue())), OutboxNotes::fileTooLarge},
        {std::make_exception_ptr(APIError::http(403, JSONValue())), OutboxNotes::noAccess},
        {std::make_exception_ptr(APIError::http(404, JSONValue())), OutboxNotes::notAccepted},
        {std::make_exception_ptr(APIError::http(400, JSONValue())), OutboxNotes::notAccepted},
        {std::make_exception_ptr(APIError::http(401, JSONValue())), std::nullopt},
        {std::make_exception_ptr(APIError::http(408, JSONValue())), std::nullopt},
        {std::make_exception_ptr(APIError::http(429, JSONValue())), std::nullopt},
        {std::make_exception_ptr(APIError::http(500, JSONValue())), std::nullopt},
        {std::make_exception_ptr(APIError::transport(-1001, QStringLiteral("timed out"))), std::nullopt},
        {std::make_exception_ptr(CancellationError()), std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutboxNotes::serverRefused(c.error), c.note);
}

TEST(OutboxNotesTest, NotesAreAddedOnceAfterABlankLine)
{
    const QString hello = QStringLiteral("Привет");
    EXPECT_TRUE(OutboxNotes::isRefused(hello + OutboxNotes::separator + OutboxNotes::notAccepted));
    EXPECT_FALSE(OutboxNotes::isRefused(OutboxNotes::lostFileText));
    EXPECT_FALSE(OutboxNotes::isRefused(std::nullopt));

    EXPECT_EQ(OutboxNotes::lostFile(std::nullopt), OutboxNotes::lostFileText);
    EXPECT_EQ(OutboxNotes::lostFile(QString()), OutboxNotes::lostFileText);
    EXPECT_EQ(OutboxNotes::lostFile(hello), hello + QStringLiteral("\n\n") + OutboxNotes::lostFileText);
    EXPECT_EQ(OutboxNotes::lostFile(hello + OutboxNotes::separator + OutboxNotes::lostFileText), std::nullopt);
    // Notes stored by earlier versions keep counting as carrying the lost-file text.
    EXPECT_EQ(OutboxNotes::lostFile(OutboxNotes::previousLostFileText), std::nullopt);
    EXPECT_TRUE(OutboxNotes::endsWithLostFile(OutboxNotes::previousLostFileText));
    // A desktop has no phone that deleted the file.
    EXPECT_FALSE(OutboxNotes::lostFileText.contains(QStringLiteral("телефон")));
    EXPECT_TRUE(OutboxNotes::lostFileText.contains(QStringLiteral("компьютер")));

    EXPECT_EQ(OutboxNotes::withNote(std::nullopt, hello), hello);
    EXPECT_EQ(OutboxNotes::withNote(QStringLiteral("a\n\n") + hello, hello), QStringLiteral("a\n\n") + hello);
    EXPECT_EQ(OutboxNotes::withNote(QStringLiteral("a"), hello), QStringLiteral("a\n\n") + hello);

    EXPECT_EQ(OutboxNotes::withoutRefusal(hello + OutboxNotes::separator + OutboxNotes::noAccess), hello);
    EXPECT_EQ(OutboxNotes::withoutRefusal(hello + OutboxNotes::noAccess), hello);
    EXPECT_EQ(OutboxNotes::withoutRefusal(OutboxNotes::fileTooLarge), std::nullopt);
    EXPECT_EQ(OutboxNotes::withoutRefusal(hello), hello);
    EXPECT_EQ(OutboxNotes::withoutRefusal(std::nullopt), std::nullopt);
}

TEST(OutboxNotesTest, ARefusalComesOffWholeCharactersOnly)
{
    const QString words = QStringLiteral("Привет");
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"the sentence alone", OutboxNotes::noAccess, std::nullopt},
        {"after a blank line", words + QStringLiteral("\n\n") + OutboxNotes::notAccepted, words},
        {"after one line feed", words + QStringLiteral("\n") + OutboxNotes::fileTooLarge, words + QStringLiteral("\n")},
        {"in the middle", OutboxNotes::noAccess + QStringLiteral(" ") + words, OutboxNotes::noAccess + QStringLiteral(" ") + words},
        {"empty", QString(), QString()},
        // "\r\n" is one character: the line feeds before the sentence are no blank line.
        {"after a carriage return", words + QStringLiteral("\r\n\n") + OutboxNotes::noAccess,
         words + QStringLiteral("\r\n\n")},
        // A prefix sign joins the letter after it: the text does not end with the sentence.
        {"joined to the sign before it", words + QChar(0x0600) + OutboxNotes::noAccess,
         words + QChar(0x0600) + OutboxNotes::noAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutboxNotes::withoutRefusal(c.text), c.expected);
    }
}

TEST(OutboxNotesTest, ANoteCarriesARefusalOnlyAsWholeCharacters)
{
    const QString words = QStringLiteral("Привет");
    struct Case {
        const char* name;
        std::optional<QString> note;
        bool refused;
    };
    const std::vector<Case> cases{
        {"after an emoji", words + QStringLiteral("\U0001F600") + OutboxNotes::notAccepted, true},
        {"after a carriage return and line feed", words + QStringLiteral("\r\n") + OutboxNotes::fileTooLarge, true},
        // A prefix sign joins the letter after it: the last character is not the sentence's.
        {"joined to the sign before it", words + QChar(0x0600) + OutboxNotes::noAccess, false},
        {"a mark on its last full stop", OutboxNotes::noAccess + QChar(0x0301), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutboxNotes::isRefused(c.note), c.refused);
    }
}

TEST(OutboxNotesTest, TheUsersOwnWordsAreNeverCutOff)
{
    ChatMessage message;
    const QString greeting = QStringLiteral("Привет");
    // The user's text that merely ends like a refusal is posted whole.
    message.text = greeting + OutboxNotes::separator + OutboxNotes::notAccepted;
    EXPECT_EQ(OutboxNotes::postedText(message), message.text);
    message.text = OutboxNotes::noAccess;
    EXPECT_EQ(OutboxNotes::postedText(message), message.text);
    message.localFailureNote = OutboxNotes::lostFileText;
    EXPECT_EQ(OutboxNotes::postedText(message), message.text);
    // A refusal we appended, as the failure note shows, is not.
    message.text = greeting + OutboxNotes::separator + OutboxNotes::notAccepted;
    message.localFailureNote = OutboxNotes::notAccepted;
    EXPECT_EQ(OutboxNotes::postedText(message), greeting);
    message.text = OutboxNotes::notAccepted;
    EXPECT_EQ(OutboxNotes::postedText(message), std::nullopt);
}

// MARK: - Pending send

class ChatPendingTest : public ChatsTest {
protected:
    ChatPendingTest()
    {
        chat = makeGroup();
        store = openStore(QStringLiteral("u1"));
    }

    ChatMessage queued(const QString& id, std::optional<QString> text, std::vector<Attachment> attachments = {})
    {
        ChatMessage m;
        m.id = id;
        m.chatId = chat;
        m.senderId = QStringLiteral("u1");
        m.text = std::move(text);
        m.createdAt = Date::now();
        m.status = ChatMessage::Status::failed;
        m.attachments = std::move(attachments);
        runTask(store->messageRows().upsert(m));
        return m;
    }

    Attachment localFile(const QString& name, const QByteArray& bytes = "jpeg")
    {
        Attachment a;
        a.kind = QStringLiteral("image");
        a.url = Attachment::localFilePrefix + writeFile(outbox, name, bytes);
        return a;
    }

    QString messagesPath() const { return QStringLiteral("/api/chats/%1/messages").arg(chat); }
    int posts() { return chatRequests(QStringLiteral("POST"), messagesPath()); }
    std::vector<ChatMessage> onServer() { return runTask(boris->chats.messages.messages(chat)); }
    void loseNextPostAnswer(bool drop = false)
    {
        QJsonObject body{{QStringLiteral("path"), messagesPath()}, {QStringLiteral("method"), QStringLiteral("POST")}};
        if (drop)
            body.insert(QStringLiteral("drop"), true);
        server->control("POST", QStringLiteral("/api/__pending/lose-answer"), body);
    }

    QCoro::Task<PendingResult> send(const ChatMessage& m, QStringList* removed = nullptr)
    {
        ChatPendingAPI::RemoveLocalFile remover;
        if (removed)
            remover = [removed](const QString& path) { removed->append(path); };
        return alice->chats.pending.sendPending(m, store.get(), std::move(remover));
    }

    QString chat;
    std::unique_ptr<ChatStore> store;
};

TEST_F(ChatPendingTest, UploadsPostsOnceAndReplacesThePendingRow)
{
    const Attachment photo = localFile(QStringLiteral("a.jpg"));
    Attachment remote;
    remote.kind = QStringLiteral("file");
    remote.url = QStringLiteral("/uploads/chat/old.pdf");
    const ChatMessage m = queued(QStringLiteral("local_1"), QStringLiteral("Фото"), {remote, photo, remote});
    std::vector<std::optional<double>> progress;
    QObject::connect(&alice->progress, &UploadProgress::changed, [&](const UploadProgress::Change& c) {
        if (c.key == m.id)
            progress.push_back(c.fraction);
    });
    std::vector<QString> offered;
    alice->chats.frame.setSentMediaHandler([&](const QString& path, const Attachment&) { offered.push_back(path); });

    QStringList removed;
    const PendingResult result = runTask(send(m, &removed));
    const ChatMessage* sent = result.sentMessage();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->isLocal());
    EXPECT_EQ(sent->clientId, m.id);
    EXPECT_EQ(lastBody(QStringLiteral("POST"), messagesPath())[QStringLiteral("clientId")].toString(), m.id);
    EXPECT_EQ(uploads().size(), 1);
    ASSERT_EQ(sent->attachments.size(), 3u);
    EXPECT_EQ(sent->attachments[0].url, remote.url);
    EXPECT_TRUE(sent->attachments[1].url.startsWith(QStringLiteral("/uploads/chat/")));
    EXPECT_EQ(sent->attachments[2].url, remote.url);

    // The database holds the server's copy instead of the pending row.
    EXPECT_TRUE(runTask(store->pendingRows().pendingMessages(chat)).empty());
    EXPECT_EQ(runTask(store->pendingRows().accepted(m))->id, sent->id);
    // The local file went: out of the outbox, and through the caller's remover.
    const QString path = *photo.localPath();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(removed, QStringList{path});
    EXPECT_EQ(offered, std::vector<QString>{path});
    // The one local file of three moves the progress from a third to two thirds.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_NEAR(*progress.front(), 1.0 / 3.0, 1e-9);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LE(*progress[i], 2.0 / 3.0 + 1e-9);
    EXPECT_EQ(progress.back(), std::nullopt);

    // Sending it again finds the recorded copy: nothing is uploaded or posted.
    const PendingResult again = runTask(send(m));
    ASSERT_TRUE(again.sentMessage());
    EXPECT_EQ(again.sentMessage()->id, sent->id);
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(uploads().size(), 1);
    EXPECT_EQ(onServer().size(), 1u);
}

TEST_F(ChatPendingTest, CallersOfTheSameMessageShareOneSendAndTheCleanupWaitsForIt)
{
    // A slow upload keeps the send in flight while the others come.
    server->force(QStringLiteral("/api/chats/upload"),
                  TestServer::Answer(200, R"({"url": "/uploads/chat/slow.jpg", "name": "a.jpg", "size": 4})", {}, 300));
    const Attachment photo = localFile(QStringLiteral("a.jpg"));
    const ChatMessage m = queued(QStringLiteral("local_2"), QStringLiteral("Раз"), {photo});

    bool firstDone = false;
    bool doneWhenCleanupEnded = false;
    auto first = send(m);
    auto awaitFirst = [&]() -> QCoro::Task<void> {
        co_await std::move(first);
        firstDone = true;
    };
    auto firstWatched = awaitFirst();
    auto second = send(m);
    auto cleanup = [&]() -> QCoro::Task<void> {
        co_await alice->chats.messages.cleanAcceptedFiles(m, store.get());
        doneWhenCleanupEnded = firstDone;
    };
    runTask(cleanup());
    EXPECT_TRUE(doneWhenCleanupEnded); // the cleanup decided only after the send had ended
    const PendingResult shared = runTask(std::move(second));
    runTask(std::move(firstWatched));
    ASSERT_TRUE(shared.sentMessage());
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(server->requests(QStringLiteral("/api/chats/upload")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(*photo.localPath()));

    // A new sign-in of the same user is another send.
    signOut(*alice);
    signIn(*alice, QStringLiteral("u1"));
    const PendingResult later = runTask(send(m));
    ASSERT_TRUE(later.sentMessage());
    EXPECT_EQ(later.sentMessage()->id, shared.sentMessage()->id);
}

TEST_F(ChatPendingTest, AnUnclearPostIsSettledByItsClientId)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "connection dropped" : "gateway time-out");
        const ChatMessage m = queued(drop ? QStringLiteral("local_drop") : QStringLiteral("local_504"), QStringLiteral("Дошло?"));
        const int before = posts();
        loseNextPostAnswer(drop);
        const PendingResult result = runTask(send(m));
        ASSERT_TRUE(result.sentMessage());
        EXPECT_EQ(result.sentMessage()->clientId, m.id);
        // The transport may post again on a dropped connection; the client id keeps it one message.
        EXPECT_GE(posts(), before + 1);
        EXPECT_EQ(runTask(store->pendingRows().accepted(m))->id, result.sentMessage()->id);
    }
    EXPECT_EQ(onServer().size(), 2u);
    EXPECT_TRUE(runTask(store->pendingRows().pendingMessages(chat)).empty());
}

TEST_F(ChatPendingTest, QueuedMessagesArriveOnceAndInOrderThroughLostAnswers)
{
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        const ChatMessage m = queued(QStringLiteral("local_q%1").arg(i), QStringLiteral("№%1").arg(i));
        ids << m.id;
        if (i % 3 == 1)
            loseNextPostAnswer(i % 2 == 0);
        // A send that fails is sent again, as the outbox does on its next drain.
        std::optional<PendingResult> result;
        for (int attempt = 0; attempt < 3 && !result; ++attempt) {
            try {
                result = runTask(send(m));
            } catch (const APIError&) {
            }
        }
        ASSERT_TRUE(result && result->sentMessage()) << i;
    }
    QStringList arrived;
    for (const ChatMessage& m : onServer())
        arrived << m.clientId.value_or(QString());
    EXPECT_EQ(arrived, ids);
    EXPECT_TRUE(runTask(store->pendingRows().pendingMessages(chat)).empty());
}

TEST_F(ChatPendingTest, AFailedPostIsRetriedWithoutASecondUploadAndTheServerKeepsOneCopy)
{
    const ChatMessage m = queued(QStringLiteral("local_3"), QStringLiteral("Снова"), {localFile(QStringLiteral("b.jpg"))});
    server->control("POST", QStringLiteral("/api/__chats/refuse"),
                    {{QStringLiteral("path"), messagesPath()}, {QStringLiteral("method"), QStringLiteral("POST")},
                     {QStringLiteral("status"), 500}});
    const auto failed = attempt(send(m));
    EXPECT_EQ(httpStatus(failed.error), 500);
    ASSERT_TRUE(runTask(store->pendingRows().uploadedAttachments(m)));
    EXPECT_EQ(runTask(store->pendingRows().pendingMessages(chat)).size(), 1u);

    const PendingResult result = runTask(send(m));
    ASSERT_TRUE(result.sentMessage());
    EXPECT_EQ(uploads().size(), 1);

    // The server answers a repeated client id with the message it already has.
    const ChatMessage repeated =
        runTask(alice->chats.messages.send(chat, QStringLiteral("Снова"), std::nullopt, std::nullopt, std::nullopt, m.id));
    EXPECT_EQ(repeated.id, result.sentMessage()->id);
    EXPECT_EQ(onServer().size(), 1u);
}

// A pass with nothing to upload is still a pass: its list is on record, so that a
// retry after a failed post asks the database instead of walking the files again.
TEST_F(ChatPendingTest, AMessageWithoutLocalFilesRecordsItsListAndUploadsNothing)
{
    Attachment remote;
    remote.kind = QStringLiteral("image");
    remote.url = QStringLiteral("https://example.org/p.jpg");
    for (const auto& attachments : {std::vector<Attachment>{}, std::vector<Attachment>{remote}}) {
        const ChatMessage m = queued(QStringLiteral("local_nf%1").arg(attachments.size()), QStringLiteral("Текст"), attachments);
        server->control("POST", QStringLiteral("/api/__chats/refuse"),
                        {{QStringLiteral("path"), messagesPath()}, {QStringLiteral("method"), QStringLiteral("POST")},
                         {QStringLiteral("status"), 500}});
        const auto failed = attempt(send(m));
        EXPECT_EQ(httpStatus(failed.error), 500);
        const std::optional<std::vector<Attachment>> recorded = runTask(store->pendingRows().uploadedAttachments(m));
        ASSERT_TRUE(recorded) << attachments.size();
        EXPECT_EQ(recorded->size(), attachments.size());
        EXPECT_EQ(alice->progress.fraction(m.id), std::nullopt);
    }
    EXPECT_EQ(uploads().size(), 0);
}

// Each finished upload is recorded at once: a retry after the second of three
// uploads failed posts the first file's address without uploading that file again.
TEST_F(ChatPendingTest, ARetryAfterAFailedUploadUploadsOnlyTheFilesStillMissing)
{
    const ChatMessage m = queued(QStringLiteral("local_3p"), QStringLiteral("Три"),
                                 {localFile(QStringLiteral("p1.jpg"), "a"), localFile(QStringLiteral("p2.jpg"), "bb"),
                                  localFile(QStringLiteral("p3.jpg"), "ccc")});
    const auto failUploads = [this](int every) {
        server->control("POST", QStringLiteral("/api/__roommedia/uploads"), QJsonObject{{"failEvery", every}});
    };
    const auto uploadedSizes = [this] {
        QList<int> sizes;
        for (const QJsonValue& upload : uploads())
            for (const QJsonValue& part : upload[QStringLiteral("parts")].toArray())
                if (!part[QStringLiteral("filename")].isNull())
                    sizes << part[QStringLiteral("size")].toInt();
        return sizes;
    };
    failUploads(2);
    const auto failed = attempt(send(m));
    EXPECT_EQ(httpStatus(failed.error), 500);
    EXPECT_EQ(posts(), 0);
    const std::optional<std::vector<Attachment>> recorded = runTask(store->pendingRows().uploadedAttachments(m));
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->size(), 1u);
    EXPECT_FALSE(recorded->front().isLocal());
    EXPECT_EQ(alice->progress.fraction(m.id), std::nullopt);

    failUploads(0);
    const PendingResult result = runTask(send(m));
    ASSERT_TRUE(result.sentMessage());
    EXPECT_EQ(uploadedSizes(), (QList<int>{1, 2, 3}));
    const QJsonArray posted = lastBody(QStringLiteral("POST"), messagesPath())[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(posted.size(), 3);
    EXPECT_EQ(posted[0][QStringLiteral("url")].toString(), recorded->front().url);
    ASSERT_EQ(result.sentMessage()->attachments.size(), 3u);
    for (const Attachment& a : result.sentMessage()->attachments)
        EXPECT_FALSE(a.isLocal());
    EXPECT_EQ(onServer().size(), 1u);
}

// A send outlives every caller; when the chats API running it goes away meanwhile (its
// owner torn down), the send ends at its next step and touches nothing of it again.
TEST_F(ChatPendingTest, ASendWhoseChatsAPIGoesAwayMidwayEndsThereAndPostsNothing)
{
    auto api = std::make_unique<ChatsAPI>(alice->client, alice->progress);
    api->frame.setUploadFolders({outbox});
    server->force(QStringLiteral("/api/chats/upload"),
                  TestServer::Answer(200, R"({"url": "/uploads/chat/slow.jpg"})", {}, 300));
    const Attachment photo = localFile(QStringLiteral("away.jpg"));
    const ChatMessage m = queued(QStringLiteral("local_away"), QStringLiteral("Ушёл"), {photo});
    QStringList removed;
    auto sending = api->pending.sendPending(m, store.get(), [&removed](const QString& path) { removed << path; });
    ASSERT_TRUE(waitUntil([&] { return !server->requests(QStringLiteral("/api/chats/upload")).isEmpty(); }));
    api.reset();
    const auto outcome = attempt(std::move(sending));
    EXPECT_TRUE(isCancellation(outcome.error)) << describe(outcome);
    // Whatever was still on its way has come back by now.
    waitUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(runTask(store->pendingRows().pendingMessages(chat)).size(), 1u);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(*photo.localPath()));
}

TEST_F(ChatPendingTest, ACopyRecordedMeanwhileSettlesAFailedPost)
{
    // The post fails without the server keeping it, but the database learns of a
    // copy meanwhile (as from the realtime socket).
    const ChatMessage m = queued(QStringLiteral("local_r"), QStringLiteral("Где ты?"));
    server->force(messagesPath(), TestServer::Answer(500, R"({"message": "x"})", {}, 300, QStringLiteral("POST")));
    auto sending = send(m);
    ASSERT_TRUE(waitUntil([&] { return !server->requests(messagesPath()).isEmpty(); }));
    ChatMessage copy = m;
    copy.id = QStringLiteral("m-socket");
    copy.clientId = m.id;
    copy.status = ChatMessage::Status::sent;
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(copy, m.id)));
    const PendingResult result = runTask(std::move(sending));
    ASSERT_TRUE(result.sentMessage());
    EXPECT_EQ(result.sentMessage()->id, QStringLiteral("m-socket"));
    EXPECT_TRUE(runTask(store->pendingRows().pendingMessages(chat)).empty());
}

TEST_F(ChatPendingTest, AnUploadRecordTheDatabaseCannotWriteStopsThePost)
{
    const ChatMessage m = queued(QStringLiteral("local_u"), QStringLiteral("x"), {localFile(QStringLiteral("u.jpg"))});
    runTask(store->queue().access([](Database& db) { db.execute(QStringLiteral("DROP TABLE uploads")); }));
    const auto result = attempt(send(m));
    EXPECT_TRUE(result.error);
    EXPECT_FALSE(apiError(result.error));
    EXPECT_FALSE(isCancellation(result.error));
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(alice->progress.fraction(m.id), std::nullopt);
}

TEST_F(ChatPendingTest, AMissingFileEndsTheSendBeforeAnythingIsPosted)
{
    const Attachment first = localFile(QStringLiteral("c1.jpg"));
    const Attachment second = localFile(QStringLiteral("c2.jpg"));
    QDir().mkpath(QDir(outbox).filePath(QStringLiteral("dir.jpg")));
    Attachment folder;
    folder.url = Attachment::localFilePrefix + QDir(outbox).filePath(QStringLiteral("dir.jpg"));
    QFile::remove(*second.localPath());
    // A file we may not upload from (outside the outbox, or a link into it) can never
    // be sent either: the message waits for the user instead of failing on every drain.
    QTemporaryDir elsewhere;
    Attachment outside;
    outside.url = Attachment::localFilePrefix + writeFile(elsewhere.path(), QStringLiteral("o.jpg"), "o");
    Attachment linked;
    linked.url = Attachment::localFilePrefix + QDir(outbox).filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(*outside.localPath(), *linked.localPath()));
    for (const auto& attachments : {std::vector<Attachment>{first, second}, std::vector<Attachment>{folder},
                                    std::vector<Attachment>{outside}, std::vector<Attachment>{linked}}) {
        const ChatMessage m = queued(QStringLiteral("local_gone_") + attachments.back().url.section(u'/', -1), std::nullopt, attachments);
        const PendingResult result = runTask(send(m));
        EXPECT_TRUE(result.isFileGone());
        // Only what was uploaded before the missing file is on record.
        const std::optional<std::vector<Attachment>> recorded = runTask(store->pendingRows().uploadedAttachments(m));
        EXPECT_EQ(recorded ? recorded->size() : 0u, attachments.size() - 1);
        EXPECT_EQ(alice->progress.fraction(m.id), std::nullopt);
    }
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(uploads().size(), 1); // the first file, uploaded before the second was missed
    EXPECT_TRUE(QFileInfo::exists(*first.localPath()));
}

TEST_F(ChatPendingTest, TextIsPostedAsTheUserWroteIt)
{
    const QString greeting = QStringLiteral("Привет");
    const QString endsLikeARefusal = greeting + OutboxNotes::separator + OutboxNotes::notAccepted;
    const ChatMessage own = queued(QStringLiteral("local_t1"), endsLikeARefusal);
    runTask(send(own));
    EXPECT_EQ(lastBody(QStringLiteral("POST"), messagesPath())[QStringLiteral("text")].toString(), endsLikeARefusal);

    ChatMessage noted = queued(QStringLiteral("local_t2"), endsLikeARefusal);
    noted.localFailureNote = OutboxNotes::notAccepted;
    runTask(store->messageRows().upsert(noted));
    runTask(send(noted));
    EXPECT_EQ(lastBody(QStringLiteral("POST"), messagesPath())[QStringLiteral("text")].toString(), greeting);
}

TEST_F(ChatPendingTest, AnotherSignInOrDatabaseGenerationEndsTheSend)
{
    // Not the signed-in user's message.
    ChatMessage foreign = queued(QStringLiteral("local_f"), QStringLiteral("чужое"));
    foreign.senderId = QStringLiteral("u2");
    EXPECT_TRUE(isCancellation(attempt(send(foreign)).error));

    // Forgetting the uploads during the upload cancels the send for every caller.
    server->force(QStringLiteral("/api/chats/upload"),
                  TestServer::Answer(200, R"({"url": "/uploads/chat/late.jpg"})", {}, 300));
    const ChatMessage m = queued(QStringLiteral("local_4"), QStringLiteral("x"), {localFile(QStringLiteral("d.jpg"))});
    auto a = send(m);
    ASSERT_TRUE(waitUntil([&] { return alice->progress.fraction(m.id).has_value(); })); // the upload is out
    auto b = send(m);
    runTask(store->sessionGeneration()); // the database has answered b's write check: b has joined
    alice->chats.frame.forgetUploads();
    const auto endA = attempt(std::move(a));
    const auto endB = attempt(std::move(b));
    EXPECT_TRUE(isCancellation(endA.error)) << describe(endA);
    EXPECT_TRUE(isCancellation(endB.error)) << describe(endB);
    EXPECT_EQ(alice->progress.fraction(m.id), std::nullopt);

    // A wipe of the local data while the post is out: the send's answer is not stored.
    server->clearRequests();
    server->force(messagesPath(), TestServer::Answer(200, {}, {}, 300, QStringLiteral("POST")));
    const ChatMessage n = queued(QStringLiteral("local_5"), QStringLiteral("y"));
    auto c = send(n);
    ASSERT_TRUE(waitUntil([&] { return !server->requests(messagesPath()).isEmpty(); }));
    ASSERT_TRUE(runTask(store->clear()));
    EXPECT_TRUE(isCancellation(attempt(std::move(c)).error));
    EXPECT_FALSE(runTask(store->pendingRows().accepted(n)));
}

TEST_F(ChatPendingTest, WithoutADatabaseTheFailureIsReportedAsItIs)
{
    ChatMessage m;
    m.id = QStringLiteral("local_6");
    m.chatId = chat;
    m.senderId = QStringLiteral("u1");
    m.text = QStringLiteral("без базы");
    m.status = ChatMessage::Status::failed;
    loseNextPostAnswer();
    const auto result = attempt(alice->chats.pending.sendPending(m, nullptr));
    EXPECT_EQ(httpStatus(result.error), 504);
    const PendingResult retried = runTask(alice->chats.pending.sendPending(m, nullptr));
    ASSERT_TRUE(retried.sentMessage());
    EXPECT_EQ(onServer().size(), 1u); // the server knew the client id
}

TEST_F(ChatPendingTest, ARefusedChatIsRefusedBeforeAnythingLeaves)
{
    ChatSummary readOnly;
    readOnly.id = chat;
    readOnly.readOnly = true;
    runTask(store->chatRows().saveChats({readOnly}));
    const ChatMessage m = queued(QStringLiteral("local_7"), QStringLiteral("нельзя"), {localFile(QStringLiteral("e.jpg"))});
    const auto result = attempt(send(m));
    EXPECT_EQ(httpStatus(result.error), 403);
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(uploads().size(), 0);
}

// A media thread admits a sent file while the database is busy. Its commit lease is
// taken inside the database access, as every guarded write takes it: were it
// taken before, the thread would hold it while it waits for the database, and a
// sign-out (which waits for every lease) would wait for the database too.
TEST_F(ChatPendingTest, AdmittingSentMediaNeverHoldsUpASignOutWhileTheDatabaseIsBusy)
{
    const ChatMessage m = queued(QStringLiteral("local_8"), QStringLiteral("z"));
    ChatMessage copy = m;
    copy.id = QStringLiteral("m-8");
    copy.clientId = m.id;
    copy.status = ChatMessage::Status::sent;
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(copy, m.id)));
    const SentMediaAdmission084 admission = alice->chats.uploads.makeAdmission(
        m, alice->client.requestSession(), runTask(store->sessionGeneration()), store.get());

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto holding = store->queue().access([released](Database&) { released.wait(); });
    std::atomic<bool> published{true};
    std::thread media([&] { published = admission.publishPrepared([] {}); });
    // Lets the media thread get as far as it goes; nothing below depends on how far.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool signedOut = false;
    try {
        runTask(alice->tokens.clearAsync(), std::chrono::seconds(5));
        signedOut = true;
    } catch (...) {
    }
    release.set_value();
    media.join();
    runTask(std::move(holding));
    EXPECT_TRUE(signedOut) << "the sign-out waited for the database";
    EXPECT_FALSE(published.load()); // admitted only while the sign-in lasts
}

} // namespace
