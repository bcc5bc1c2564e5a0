/*
 * Runs the import of an older chat cache against real temporary folders and an in-memory database,
 * then reads back what was stored. The fixture lays out support/chat_cache and
 * support/chat_outbox, the tests fill them through small JSON builders, and run() imports them
 * into the store. The four counts in Result are, in order, chats, messages, pending messages and
 * lost attachment files. A marker in the defaults decides whether run() does anything, so a test
 * that wants a second import must call reopen() or find the marker still unset.
 */
#include "ChatImport/FlutterChatImport.h"

#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Settings/UserDefaults.h"

#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Result = FlutterChatImport::Result;

QByteArray chatJSON(const QString& id, const QString& title = QStringLiteral("Чат"))
{
    return QStringLiteral(R"({"id":"%1","type":"group","title":"%2"})").arg(id, title).toUtf8();
}

// One message of a cached file, reduced to what the tests vary; messageJSON fixes the sender, the
// text and the attachment kind. The constructor's defaults let a braced list stop after the
// second, which gives a sent message without attachments.
struct Msg {
    Msg(QString id, QString chatId, int second, QString status = QStringLiteral("sent"), QStringList urls = {})
        : id(std::move(id))
        , chatId(std::move(chatId))
        , second(second)
        , status(std::move(status))
        , urls(std::move(urls))
    {
    }
    QString id;
    QString chatId;
    int second; // createdAt is 2024-03-01T10:00:<second>Z
    QString status;
    QStringList urls;
};

QByteArray messageJSON(const Msg& m)
{
    QStringList attachments;
    for (const QString& url : m.urls) {
        // The backslash is doubled first. Done after the quote, it would also double the backslash
        // just put before that quote, leaving the quote bare and ending the JSON string early. NUL
        // comes later for the same reason, since its escape brings a backslash of its own.
        QString escaped = url;
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        escaped.replace(QChar(0), QStringLiteral("\\u0000"));
        attachments << QStringLiteral(R"({"kind":"image","url":"%1"})").arg(escaped);
    }
    // Values passed together in one arg() call are put in at once, so a percent sign and digit
    // inside a url are not taken for a placeholder. The second is padded to two digits, 5 giving
    // 10:00:05Z, which keeps the timestamp valid.
    return QStringLiteral(R"({"id":"%1","chatId":"%2","senderId":"me","senderName":"Я","text":"t",)"
                          R"("createdAt":"2024-03-01T10:00:%3Z","status":"%4","attachments":[%5]})")
        .arg(m.id, m.chatId)
        .arg(m.second, 2, 10, QChar(u'0'))
        .arg(m.status, attachments.join(u','))
        .toUtf8();
}

QByteArray arrayOf(const QList<QByteArray>& elements)
{
    return "[" + elements.join(",") + "]";
}

QByteArray messagesFile(const QList<Msg>& messages)
{
    QList<QByteArray> out;
    for (const Msg& m : messages)
        out << messageJSON(m);
    return arrayOf(out);
}

