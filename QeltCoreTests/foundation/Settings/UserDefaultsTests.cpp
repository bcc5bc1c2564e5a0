/*
 * Exercises a key-value store that answers reads from memory and saves to a JSON file on its own
 * queue. The file tests take a path below a temporary home, set values, flush or destroy the
 * store, and then usually open another store, because the first would answer from memory whether
 * or not the file was written. Others change the file from outside and wait for the store to
 * announce it, or hold the queue in the middle of a write to show that callers are not blocked.
 * The last tests use in-memory stores to pin down which values are accepted and how reads convert
 * between kinds.
 */
#include "Settings/UserDefaults.h"

#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"
#include "Harness/WorkerHold.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using qelt::UserDefaults;
using Value = UserDefaults::Value;

namespace {

// Gives the permission bits together with set-id and sticky bits. A failed stat gives 0, so a
// missing path never compares equal to the 0600 or 0700 the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Truncates and rewrites the existing file instead of putting a new one in its place, and makes
// the parent folder first. The bytes are in the file on return, because the QFile closes as it
// goes out of scope. A failed ASSERT here leaves only this function; the calling test carries on.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Until the store, announcing what it loaded, shows what is wanted.
bool waitUntil(UserDefaults& store, const std::function<bool()>& shown)
{
    return qelt::test::waitUntil(&store, &UserDefaults::changed, shown);
}

class UserDefaultsFileTest : public qelt::test::TempHomeTest {
protected:
    // The prefs folder does not exist at first. Tests rely on that to let the store make it, to
    // put a plain file in its place, or to have it appear later.
    QString path() const { return home.path() + QStringLiteral("/prefs/defaults.json"); }
};

} // namespace

TEST_F(UserDefaultsFileTest, EveryKindSurvivesASecondStoreOverTheSameFile)
{
    const QVariantList list{true, qint64(1), 1.0, QStringLiteral("x"), QVariantList{qint64(2)},
                            QVariantMap{{QStringLiteral("k"), false}}};
    const QVariantMap map{{QStringLiteral("n"), qint64(-7)},
                          {QStringLiteral("d"), 0.25},
                          {QStringLiteral("l"), QVariantList{}},
                          {QStringLiteral("s"), QStringLiteral("\"q\"\n")}};
    // The values sit where a trip through JSON text could change them: 1.0 must not return as the
    // integer 1, 1e19 is whole but above the qint64 maximum of about 9.2e18, and 5e-324 is the
    // smallest positive double. Keys need escaping as much as values do, hence the quoted and
    // multi-line one.
    const std::vector<std::pair<QString, Value>> cases = {
        {QStringLiteral("true"), true},
        {QStringLiteral("false"), false},
        {QStringLiteral("zero"), qint64(0)},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("one as double"), 1.0},
        {QStringLiteral("minus zero"), -0.0},
        {QStringLiteral("fraction"), 0.1},
        {QStringLiteral("huge"), 1e300},
        {QStringLiteral("big whole double"), 1e19},
        {QStringLiteral("tiny"), 5e-324},
        {QStringLiteral("empty text"), QString()},
        {QStringLiteral("text"), QStringLiteral("Привет, \"мир\"\\\t\n\u0001 🍂")},
        {QStringLiteral("number text"), QStringLiteral("42")},
        {QStringLiteral("list"), list},
        {QStringLiteral("map"), map},
        {QStringLiteral("ключ \"с\"\nкавычками"), QStringLiteral("v")},
    };
    {
        // The block ends the writer's life before the reader is constructed. Its destructor
        // finishes the pending writes, so no flush is needed.
        UserDefaults writer(path());
        for (const auto& [key, value] : cases)
            writer.set(key, value);
    }
    UserDefaults reader(path());
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key.toStdString());
        const auto read = reader.object(key);
        ASSERT_TRUE(read.has_value());
        // The index is the kind held by the variant. Checking it separately tells a changed kind
        // apart from a changed value when a case fails.
        EXPECT_EQ(read->index(), value.index());
        EXPECT_EQ(*read, value);
    }
    // -0.0 == 0.0 is true, so the comparison in the loop would not notice a lost sign.
    EXPECT_TRUE(std::signbit(std::get<double>(*reader.object(QStringLiteral("minus zero")))));
    const auto readList = std::get<QVariantList>(*reader.object(QStringLiteral("list")));
    ASSERT_EQ(readList.size(), 6);
    // QVariant compares numbers across types, so the list comparison in the loop would accept an
    // integer 1 in place of 1.0. Only the type ids show that each element kept its kind.
    EXPECT_EQ(readList[1].typeId(), QMetaType::LongLong);
    EXPECT_EQ(readList[2].typeId(), QMetaType::Double);
}

