/*
 * Checks the files of the share folder: the job record, the store that keeps each job in its own
 * folder, and the chat list snapshot. The record tests work in memory on encoding, decoding,
 * client ids and what is still to be sent. The store tests follow a job from staging through
 * create() to load, removal and purge, looking at inodes, permission bits and modification times
 * on a real temporary disk. The snapshot test writes, reads, damages and removes its file in one
 * folder.
 */
#include "Share/ShareJobStore.h"
#include "Share/ShareSnapshot.h"

#include "Harness/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace qelt;

namespace {

// 2001-01-01 plus the seconds: the record's own time form.
Date at(double secondsSince2001)
{
    // 978'307'200 is 2001-01-01 UTC in Unix seconds, so at(10.25) is 978'307'210'250'000
    // microseconds since 1970.
    return Date::fromMicroseconds(978'307'200'000'000 + qint64(secondsSince2001 * 1'000'000));
}

// Creates the parent folders and replaces what the file held. A failed ASSERT ends only this
// helper, not the test that called it.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sets access and modification time alike, on a link itself rather than its target. Fractions of a
// second are cut off, so callers should pass whole seconds.
void setModified(const QString& path, Date when)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.microsecondsSinceEpoch / 1'000'000;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Gives 0 when there is nothing at the path. A link is not followed.
ino_t inode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Only the nine permission bits, without the file type. A missing path gives 0, which matches none
// of the expected modes.
int mode(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

ShareJob::File file(const QString& name, ShareKind kind = ShareKind::image)
{
    ShareJob::File f;
    f.file = name;
    f.kind = kind;
    return f;
}

// The root is only a path at first; the store has to create the folder itself. The store is built
// from root and root from dir, so the three must stay in this order.
class ShareJobStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("Share"));
    ShareJobStore store{root};
};

} // namespace

TEST(ShareJob, RecordIsWrittenWithSortedKeysAndReferenceDateTimes)
{
    ShareJob job;
    job.id = QStringLiteral("j1");
    // A quarter second is exact in binary, so the record shows 10.25 with no rounding digits.
    job.createdAt = at(10.25);
    job.userId = QStringLiteral("u1");
    job.chatIds = {QStringLiteral("c1")};
    ShareJob::File f = file(QStringLiteral("prep_A.webp"));
    f.durationMs = 5;
    f.mime = QStringLiteral("image/webp");
    f.size = 12;
    job.messages = {ShareJob::Message{{f}, QStringLiteral("hi")}};
    job.clientIds = {{QStringLiteral("c1"), {QStringLiteral("local_1_2")}}};
    // The comparison is byte for byte: keys are sorted at every level, an empty list or map is
    // still written, and an unset lease, pause or file name leaves its key out.
    EXPECT_EQ(job.encoded(),
              QByteArray(R"({"chatIds":["c1"],"clientIds":{"c1":["local_1_2"]},"createdAt":10.25,"id":"j1","messages":[)"
                         R"({"files":[{"durationMs":5,"file":"prep_A.webp","kind":"image","mime":"image/webp","size":12}],)"
                         R"("text":"hi"}],"sent":[],"uploads":{},"userId":"u1"})"));
    EXPECT_EQ(ShareJob::decode(job.encoded()), job);

    // The second round trip fills the optional parts that the first left unset.
    job.leaseUntil = at(20);
    job.paused = true;
    Attachment up;
    up.kind = QStringLiteral("image");
    up.url = QStringLiteral("/uploads/a.webp");
    job.uploads[QStringLiteral("prep_A.webp")] = up;
    job.sent = {QStringLiteral("local_1_2")};
    EXPECT_EQ(ShareJob::decode(job.encoded()), job);
}