// State of one test: the old folders under a temporary root, a store over an in-memory database,
// and in-memory defaults for the marker. root is declared before the store and so destroyed after
// it, which keeps the folder in place for as long as a store is open on a path inside it.
class FlutterChatImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        support = root.filePath(QStringLiteral("support"));
        cache = support + QStringLiteral("/chat_cache");
        outbox = support + QStringLiteral("/chat_outbox");
        ASSERT_TRUE(QDir().mkpath(cache));
        ASSERT_TRUE(QDir().mkpath(outbox));
        reopen();
    }

    // A fresh database over the same folders, with the marker unset.
    void reopen()
    {
        // The old store goes first, so that two stores are not open on db_outbox at once. The
        // cache and outbox folders are left alone: a loop that calls this has to remove or
        // overwrite the files of its previous round.
        store.reset();
        store = runTask(ChatStore::openInMemory(root.filePath(QStringLiteral("db_outbox"))));
        ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("me"))));
        defaults.remove(FlutterChatImport::marker);
    }

    // Replaces the whole file, so a loop can reuse one name. A failed open ends only this helper:
    // the failure is recorded and the test itself runs on.
    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(data);
    }
    void writeCache(const QString& name, const QByteArray& data) { write(cache + u'/' + name, data); }

    // Makes a new importer for each call, so that no state held in the object can carry over
    // between runs. nullopt means the marker was already set; a Result comes back even when
    // writing to the database failed.
    std::optional<Result> run()
    {
        FlutterChatImport import(support, *store, defaults);
        return runTask(import.runIfNeeded());
    }

    QStringList chatIds()
    {
        QStringList out;
        for (const ChatSummary& c : runTask(store->chatRows().loadChats()))
            out << c.id;
        return out;
    }
    // Loads at most 100 messages, oldest first; the tests here store no more than five in a chat.
    std::vector<ChatMessage> messages(const QString& chatId) { return runTask(store->messageRows().loadMessages(chatId, 100)); }
    QStringList messageIds(const QString& chatId)
    {
        QStringList out;
        for (const ChatMessage& m : messages(chatId))
            out << m.id;
        return out;
    }
    std::optional<ChatMessage> message(const QString& chatId, const QString& id)
    {
        for (ChatMessage& m : messages(chatId)) {
            if (m.id == id)
                return m;
        }
        return std::nullopt;
    }
    // Hidden files count too, so a leftover copy with a dotted name would also show.
    QStringList storeOutboxFiles() const { return QDir(store->outbox().directory()).entryList(QDir::Files | QDir::Hidden); }
    bool marked() const { return defaults.boolValue(FlutterChatImport::marker); }

    // The small previous-generation folder: a chat list with one invalid element, two
    // chats' message files (the first newest first, with a pending message whose one
    // file lies only in the old outbox and whose other file is gone), a malformed
    // message file listed before them, and files whose names do not qualify.
    void buildFolder()
    {
        // The middle element has a title but no id and is dropped, which leaves 2 chats.
        writeCache(QStringLiteral("chats.json"), arrayOf({chatJSON("c1"), "{\"title\":\"без id\"}", chatJSON("c2")}));
        write(outbox + QStringLiteral("/photo.jpg"), "JPEG");
        // With n1 of msg_c2.json this makes 4 messages. Only local_1 is pending: photo.jpg is
        // found by its file name in the old outbox, missing.jpg is the one lost file, and the
        // https address names no local file and is not counted.
        writeCache(QStringLiteral("msg_c1.json"),
                   messagesFile({
                       {"local_1", "c1", 30, "sending",
                        {"file:///gone/app/chat_outbox/photo.jpg", "file:///gone/app/chat_outbox/missing.jpg",
                         "https://example.org/a.jpg"}},
                       {"m2", "c1", 20},
                       {"m1", "c1", 10},
                   }));
        writeCache(QStringLiteral("msg_c2.json"), messagesFile({{"n1", "c2", 5}}));
        writeCache(QStringLiteral("msg_bad.json"), "[{\"id\":\"x\",");
        // This name and the next two fail on the upper-case extension, the missing msg_ prefix and
        // the .txt extension. Each file holds a valid message, so one accepted by mistake would
        // raise the count of 4.
        writeCache(QStringLiteral("msg_upper.JSON"), messagesFile({{"u1", "c1", 1}}));
        writeCache(QStringLiteral("other.json"), messagesFile({{"o1", "c1", 1}}));
        writeCache(QStringLiteral("msg_c3.txt"), messagesFile({{"t1", "c1", 1}}));
    }

    QTemporaryDir root;
    QString support;
    QString cache;
    QString outbox;
    std::unique_ptr<ChatStore> store;
    UserDefaults defaults{UserDefaults::inMemory};
};

TEST_F(FlutterChatImportTest, ImportsChatsMessagesAndPendingFilesOnce)
{
    buildFolder();

    EXPECT_EQ(run(), (Result{2, 4, 1, 1}));
    EXPECT_TRUE(marked());
    EXPECT_EQ(chatIds(), (QStringList{"c1", "c2"}));
    EXPECT_EQ(messageIds("c1"), (QStringList{"m1", "m2", "local_1"})); // oldest first
    EXPECT_EQ(messageIds("c2"), (QStringList{"n1"}));

    const std::optional<ChatMessage> pending = message("c1", "local_1");
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->isPending());
    ASSERT_EQ(pending->attachments.size(), 3u);
    const QString rehomed = pending->attachments[0].url;
    ASSERT_TRUE(rehomed.startsWith(QStringLiteral("file://") + store->outbox().directory() + u'/')) << rehomed.toStdString();
    EXPECT_TRUE(rehomed.endsWith(QStringLiteral("_photo.jpg")));
    QFile copy(rehomed.mid(7));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "JPEG");
    // A file found nowhere leaves its address as it was; the attachment is not dropped from the
    // message.
    EXPECT_EQ(pending->attachments[1].url, QStringLiteral("file:///gone/app/chat_outbox/missing.jpg"));
    EXPECT_EQ(pending->attachments[2].url, QStringLiteral("https://example.org/a.jpg"));
    EXPECT_EQ(storeOutboxFiles().size(), 1);
    // The previous generation's files stay as they were.
    EXPECT_TRUE(QFileInfo::exists(outbox + QStringLiteral("/photo.jpg")));
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/msg_c1.json")));

    // A second run does nothing, even with new files in the folder.
    writeCache(QStringLiteral("msg_c4.json"), messagesFile({{"z1", "c4", 1}}));
    // nullopt tells a skipped run from one that found nothing to import, which gives a Result of
    // zeros.
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_TRUE(messageIds("c4").isEmpty());
    EXPECT_EQ(messageIds("c1").size(), 3);
    EXPECT_EQ(storeOutboxFiles().size(), 1);
}