TEST_F(UserDefaultsFileTest, AnotherStoreSeesEachChangeOnceItsWatchHasFired)
{
    UserDefaults app(path());
    UserDefaults share(path());
    EXPECT_FALSE(app.object(QStringLiteral("k")));
    // Same size and (within the clock's resolution) the same time every round:
    // only the file's identity tells the versions apart.
    for (int i = 0; i < 40; ++i) {
        // Alternating the text makes each round differ from the one before, so a stale value from
        // the previous round cannot satisfy the wait.
        const QString text = i % 2 ? QStringLiteral("aa") : QStringLiteral("bb");
        share.set(QStringLiteral("k"), text);
        share.flush();
        // The result of the wait is ignored on purpose: the ASSERT after it checks the same
        // condition and also reports the value and the round.
        waitUntil(app, [&] { return app.string(QStringLiteral("k")) == text; });
        ASSERT_EQ(app.string(QStringLiteral("k")), text) << i;
    }
    // Now the other direction. The second store has by this point changed the file 40 times
    // itself, so this also shows that its watch still works after its own writes.
    for (int i = 0; i < 10; ++i) {
        app.set(QStringLiteral("n"), i);
        app.flush();
        waitUntil(share, [&] { return share.integer(QStringLiteral("n")) == i; });
        ASSERT_EQ(share.integer(QStringLiteral("n")), i) << i;
    }
    share.remove(QStringLiteral("k"));
    share.flush();
    waitUntil(app, [&] { return !app.object(QStringLiteral("k")); });
    EXPECT_FALSE(app.object(QStringLiteral("k")));
}