TEST(ShareJob, RecordsMissingAKeyOrWithAWrongTypeDoNotRead)
{
    // The smallest record that reads, with every optional key left out. Each case below spoils one
    // thing in it.
    const QByteArray good =
        R"({"chatIds":[],"clientIds":{},"createdAt":1,"id":"j","messages":[{"files":[{"file":"a","kind":"file"}]}],"sent":[],"uploads":{},"userId":"u"})";
    ASSERT_TRUE(ShareJob::decode(good));
    struct Case {
        const char* what;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"no uploads", R"(,"uploads":{})", ""},
        {"kind audio", R"("kind":"file")", R"("kind":"audio")"},
        {"createdAt as text", R"("createdAt":1)", R"("createdAt":"1")"},
        {"no file name", R"("file":"a",)", ""},
        {"sent not a list", R"("sent":[])", R"("sent":{})"},
    };
    for (const Case& c : cases) {
        QByteArray bad = good;
        // The replaced pieces take a comma with them where a key goes away, so the result is still
        // valid JSON and is refused for its content, not its syntax.
        bad.replace(c.from, c.to);
        // Guards the test itself: a pattern that no longer matches would leave the record good.
        ASSERT_NE(bad, good) << c.what;
        EXPECT_FALSE(ShareJob::decode(bad)) << c.what;
    }
    QByteArray nulls = good;
    // A null in an optional key reads the same as the key being absent, and it is not written
    // back.
    nulls.replace(R"("id":"j")", R"("id":"j","leaseUntil":null,"paused":null)");
    const std::optional<ShareJob> read = ShareJob::decode(nulls);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->leaseUntil);
    EXPECT_FALSE(read->paused);
    EXPECT_FALSE(read->encoded().contains("leaseUntil"));
}