// The folder is full, so an import that ignored the marker would show in the chats, the messages
// or the outbox.
TEST_F(FlutterChatImportTest, SetMarkerReadsAndWritesNothing)
{
    buildFolder();
    defaults.set(FlutterChatImport::marker, true);
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_TRUE(chatIds().isEmpty());
    EXPECT_TRUE(messageIds("c1").isEmpty());
    EXPECT_TRUE(storeOutboxFiles().isEmpty());
}

// Having nothing to import counts as done: with the marker set, a cache folder that appears later
// is not read.
TEST_F(FlutterChatImportTest, NoCacheFolderGivesZerosAndSetsTheMarker)
{
    ASSERT_TRUE(QDir(cache).removeRecursively());
    EXPECT_EQ(run(), Result{});
    EXPECT_TRUE(marked());
}

// The chat list and the messages are judged apart. One stored chat x is enough to keep out c1 and
// c2, but their 4 messages are still written, under chats the list does not hold.
TEST_F(FlutterChatImportTest, NeverImportsTheChatListOverExistingChats)
{
    buildFolder();
    ChatSummary existing;
    existing.id = QStringLiteral("x");
    runTask(store->chatRows().saveChats({existing}));

    const std::optional<Result> result = run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->chats, 0);
    EXPECT_EQ(result->messages, 4);
    EXPECT_EQ(chatIds(), (QStringList{"x"}));
    EXPECT_EQ(messageIds("c1").size(), 3);
    EXPECT_TRUE(marked());
}