// Whoever changes the file, and however: the store's watch loads it on the
// store's queue and announces it, also when the folder appears only later.
TEST_F(UserDefaultsFileTest, AnOutsideChangeOfTheFileIsLoadedAndAnnounced)
{
    struct Case {
        const char* name;
        bool fileAtStart;
        std::function<void(const QString&)> change;
        std::optional<qint64> expected; // of "a"
    };
    // The cases differ in what happens on disk: a store's own way of saving, the same file
    // truncated and refilled, the file gone, and a folder that was not there to be watched when
    // the store started. Where a case uses another store, the lambda destroys it on return, so its
    // write is complete before the waiting begins.
    const Case cases[] = {
        {"another store's write", true,
         [](const QString& p) {
             UserDefaults other(p);
             other.set(QStringLiteral("a"), 2);
         },
         2},
        {"a rewrite in place", true, [](const QString& p) { writeRaw(p, R"({"a": 33})"); }, 33},
        {"removal", true, [](const QString& p) { QFile::remove(p); }, std::nullopt},
        {"a folder made later", false,
         [](const QString& p) {
             UserDefaults other(p);
             other.set(QStringLiteral("a"), 4);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the folder; otherwise the last one would find the folder left
        // by the cases before it.
        QDir(home.path() + QStringLiteral("/prefs")).removeRecursively();
        if (c.fileAtStart)
            writeRaw(path(), R"({"a": 1})");
        UserDefaults store(path());
        // No wait is needed here: the constructor has loaded the file by the time it returns.
        EXPECT_EQ(store.object(QStringLiteral("a")), c.fileAtStart ? std::optional<Value>(qint64(1)) : std::nullopt);
        // Attached before the change is made, so that an early announcement is counted too.
        QSignalSpy announced(&store, &UserDefaults::changed);
        c.change(path());
        const auto expected = c.expected ? std::optional<Value>(*c.expected) : std::nullopt;
        EXPECT_TRUE(waitUntil(store, [&] { return store.object(QStringLiteral("a")) == expected; }));
        // The values may be in memory before the announcement is delivered.
        EXPECT_TRUE(announced.count() > 0 || announced.wait(10000));
    }
}

// A read looks at memory only: while the store's queue is busy, a change made to
// the file meanwhile is not seen until the queue loads it.
TEST_F(UserDefaultsFileTest, ReadsAnswerFromMemoryWithoutLookingAtTheFile)
{
    writeRaw(path(), R"({"a": 1})");
    UserDefaults store(path());
    qelt::test::WorkerHold hold;
    store.setWriteHookForTesting(hold.hook());
    // This change is only there to bring the queue into the hook, where it stays until the
    // release. The key under test is "a".
    store.set(QStringLiteral("b"), 1);
    hold.waitUntilHeld();
    writeRaw(path(), R"({"a": 2, "b": 1})");
    // The file already says 2, but the queue that would load it is held, so the answer must still
    // be the 1 read at construction.
    EXPECT_EQ(store.integer(QStringLiteral("a")), 1);
    EXPECT_TRUE(hold.release()) << "a read waited for the queue";
    // The hold is declared after the store and is therefore destroyed first. Clearing the hook
    // here keeps the store from calling into it afterwards.
    store.setWriteHookForTesting({});
    store.flush();
}

TEST_F(UserDefaultsFileTest, WritesFromTwoStoresNeverLoseEachOthersKeys)
{
    // Each store writes without first waiting to hear of the other's change. When app saves "c",
    // the file already holds share's "b", and both must remain. That works only if a write applies
    // its own changes to what the file holds now, instead of writing out the store's whole memory.
    UserDefaults app(path());
    UserDefaults share(path());
    app.set(QStringLiteral("a"), 1);
    app.flush();
    share.set(QStringLiteral("b"), 2);
    share.flush();
    app.set(QStringLiteral("c"), 3);
    app.flush();
    share.remove(QStringLiteral("a"));
    share.flush();

    UserDefaults fresh(path());
    EXPECT_FALSE(fresh.object(QStringLiteral("a")));
    EXPECT_EQ(fresh.integer(QStringLiteral("b")), 2);
    EXPECT_EQ(fresh.integer(QStringLiteral("c")), 3);
}

TEST_F(UserDefaultsFileTest, ConcurrentWritersThroughTwoStoresKeepEveryKey)
{
    UserDefaults first(path());
    UserDefaults second(path());
    constexpr int kPerThread = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 use the first store, 1 and 3 the second. So the test covers two
            // threads inside one store as well as two stores competing for one file. The 80 keys,
            // such as "t3.19", are all different, so any missing one is a lost write.
            UserDefaults& store = t % 2 ? second : first;
            for (int i = 0; i < kPerThread; ++i)
                store.set(QStringLiteral("t%1.%2").arg(t).arg(i), i);
        });
    }
    // The threads must be finished before the flushes, because a flush can only cover changes that
    // were already made. Both stores need one, as each has its own queue.
    for (auto& thread : threads)
        thread.join();
    first.flush();
    second.flush();

    UserDefaults fresh(path());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(fresh.object(QStringLiteral("t%1.%2").arg(t).arg(i)), Value(qint64(i))) << t << "." << i;
    }
}

TEST_F(UserDefaultsFileTest, DamagedFileReadsAsEmptyAndTheNextWriteRecovers)
{
    // The samples cover an empty file, broken or cut-off syntax, valid JSON that is not an object
    // at the top, bytes that are not UTF-8, and a number too large for a double. The explicit
    // length of 4 keeps the zero byte and the brace after it, where a plain literal would end at
    // the zero.
    const std::vector<QByteArray> damaged = {
        "",
        "not json",
        "{\"a\": true",
        "{\"a\": tru}",
        "[true]",
        "\"a\"",
        "null",
        "1",
        QByteArray("\xff\xfe\x00{", 4),
        "{\"a\": \"\xc3\x28\"}",
        "{\"a\": 1e999}",
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        writeRaw(path(), bytes);
        UserDefaults store(path());
        // Nothing is salvaged: in the cut-off {"a": true the member is readable, yet it must count
        // as absent.
        EXPECT_FALSE(store.object(QStringLiteral("a")));
        EXPECT_FALSE(store.boolValue(QStringLiteral("a")));
        EXPECT_EQ(store.string(QStringLiteral("a")), std::nullopt);

        store.set(QStringLiteral("b"), true);
        // Read before the flush, so this answer comes from memory. The fresh store below then
        // checks the file itself.
        EXPECT_EQ(store.object(QStringLiteral("b")), Value(true));
        store.flush();
        UserDefaults fresh(path());
        EXPECT_EQ(fresh.object(QStringLiteral("b")), Value(true));
        EXPECT_FALSE(fresh.object(QStringLiteral("a")));
    }
}