TEST(ShareJob, ClientIdsCountAcrossChatsFromTheCreationTime)
{
    const Date created = Date::fromMicroseconds(1'700'000'000'250'000);
    // Chat a is named first and last. The numbers run on through all three places: a gets 1 and 2,
    // b gets 3 and 4, then a again gets 5 and 6, which replace its first two.
    const ShareJob job = ShareJob::make(QStringLiteral("j"), created, QStringLiteral("u"),
                                        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")},
                                        {ShareJob::Message{}, ShareJob::Message{}});
    // Takes the middle part of an id, the number between the two underscores.
    auto number = [](const QString& id) { return id.section(u'_', 1, 1).toLongLong(); };
    // Two lists for three named chats, since the ids are kept by chat.
    ASSERT_EQ(job.clientIds.size(), 2u);
    const QStringList& a = job.clientIds.at(QStringLiteral("a"));
    const QStringList& b = job.clientIds.at(QStringLiteral("b"));
    EXPECT_TRUE(a[0].startsWith(QStringLiteral("local_")));
    EXPECT_EQ(number(b[0]), 1'700'000'000'250'003);
    EXPECT_EQ(number(b[1]), 1'700'000'000'250'004);
    // The chat named twice keeps the list of its last place.
    EXPECT_EQ(number(a[0]), 1'700'000'000'250'005);
    EXPECT_EQ(number(a[1]), 1'700'000'000'250'006);
    // 32 hexadecimal digits and four hyphens, in lower case.
    EXPECT_EQ(ShareJob::newId().size(), 36);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(ShareJob::newId()).hasMatch());
}

TEST(ShareJob, RemainingLeaseAndFilesToUpload)
{
    ShareJob job;
    // Each chat is a different mismatch between ids and messages. With two messages, short has an
    // id only for the first, long has one id too many, missing has no list, and other has a list
    // but is not a chat of the job.
    job.chatIds = {QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("missing")};
    job.messages = {ShareJob::Message{{file(QStringLiteral("x")), file(QStringLiteral("y"))}, {}},
                    ShareJob::Message{{file(QStringLiteral("x"))}, {}}};
    job.clientIds = {{QStringLiteral("short"), {QStringLiteral("s0")}},
                     {QStringLiteral("long"), {QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l2")}},
                     {QStringLiteral("other"), {QStringLiteral("o0")}}};
    job.sent = {QStringLiteral("l0")};
    // A delivery needs both a message and an id. That leaves s0 for message 0, and l1 for message
    // 1, as l0 is already sent and l2 has no message to go with.
    std::vector<ShareJob::Delivery> expected{{QStringLiteral("short"), 0, QStringLiteral("s0")},
                                            {QStringLiteral("long"), 1, QStringLiteral("l1")}};
    EXPECT_EQ(job.remaining(), expected);
    job.sent += {QStringLiteral("s0"), QStringLiteral("l1")};
    // Complete means nothing remains: the missing chat and the spare ids do not hold the job open.
    EXPECT_TRUE(job.isComplete());

    const Date now = Date::fromMicroseconds(5'000'000);
    struct Lease {
        std::optional<Date> until;
        bool leased;
    } leases[] = {{std::nullopt, false}, {now, false}, {Date::fromMicroseconds(6'000'000), true}};
    for (const Lease& l : leases) {
        job.leaseUntil = l.until;
        EXPECT_EQ(job.isLeased(now), l.leased);
    }
    // An explicit false counts the same as no value.
    job.paused = false;
    EXPECT_FALSE(job.isPaused());

    job.uploads[QStringLiteral("y")] = Attachment{};
    // x is named by both messages but needs one upload, and y already has its own.
    ASSERT_EQ(job.filesToUpload().size(), 1u);
    EXPECT_EQ(job.filesToUpload()[0].file, QStringLiteral("x"));
}

TEST_F(ShareJobStoreTest, CreateMovesStagedFilesIntoAPrivateJobFolder)
{
    const QString staging = store.makeStaging();
    // The name of a staging folder has no lower-case letters, unlike the job ids, which are lower
    // case.
    EXPECT_EQ(QFileInfo(staging).fileName(), QFileInfo(staging).fileName().toUpper());
    // Shared files are private, so both folders are open to their owner alone.
    EXPECT_EQ(mode(staging), 0700);
    EXPECT_EQ(mode(root), 0700);
    write(staging + QStringLiteral("/prep_a.jpg"), "photo");
    const ino_t before = inode(staging + QStringLiteral("/prep_a.jpg"));
    // Two messages name the same file, so the move has to cope with it being in place already when
    // the second one comes up.
    ShareJob job = ShareJob::make(ShareJob::newId(), Date::now(), QStringLiteral("u"), {QStringLiteral("c")},
                                  {ShareJob::Message{{file(QStringLiteral("prep_a.jpg"))}, {}},
                                   ShareJob::Message{{file(QStringLiteral("prep_a.jpg"))}, {}}});
    store.create(job, staging);
    const QString moved = store.fileURL(job.id, QStringLiteral("prep_a.jpg"));
    // The same inode means the file was moved, not copied, so a large file costs no extra time or
    // space.
    EXPECT_EQ(inode(moved), before);
    EXPECT_FALSE(QFile::exists(staging + QStringLiteral("/prep_a.jpg")));
    EXPECT_EQ(mode(store.directory(job.id) + QStringLiteral("/job.json")), 0600);
    EXPECT_EQ(store.load(job.id), job);
    ASSERT_EQ(store.all().size(), 1u);

    // A file that is already in the job folder stays; a missing one fails without a record.
    ShareJob second = job;
    second.id = ShareJob::newId();
    second.messages.push_back(ShareJob::Message{{file(QStringLiteral("gone.jpg"))}, {}});
    EXPECT_THROW(store.create(second, staging), Error);
    EXPECT_FALSE(store.load(second.id));
    // remove() goes by the id alone, so it also clears a folder that never got a record.
    store.remove(second.id);
    EXPECT_FALSE(QDir(store.directory(second.id)).exists());
}

TEST_F(ShareJobStoreTest, StagedItemsThatAreNoRegularFilesNeverTravel)
{
    const QString staging = store.makeStaging();
    QDir().mkpath(staging + QStringLiteral("/folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(staging + QStringLiteral("/fifo")).constData(), 0600), 0);
    // The first two exist in staging but are not regular files. The last two would lead out of the
    // staging folder, so names with a path in them have to be refused too.
    for (const char* name : {"folder", "fifo", "../x", ".."}) {
        ShareJob job = ShareJob::make(ShareJob::newId(), Date::now(), QStringLiteral("u"), {QStringLiteral("c")},
                                      {ShareJob::Message{{file(QString::fromLatin1(name))}, {}}});
        EXPECT_THROW(store.create(job, staging), Error) << name;
        // No record may remain after a refusal, or a later load would find a job without its
        // files.
        EXPECT_FALSE(store.load(job.id)) << name;
    }
}

TEST_F(ShareJobStoreTest, DropStagingDeletesOnlyAFolderBelowTheStagingFolder)
{
    const QString inside = store.makeStaging();
    // Lies beside the staging folder, not in it.
    const QString sibling = root + QStringLiteral("/stagingX");
    QDir().mkpath(sibling);
    const QString other = store.makeStaging();
    struct Case {
        QString path;
        bool removed;
    } cases[] = {
        {store.stagingRoot(), false},
        {store.stagingRoot() + QStringLiteral("/"), false},
        {sibling, false},
        {store.stagingRoot() + QStringLiteral("/../stagingX"), false},
        {inside, true},
    };
    // The path with two dots starts with the staging folder as text but resolves to the sibling,
    // so comparing the beginnings of paths would not be enough. The staging folder itself is
    // refused with and without its final slash.
    for (const Case& c : cases) {
        store.dropStaging(c.path);
        EXPECT_EQ(!QDir(c.path).exists(), c.removed) << c.path.toStdString();
    }
    // Dropping one staging folder leaves another job's staging alone.
    EXPECT_TRUE(QDir(other).exists());
    EXPECT_TRUE(QDir(sibling).exists());
}

TEST_F(ShareJobStoreTest, PurgeKeepsWhatIsExactlyAtItsAgeAndDropsWhatIsOlder)
{
    const Date now = Date::fromMicroseconds(1'800'000'000'000'000);
    // Ages are counted back from the fixed now that purge() is given, so the result does not
    // depend on the real clock.
    auto ago = [now](qint64 seconds) { return Date::fromMicroseconds(now.microsecondsSinceEpoch - seconds * 1'000'000); };
    const QString freshStaging = store.makeStaging();
    const QString oldStaging = store.makeStaging();
    // A staging folder may be one day old, 86'400 seconds. The other one is a single second past
    // that.
    setModified(freshStaging, ago(86'400));
    setModified(oldStaging, ago(86'401));

    // A readable job is judged by the creation time in its record, so its folder's own
    // modification time is left as it is.
    auto job = [&](qint64 age) {
        ShareJob j = ShareJob::make(ShareJob::newId(), ago(age), QStringLiteral("u"), {}, {});
        store.save(j);
        return j.id;
    };
    // Seven days are 604'800 seconds: exactly that age is kept, one second more is not.
    const QString weekOld = job(604'800);
    const QString older = job(604'801);
    const QString unreadableFresh = QStringLiteral("broken-fresh");
    const QString unreadableOld = QStringLiteral("broken-old");
    // A lone brace is no valid record, so there is no creation time to go by and the folder's
    // modification time has to serve.
    write(store.directory(unreadableFresh) + QStringLiteral("/job.json"), "{");
    write(store.directory(unreadableOld) + QStringLiteral("/job.json"), "{");
    // Set after the record is written, because creating a file in a folder renews the folder's
    // modification time.
    setModified(store.directory(unreadableFresh), ago(3600));
    setModified(store.directory(unreadableOld), ago(86'401));

    store.purge(now);
    EXPECT_TRUE(QDir(freshStaging).exists());
    EXPECT_FALSE(QDir(oldStaging).exists());
    EXPECT_TRUE(store.load(weekOld));
    EXPECT_FALSE(QDir(store.directory(older)).exists());
    EXPECT_TRUE(QDir(store.directory(unreadableFresh)).exists());
    EXPECT_FALSE(QDir(store.directory(unreadableOld)).exists());
}

TEST(ShareJobStoreRoot, AFolderOfAnotherKindOrALinkIsNoShareFolder)
{
    QTemporaryDir dir;
    // A folder that does not exist yet is acceptable, since the store creates it.
    EXPECT_TRUE(ShareJobStore::isUsableRoot(dir.filePath(QStringLiteral("absent"))));
    EXPECT_TRUE(ShareJobStore::isUsableRoot(dir.path()));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("link"))));
    // The link points to the very folder accepted above and is refused for being a link.
    EXPECT_FALSE(ShareJobStore::isUsableRoot(dir.filePath(QStringLiteral("link"))));
    write(dir.filePath(QStringLiteral("plain")), "x");
    EXPECT_FALSE(ShareJobStore::isUsableRoot(dir.filePath(QStringLiteral("plain"))));
}

TEST(ShareSnapshot, ReadsBackWhatItWritesAndRefusesBrokenFiles)
{
    QTemporaryDir dir;
    // Neither a nor b exists, so save() has to create the whole path.
    const QString root = dir.filePath(QStringLiteral("a/b/Share"));
    ShareSnapshot snapshot;
    snapshot.userId = QStringLiteral("u1");
    ChatSummary chat;
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Семья");
    chat.lastAt = at(100.5);
    snapshot.chats = {chat};
    // c1 is listed twice with different counts, to see which one the map keeps.
    snapshot.activity = {MyChatActivity{QStringLiteral("c1"), 3, at(90)},
                         MyChatActivity{QStringLiteral("c1"), 1, std::nullopt},
                         MyChatActivity{QStringLiteral("c2"), 2, std::nullopt}};
    snapshot.savedAt = at(101);
    snapshot.save(root);
    EXPECT_EQ(mode(root), 0700);
    EXPECT_EQ(mode(root + QStringLiteral("/chats.json")), 0600);
    EXPECT_EQ(ShareSnapshot::load(root), snapshot);
    // The first entry for a chat wins: 3, not 1.
    EXPECT_EQ(snapshot.activityMap().value(QStringLiteral("c1")).mine, 3);
    // Keys are sorted, so a date for c2 would stand right after its chatId. With no date the key
    // is left out.
    EXPECT_FALSE(snapshot.encoded().contains(R"("chatId":"c2","lastMineAt")"));

    ShareSnapshot empty;
    empty.savedAt = at(1);
    // An empty list is still written, because a file without the activity key does not read.
    EXPECT_TRUE(empty.encoded().contains(R"("activity":[])"));

    const QByteArray good = snapshot.encoded();
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"savedAt as text", QByteArray(good).replace(R"("savedAt":101)", R"("savedAt":"101")")},
        {"no activity", QByteArray(good).replace(R"("activity":)", R"("other":)")},
        {"lastMineAt null reads as none", QByteArray(good).replace(R"("lastMineAt":90,)", R"("lastMineAt":null,)")},
    };
    for (const Case& c : cases) {
        write(root + QStringLiteral("/chats.json"), c.bytes);
        // Of the four cases only the null date reads; the rest must give no snapshot at all rather
        // than a partly filled one.
        const bool readable = std::string(c.what) == "lastMineAt null reads as none";
        const std::optional<ShareSnapshot> read = ShareSnapshot::load(root);
        EXPECT_EQ(read.has_value(), readable) << c.what;
        if (read) {
            // The first entry had the date 90, so finding none shows the null was read and nothing
            // was left over.
            EXPECT_FALSE(read->activity[0].lastMineAt);
        }
    }
    ShareSnapshot::remove(root);
    // Removing a file that is already gone is no error, so a sign-out can be repeated.
    ShareSnapshot::remove(root);
    EXPECT_FALSE(ShareSnapshot::load(root));
}