// Each form of chats.json is tried with one good message file beside it. Whatever the list gives,
// even nothing, k1 is imported and the marker is set, so a bad list neither stops the messages nor
// is tried again.
TEST_F(FlutterChatImportTest, ChatListFileForms)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // none: no file
        QStringList ids;
    };
    const std::vector<Case> cases{
        {"missing", std::nullopt, {}},
        {"empty file", QByteArray(), {}},
        {"malformed", "[{\"id\":", {}},
        {"object", chatJSON("c1"), {}},
        {"empty array", "[]", {}},
        {"invalid elements dropped, order kept", arrayOf({chatJSON("b"), "17", "{\"id\":\"\"}", chatJSON("a")}), {"b", "a"}},
        // A second row of one id would make the whole list fail to save.
        {"repeated id kept once", arrayOf({chatJSON("a", "first"), chatJSON("b"), chatJSON("a", "second")}), {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        // reopen() keeps the cache folder; removing the list here lets a case without content
        // stand anywhere in the table.
        QFile::remove(cache + QStringLiteral("/chats.json"));
        if (c.content)
            writeCache(QStringLiteral("chats.json"), *c.content);
        writeCache(QStringLiteral("msg_k.json"), messagesFile({{"k1", "k", 1}}));

        EXPECT_EQ(run(), (Result{c.ids.size(), 1, 0, 0}));
        EXPECT_EQ(chatIds(), c.ids);
        EXPECT_EQ(messageIds("k"), QStringList{"k1"});
        EXPECT_TRUE(marked());
        for (const ChatSummary& chat : runTask(store->chatRows().loadChats())) {
            if (chat.id == u"a") {
                // Compared with second and not with first, because the case of invalid elements
                // also has a chat a, under the default title.
                EXPECT_NE(chat.title, QStringLiteral("second")); // the first of a repeated id is kept
            }
        }
    }
}

// The names msg_a to msg_f give nothing: an empty file, an object, a list without a valid message,
// cut-off JSON, null and a folder. None of them stops msg_g and msg_h, whose g2, g1, h1 and x1
// make up the 4.
TEST_F(FlutterChatImportTest, BadMessageFilesAreSkippedOneByOne)
{
    writeCache(QStringLiteral("msg_a.json"), "");
    writeCache(QStringLiteral("msg_b.json"), "{\"id\":\"m\"}");
    writeCache(QStringLiteral("msg_c.json"), "[{\"id\":\"no chat\"}, 3]");
    writeCache(QStringLiteral("msg_d.json"), "[[");
    writeCache(QStringLiteral("msg_e.json"), "null");
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/msg_f.json")));
    writeCache(QStringLiteral("msg_g.json"), messagesFile({{"g2", "g", 2}, {"g1", "g", 1}}));
    // Valid elements of a file with rejected ones still count; the file's chat is its first message's.
    writeCache(QStringLiteral("msg_h.json"),
               arrayOf({"{\"chatId\":\"h\"}", messageJSON({"h1", "h", 1}), messageJSON({"x1", "other", 2})}));

    EXPECT_EQ(run(), (Result{0, 4, 0, 0}));
    EXPECT_EQ(messageIds("g"), (QStringList{"g1", "g2"}));
    EXPECT_EQ(messageIds("h"), (QStringList{"h1", "x1"}));
    EXPECT_TRUE(messageIds("other").isEmpty());
    EXPECT_TRUE(marked());
}

// A message counts as pending when its id starts with local_, in lower case, and its status is
// sending or failed. That holds for local_failed and local_sending, hence the 2. The other three
// keep their old address although a.jpg lies in the outbox.
TEST_F(FlutterChatImportTest, OnlyUnsentLocalMessagesArePendingAndRehomed)
{
    write(outbox + QStringLiteral("/a.jpg"), "A");
    const QString url = QStringLiteral("file:///gone/a.jpg");
    writeCache(QStringLiteral("msg_p.json"), messagesFile({
                                                 {"local_sent", "p", 1, "sent", {url}},
                                                 {"server_failed", "p", 2, "failed", {url}},
                                                 {"local_failed", "p", 3, "failed", {url}},
                                                 {"local_sending", "p", 4, "sending", {}},
                                                 {"Local_upper", "p", 5, "sending", {url}},
                                             }));

    EXPECT_EQ(run(), (Result{0, 5, 2, 0}));
    for (const char* untouched : {"local_sent", "server_failed", "Local_upper"}) {
        SCOPED_TRACE(untouched);
        const std::optional<ChatMessage> m = message("p", QString::fromUtf8(untouched));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->attachments.at(0).url, url);
    }
    const std::optional<ChatMessage> failed = message("p", QStringLiteral("local_failed"));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->attachments.at(0).url.startsWith(QStringLiteral("file://") + store->outbox().directory() + u'/'));
    // One copy, because local_sending is pending too but has no attachment.
    EXPECT_EQ(storeOutboxFiles().size(), 1);
}

// Two files share the name picked.png, one at the url's own path and one in the old outbox. The
// outbox serves only as a fallback, and the different contents tell which file was copied.
TEST_F(FlutterChatImportTest, FileAtItsOwnPathIsPreferredAndCopied)
{
    const QString own = root.filePath(QStringLiteral("picked.png"));
    write(own, "OWN");
    write(outbox + QStringLiteral("/picked.png"), "OLD OUTBOX");
    writeCache(QStringLiteral("msg_p.json"), messagesFile({{"local_1", "p", 1, "failed", {"file://" + own}}}));

    EXPECT_EQ(run(), (Result{0, 1, 1, 0}));
    const std::optional<ChatMessage> m = message("p", QStringLiteral("local_1"));
    ASSERT_TRUE(m);
    QFile copy(m->attachments.at(0).url.mid(7));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "OWN");
    EXPECT_TRUE(QFileInfo::exists(own));
}