TEST_F(UserDefaultsFileTest, NullMembersAreAbsentAndOtherMembersStay)
{
    // A null inside a list is dropped as well, and the later elements move up: [1, null, 2.5]
    // becomes a list of two, with 2.5 at index 1.
    writeRaw(path(), R"({"gone": null, "kept": "x", "list": [1, null, 2.5]})");
    UserDefaults store(path());
    EXPECT_FALSE(store.object(QStringLiteral("gone")));
    EXPECT_EQ(store.string(QStringLiteral("kept")), QStringLiteral("x"));
    EXPECT_EQ(store.object(QStringLiteral("list")), Value(QVariantList{qint64(1), 2.5}));
}

TEST_F(UserDefaultsFileTest, UnreadableFileReadsAsEmptyAndTheNextWriteRecovers)
{
    // Permission bits do not stop root from reading, so "a" would be found and the test would fail
    // for the wrong reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeRaw(path(), R"({"a": true})");
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::Permissions()));
    UserDefaults store(path());
    EXPECT_FALSE(store.object(QStringLiteral("a")));
    // The old file has mode 0 and cannot be opened, yet the write has to succeed. Finding 0600
    // afterwards shows that the saved file does not inherit the mode of the one it follows.
    store.set(QStringLiteral("b"), 1);
    store.flush();
    EXPECT_EQ(modeOf(path()), mode_t(0600));
    UserDefaults fresh(path());
    EXPECT_EQ(fresh.integer(QStringLiteral("b")), 1);
}

TEST_F(UserDefaultsFileTest, AFolderInTheWayFailsTheWriteButKeepsTheValueInMemory)
{
    // Makes a folder with the very name of the defaults file, so that there is nothing to read and
    // the file cannot be put there.
    QDir().mkpath(path());
    UserDefaults store(path());
    EXPECT_FALSE(store.object(QStringLiteral("a")));
    store.set(QStringLiteral("a"), QStringLiteral("kept"));
    store.flush();
    EXPECT_EQ(store.string(QStringLiteral("a")), QStringLiteral("kept"));
    // The failed write must also leave the obstacle alone and not clear it away to make room.
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(UserDefaultsFileTest, AValueAFailedWriteKeptIsSavedByTheNextWrite)
{
    // A plain file where the folder should be: nothing can be written below it.
    const QString blocker = QFileInfo(path()).absolutePath();
    writeRaw(home.path() + QStringLiteral("/prefs"), "x");
    UserDefaults store(path());
    store.set(QStringLiteral("a"), QStringLiteral("first"));
    store.flush();
    EXPECT_EQ(store.string(QStringLiteral("a")), QStringLiteral("first"));
    EXPECT_FALSE(QFileInfo(path()).exists());

    // With the obstacle gone, only "b" is set, but the fresh store must find "a" as well. A change
    // whose write failed therefore stays pending and goes out with the next write.
    ASSERT_TRUE(QFile::remove(blocker));
    store.set(QStringLiteral("b"), QStringLiteral("second"));
    store.flush();
    UserDefaults fresh(path());
    EXPECT_EQ(fresh.string(QStringLiteral("a")), QStringLiteral("first"));
    EXPECT_EQ(fresh.string(QStringLiteral("b")), QStringLiteral("second"));
}

TEST_F(UserDefaultsFileTest, FileIsPrivateAndAFolderItMakesIsPrivate)
{
    UserDefaults store(path());
    EXPECT_FALSE(QFileInfo::exists(path())) << "reads create nothing";
    EXPECT_FALSE(store.object(QStringLiteral("a")));
    EXPECT_FALSE(QFileInfo::exists(path()));

    store.set(QStringLiteral("a"), true);
    store.flush();
    EXPECT_EQ(modeOf(path()), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(path()).absolutePath()), mode_t(0700));
    // The mask looks at group and others only: they must have no access to the lock file, while
    // the owner's bits are left open.
    EXPECT_EQ(modeOf(path() + QStringLiteral(".lock")) & 0077, mode_t(0));

    // Rewrites stay private even when something widened the file.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The mode was just widened to 0604. The rewrite has to end at 0600 and not carry the wider
    // mode over.
    store.set(QStringLiteral("a"), false);
    store.flush();
    EXPECT_EQ(modeOf(path()), mode_t(0600));
}