// Only a regular file is taken, at an absolute path of its own or directly in the
// previous outbox by a plain name that is no link: nothing outside that folder is
// reached through it, and nothing but a file is copied for sending.
TEST_F(FlutterChatImportTest, AttachmentPathsThatLeadOutOfTheOutboxAreLost)
{
    const QString secret = root.filePath(QStringLiteral("secret.txt"));
    write(secret, "SECRET");
    // The link, the folder and relative.jpg all exist, so their cases fail for what they are and
    // not for want of a file.
    ASSERT_TRUE(QFile::link(secret, outbox + QStringLiteral("/linked.txt")));
    ASSERT_TRUE(QDir().mkpath(outbox + QStringLiteral("/folder.jpg")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("cwd"))));
    write(root.filePath(QStringLiteral("cwd/relative.jpg")), "R");

    struct Case {
        const char* name;
        QString url;
    };
    // In the last case a system call would end the path at the NUL and open secret.txt, while the
    // whole string seems to name a .jpg. messageJSON writes the NUL as an escape, so it survives
    // the JSON and reaches the importer.
    const std::vector<Case> cases{
        {"dot-dot names the folder above the outbox", QStringLiteral("file:///gone/..")},
        {"a link in the outbox", QStringLiteral("file:///gone/linked.txt")},
        {"a folder in the outbox", QStringLiteral("file:///gone/folder.jpg")},
        {"a folder at its own path", QStringLiteral("file://") + outbox},
        {"a relative path", QStringLiteral("file://relative.jpg")},
        {"a NUL cuts the path short", QStringLiteral("file://") + secret + QChar(0) + QStringLiteral(".jpg")},
    };
    // Remembers the working directory when constructed and puts it back when destroyed, also when
    // an ASSERT leaves the test early. It has to be declared before setCurrent(), or it would
    // remember the wrong folder.
    struct RestoreCurrent {
        QString path = QDir::currentPath();
        ~RestoreCurrent() { QDir::setCurrent(path); }
    } restore;
    // From here relative.jpg would open if the import took a relative path, which is what gives
    // that case its meaning.
    ASSERT_TRUE(QDir::setCurrent(root.filePath(QStringLiteral("cwd"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        writeCache(QStringLiteral("msg_p.json"), messagesFile({{"local_1", "p", 1, "failed", {c.url}}}));

        // The message is still imported and pending; just its file counts as lost.
        EXPECT_EQ(run(), (Result{0, 1, 1, 1}));
        const std::optional<ChatMessage> stored = message("p", QStringLiteral("local_1"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->attachments.at(0).url, c.url);
        EXPECT_TRUE(storeOutboxFiles().isEmpty());
    }
}

// When the database refuses the messages, the chats and the copied photo have to go as well and
// the marker stays unset. The next run then starts from the same point and reaches the full
// counts.
TEST_F(FlutterChatImportTest, FailedWriteImportsNothingAndLeavesTheMarkerUnset)
{
    buildFolder();
    auto refuse = [](Database& db) {
        // A TEMP trigger exists only on the connection that made it, so it is created through the
        // store's own queue. It aborts the first insert into message.
        db.execute(QStringLiteral(
            "CREATE TEMP TRIGGER refuseImport BEFORE INSERT ON message BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    };
    runTask(store->queue().access(std::move(refuse)));

    const std::optional<Result> failed = run();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(marked());
    EXPECT_TRUE(chatIds().isEmpty());
    EXPECT_TRUE(storeOutboxFiles().isEmpty()); // the copy made for the outbox is dropped again

    auto allow = [](Database& db) { db.execute(QStringLiteral("DROP TRIGGER refuseImport")); };
    runTask(store->queue().access(std::move(allow)));
    EXPECT_EQ(run(), (Result{2, 4, 1, 1}));
    EXPECT_TRUE(marked());
    EXPECT_EQ(chatIds(), (QStringList{"c1", "c2"}));
    EXPECT_EQ(storeOutboxFiles().size(), 1);
}

// A chat list saved while the previous files are still being read is newer than
// theirs and is kept. A message file that is a pipe holds the import at that point.
TEST_F(FlutterChatImportTest, ChatListSavedWhileFilesAreReadIsKept)
{
    writeCache(QStringLiteral("chats.json"), arrayOf({chatJSON("old")}));
    const QString pipePath = cache + QStringLiteral("/msg_slow.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipePath).constData(), 0600), 0);
    // The thread gets a plain pointer to the store; the join below ends the thread before the
    // fixture can destroy the store.
    ChatStore* db = store.get();
    std::thread saver([db, pipePath] {
        QFile pipe(pipePath);
        if (!pipe.open(QIODevice::WriteOnly)) // returns once the import opens the pipe
            return;
        ChatSummary fresh;
        fresh.id = QStringLiteral("fresh");
        // Saved before anything goes into the pipe. The import cannot finish reading msg_slow.json
        // until the data has come and the pipe is closed at the end of the lambda, so fresh is in
        // the database before the import writes.
        db->queue().writeBlocking([&fresh](Database& d) { ChatRows::writeChats(d, {fresh}); });
        pipe.write(messagesFile({{"s1", "s", 1}}));
    });
    const std::optional<Result> result = run();
    saver.join();

    // 0 chats, although no chat was stored when the import began: whether a list exists has to be
    // decided at the write, not at the start. The messages are imported all the same.
    EXPECT_EQ(result, (Result{0, 1, 0, 0}));
    EXPECT_EQ(chatIds(), QStringList{"fresh"});
    EXPECT_EQ(messageIds("s"), QStringList{"s1"});
    EXPECT_TRUE(marked());
}

} // namespace