TEST_F(UserDefaultsFileTest, ACallersExistingFolderKeepsItsMode)
{
    const QString folder = home.path() + QStringLiteral("/shared");
    QDir().mkpath(folder);
    // These flags add up to 0750. The store tightens folders it makes itself, so a folder that was
    // there before must still be 0750 after a write, while the file in it is 0600 all the same.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    UserDefaults store(folder + QStringLiteral("/defaults.json"));
    store.set(QStringLiteral("a"), 1);
    store.flush();
    EXPECT_EQ(modeOf(folder), mode_t(0750));
    EXPECT_EQ(modeOf(folder + QStringLiteral("/defaults.json")), mode_t(0600));
}

TEST_F(UserDefaultsFileTest, StandardStoreLivesInThePrivateConfigFolder)
{
    const QString expected = home.configHome() + QStringLiteral("/qelt/defaults.json");
    EXPECT_EQ(UserDefaults::standardFilePath(), expected);
    // Without an argument the store uses the standard path, which lies under the config home of
    // the temporary home, so the user's real settings are not touched.
    UserDefaults store;
    EXPECT_EQ(store.filePath(), expected);
    store.set(QStringLiteral("flutter.had_session"), true);
    store.flush();
    EXPECT_EQ(modeOf(expected), mode_t(0600));
    EXPECT_EQ(modeOf(home.configHome() + QStringLiteral("/qelt")), mode_t(0700));
    EXPECT_TRUE(UserDefaults().boolValue(QStringLiteral("flutter.had_session")));
}

TEST_F(UserDefaultsFileTest, TheStandardFoldersArePrivateWhateverTheUmask)
{
    // A umask of 000 takes no permission away and 022 leaves group and others able to read, so
    // 0700 and 0600 come out only if the store asks for those modes itself.
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        SCOPED_TRACE(mask);
        qelt::test::TempHome fresh;
        // The config home is missing too: every folder on the way is ours to make.
        const QString configHome = fresh.path() + QStringLiteral("/missing/config");
        // Has to be set before the store is constructed, since the standard path is derived from
        // it.
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        const mode_t old = ::umask(mask);
        {
            // The umask belongs to the whole process and the writing happens on the queue. The
            // block destroys the store, and so finishes its writes, before the old mask is put
            // back.
            UserDefaults store;
            store.set(QStringLiteral("a"), true);
        }
        ::umask(old);
        for (const QString& folder : {fresh.path() + QStringLiteral("/missing"), configHome, configHome + QStringLiteral("/qelt")})
            EXPECT_EQ(modeOf(folder), mode_t(0700)) << qPrintable(folder);
        EXPECT_EQ(modeOf(configHome + QStringLiteral("/qelt/defaults.json")), mode_t(0600));
        EXPECT_EQ(modeOf(configHome + QStringLiteral("/qelt/defaults.json.lock")), mode_t(0600));
    }
}

// MARK: - Writes off the caller's thread

namespace {

using WriteHold = qelt::test::WorkerHold;

using Step = std::pair<QString, std::optional<qint64>>; // key, value (absent: remove)

void apply(UserDefaults& store, const Step& step)
{
    if (step.second)
        store.set(step.first, *step.second);
    else
        store.remove(step.first);
}

} // namespace

TEST_F(UserDefaultsFileTest, WritesReturnWhileTheFileIsHeldUpAndLandInOrder)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    struct Case {
        const char* name;
        std::vector<Step> steps; // the first is held on its way to the file
        std::map<QString, std::optional<qint64>> expected;
    };
    // The file starts with "b" at 0, and each expectation names both keys, so a case also shows
    // that an untouched key stays. In "two keys", a=1, b=1, remove a, b=2 must end with "a" absent
    // and "b" at 2; swapping the steps for either key would give another result.
    const std::vector<Case> cases = {
        {"rewrites", {{a, 1}, {a, 2}, {a, 3}}, {{a, 3}, {b, 0}}},
        {"removal after a write", {{a, 1}, {a, std::nullopt}}, {{a, std::nullopt}, {b, 0}}},
        {"write after a removal", {{b, std::nullopt}, {b, 5}}, {{a, std::nullopt}, {b, 5}}},
        {"two keys", {{a, 1}, {b, 1}, {a, std::nullopt}, {b, 2}}, {{a, std::nullopt}, {b, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(path(), R"({"b": 0})");
        UserDefaults store(path());
        UserDefaults other(path()); // another process over the same file
        WriteHold hold;
        // Installed before the first step, so that this step is the one caught on its way to the
        // file.
        store.setWriteHookForTesting(hold.hook());
        apply(store, c.steps.front());
        hold.waitUntilHeld();
        // From here on the queue is inside the first write, holding the file lock.
        for (size_t i = 1; i < c.steps.size(); ++i)
            apply(store, c.steps[i]);
        other.set(QStringLiteral("o"), 1); // queued behind the file lock, not lost
        // The file is still held here, so these answers show that memory already reflects every
        // step, including those whose write has not begun.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(store.object(key), value ? std::optional<Value>(*value) : std::nullopt) << key.toStdString();
        // The other store answers from what it loaded at construction plus its own change. It
        // cannot know of the first store's steps until they reach the file.
        EXPECT_EQ(other.integer(b), 0); // the file is not written yet
        EXPECT_TRUE(hold.release()) << "a call waited for the file";
        // The two stores change different keys, so the result is the same whichever gets the lock
        // first. Both flushes must be done before the fresh store reads the file.
        store.flush();
        other.flush();
        store.setWriteHookForTesting({});

        UserDefaults fresh(path());
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(fresh.object(key), value ? std::optional<Value>(*value) : std::nullopt) << key.toStdString();
        EXPECT_EQ(fresh.integer(QStringLiteral("o")), 1);
    }
}

TEST_F(UserDefaultsFileTest, EveryChangeIsInTheFileAfterAFlushOrTheStoreIsGone)
{
    for (const bool byFlush : {true, false}) {
        SCOPED_TRACE(byFlush ? "flush" : "destructor");
        // Removes the result of the flush round, so the destructor round cannot pass on values
        // left in the file.
        QFile::remove(path());
        auto store = std::make_unique<UserDefaults>(path());
        // 200 changes go to 50 keys, four for each. Key k7 gets 7, 57, 107 and 157, so the last
        // value is always 150 + k; anything lower means that a later write was lost or overtaken.
        for (int i = 0; i < 200; ++i)
            store->set(QStringLiteral("k%1").arg(i % 50), i);
        store->remove(QStringLiteral("k0"));
        if (byFlush)
            store->flush();
        else
            store.reset();
        UserDefaults fresh(path());
        EXPECT_FALSE(fresh.object(QStringLiteral("k0")));
        for (int k = 1; k < 50; ++k)
            EXPECT_EQ(fresh.integer(QStringLiteral("k%1").arg(k)), 150 + k) << k;
    }
}

// MARK: - Leftovers

TEST_F(UserDefaultsFileTest, UnfinishedWritesOfDeadWritersAreRemovedAtStart)
{
    const QString folder = QFileInfo(path()).absolutePath();
    for (const bool writerActive : {false, true}) {
        SCOPED_TRACE(writerActive ? "a writer holds the file lock" : "no writer");
        writeRaw(path(), R"({"a": 1})");
        const QString temporary = path() + QStringLiteral(".AbCdEf");
        // Names close to that of the temporary file: one lacks the dot before the suffix, one
        // belongs to a different file, one is unrelated. Clean-up must leave all three.
        const QStringList others = {folder + QStringLiteral("/defaults.jsonAbCdEf"),
                                    folder + QStringLiteral("/other.json.AbCdEf"), folder + QStringLiteral("/notes.txt")};
        writeRaw(temporary, "{\"half");
        for (const QString& other : others)
            writeRaw(other, "x");
        // Another process in the middle of a write holds the lock from before its
        // temporary exists until after it is gone.
        const int writer = ::open(QFile::encodeName(path() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(writer, 0);
        if (writerActive) {
            // A flock belongs to the open file description and not to the process, so this
            // descriptor shuts out one opened by the store just as another process would.
            ASSERT_EQ(::flock(writer, LOCK_EX), 0);
        }
        {
            UserDefaults store(path());
            // The flush makes sure that the clean-up on the queue is over before the checks. With
            // the lock taken, the store has to skip the clean-up and not wait, because the lock is
            // released only after this block.
            store.flush();
            EXPECT_EQ(QFileInfo::exists(temporary), writerActive);
            EXPECT_EQ(store.integer(QStringLiteral("a")), 1);
        }
        ::close(writer);
        EXPECT_TRUE(QFileInfo::exists(path()));
        for (const QString& other : others)
            EXPECT_TRUE(QFileInfo::exists(other)) << qPrintable(other);
    }
}

TEST_F(UserDefaultsFileTest, InMemoryStoreWritesNoFile)
{
    UserDefaults store(UserDefaults::inMemory);
    EXPECT_TRUE(store.filePath().isEmpty());
    store.set(QStringLiteral("a"), 2.5);
    EXPECT_EQ(store.object(QStringLiteral("a")), Value(2.5));
    store.remove(QStringLiteral("a"));
    EXPECT_FALSE(store.object(QStringLiteral("a")));
    // This listing covers only the top level of the home, so the standard path is checked
    // separately below.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.configHome() + QStringLiteral("/qelt/defaults.json")));
}

TEST(UserDefaults, ValuesThatCannotBeKeptAreRefusedAndTheOldValueStays)
{
    UserDefaults store(UserDefaults::inMemory);
    store.set(QStringLiteral("a"), 1.5);
    // NaN and infinity have no form in JSON, and a date is not a kind the store keeps. One bad
    // member refuses the whole map. A single check at the end is enough: had any of the four been
    // accepted, the later refusals would have left that value in place of 1.5.
    store.set(QStringLiteral("a"), std::numeric_limits<double>::quiet_NaN());
    store.set(QStringLiteral("a"), std::numeric_limits<double>::infinity());
    store.set(QStringLiteral("a"), Value(QVariantList{QVariant(QDate(2024, 1, 1))}));
    store.set(QStringLiteral("a"), Value(QVariantMap{{QStringLiteral("x"), std::nan("")}}));
    EXPECT_EQ(store.object(QStringLiteral("a")), Value(1.5));
}

TEST(UserDefaults, ListElementsOfNarrowerKindsAreWidened)
{
    UserDefaults store(UserDefaults::inMemory);
    // The int must come back as a qint64, the float as a double and the string list as a general
    // list. No file is involved, so the widening cannot be a side effect of reading JSON.
    store.set(QStringLiteral("a"), Value(QVariantList{QVariant(int(3)), QVariant(3.5f), QVariant(QStringList{QStringLiteral("s")})}));
    const auto list = std::get<QVariantList>(*store.object(QStringLiteral("a")));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(list[1].typeId(), QMetaType::Double);
    EXPECT_EQ(list[2].typeId(), QMetaType::QVariantList);
}

TEST(UserDefaults, TextReadWritesNumbersAndBooleansOut)
{
    // Text comes back with its blanks, a whole double loses its fraction (2.0 gives "2"), and
    // booleans become "1" and "0". Lists and maps give no text at all, not an empty one.
    const std::vector<std::pair<Value, std::optional<QString>>> cases = {
        {QStringLiteral(" as is "), QStringLiteral(" as is ")},
        {qint64(42), QStringLiteral("42")},
        {qint64(-7), QStringLiteral("-7")},
        {1.5, QStringLiteral("1.5")},
        {2.0, QStringLiteral("2")},
        {true, QStringLiteral("1")},
        {false, QStringLiteral("0")},
        {QVariantList{}, std::nullopt},
        {QVariantMap{}, std::nullopt},
    };
    UserDefaults store(UserDefaults::inMemory);
    EXPECT_EQ(store.string(QStringLiteral("absent")), std::nullopt);
    for (const auto& [value, expected] : cases) {
        store.set(QStringLiteral("k"), value);
        EXPECT_EQ(store.string(QStringLiteral("k")), expected) << (expected ? expected->toStdString() : "none");
    }
}

TEST(UserDefaults, BooleanReadFollowsThePlatformRule)
{
    // The text cases fit one rule: skip leading spaces and tabs, then a sign and zeros, and look
    // at the next character; Y, T (either case) or 1 to 9 means true. "007" reaches the 7 and is
    // true, "+0" has nothing left and is false. A leading newline is not skipped, so "\nyes" is
    // false. A list is false even when it has elements.
    const std::vector<std::pair<Value, bool>> cases = {
        {true, true},
        {false, false},
        {qint64(0), false},
        {qint64(-3), true},
        {0.0, false},
        {0.25, true},
        {QStringLiteral("YES"), true},
        {QStringLiteral("  yes"), true},
        {QStringLiteral("\ttrue"), true},
        {QStringLiteral("T"), true},
        {QStringLiteral("1"), true},
        {QStringLiteral("9"), true},
        {QStringLiteral("0"), false},
        {QStringLiteral("007"), true},
        {QStringLiteral("-1"), true},
        {QStringLiteral("+0"), false},
        {QStringLiteral("no"), false},
        {QStringLiteral("false"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("\nyes"), false},
        {QStringLiteral("x1"), false},
        {QVariantList{true}, false},
    };
    UserDefaults store(UserDefaults::inMemory);
    EXPECT_FALSE(store.boolValue(QStringLiteral("absent")));
    for (size_t i = 0; i < cases.size(); ++i) {
        // The same key is used throughout, so each value also replaces one that is often of a
        // different kind.
        store.set(QStringLiteral("k"), cases[i].first);
        EXPECT_EQ(store.boolValue(QStringLiteral("k")), cases[i].second) << "case " << i;
    }
}

TEST(UserDefaults, NumberReads)
{
    struct Case {
        Value value;
        qint64 integer;
        double number;
    };
    // Integers are cut towards zero (-12.9 gives -12) and held at the qint64 limit when too large,
    // as with 1e30. Text is read as far as it forms a number after leading blanks, so "  42abc"
    // gives 42 and "abc" gives 0. A map counts as 0.
    const std::vector<Case> cases = {
        {qint64(12), 12, 12.0},
        {12.9, 12, 12.9},
        {-12.9, -12, -12.9},
        {1e30, std::numeric_limits<qint64>::max(), 1e30},
        {true, 1, 1.0},
        {QStringLiteral("  42abc"), 42, 42.0},
        {QStringLiteral("-8.5"), -8, -8.5},
        {QStringLiteral("99999999999999999999"), std::numeric_limits<qint64>::max(), 1e20},
        {QStringLiteral("abc"), 0, 0.0},
        {QVariantMap{}, 0, 0.0},
    };
    UserDefaults store(UserDefaults::inMemory);
    EXPECT_EQ(store.integer(QStringLiteral("absent")), 0);
    EXPECT_EQ(store.doubleValue(QStringLiteral("absent")), 0.0);
    for (size_t i = 0; i < cases.size(); ++i) {
        store.set(QStringLiteral("k"), cases[i].value);
        EXPECT_EQ(store.integer(QStringLiteral("k")), cases[i].integer) << "case " << i;
        EXPECT_DOUBLE_EQ(store.doubleValue(QStringLiteral("k")), cases[i].number) << "case " << i;
    }
}
