/*
 * Exercises a JSON cache that keeps values per user and in a public area, answers from memory and
 * does its disk work on a queue of its own. A typical test sets a user, writes under the current
 * scope, waits with drain() and then looks at the files directly, past the cache. A scope pairs
 * the user with a generation that moves on each change of user, which is how late work of an
 * earlier sign-in is refused. To test races without luck, a gate, a disk hook or a named pipe
 * stops the queue at a known point while the test goes on. Drained work and files must be looked
 * at in that order, since a write is visible in memory before it reaches its file.
 */
#include "Cache/JSONDiskCache.h"

#include "Harness/LogCapture.h"
#include "Harness/TempHome.h"
#include "Harness/WorkerHold.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <future>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {
namespace {

// The remembered chat list's value however the cache keeps it (once written, in its file alone).
std::optional<JSONValue> listOf(JSONDiskCache& cache)
{
    // Waits for the answer. While the queue is held this returns only if the list is still kept in
    // memory, so a test that holds the queue must know that it is.
    const auto snapshot = cache.readChatsSnapshot114(cache.scope()).result();
    return snapshot ? std::optional(snapshot->value) : std::nullopt;
}

namespace fs = std::filesystem;
using Scope = JSONDiskCache::Scope;

// Kept as optionals because the cache takes its user that way; tests write *u1 where a plain name
// is needed for a path.
const std::optional<QString> u1 = QStringLiteral("u1");
const std::optional<QString> u2 = QStringLiteral("u2");
const std::optional<QString> nobody = std::nullopt;

// Uses the same name encoding as QFile, so std::filesystem reaches the same file for names with
// letters outside ASCII.
fs::path toFs(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Reads past the cache, so it shows what is really on the disk. None means that the file could not
// be opened; a file holding null still gives a value.
std::optional<JSONValue> fileValue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return JSONValue::fromData(file.readAll());
}

// Makes the missing folders and overwrites an existing file in place, so the file keeps its inode.
// The bytes are flushed when the file object closes at the end. A failed assertion leaves only
// this helper, not the test that called it.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Drops the file type and keeps the permission bits. A missing file gives 0, which cannot be
    // mistaken for the 0600 or 0700 the tests expect.
    return st.st_mode & 07777;
}

int entryCount(const QString& folder)
{
    // Counts hidden files and folders too, so a temporary file left behind by a write would show
    // up in the number.
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}

// The cache's log lines.
class CacheLog : public test::LogCapture {
public:
    CacheLog() : LogCapture("ru.soluvan.qelt.cache") {}
};

// Holds the cache's queue inside a write whose commit waits for open(), so the
// test can line up work behind it. The held write itself is refused.
class QueueGate {
public:
    // The future is taken from the promise, so m_open has to stay declared before m_gate: members
    // are initialised in the order of their declaration.
    QueueGate() : m_gate(m_open.get_future().share()) {}
    // Opens on the way out as well, so that a test left early by a failed assertion does not leave
    // the queue waiting for ever.
    ~QueueGate() { open(); }
    void block(JSONDiskCache& cache)
    {
        // The commit gets its own copy of the shared future. The flag is reached by a plain
        // pointer, which stays valid because block() returns only after the flag was set and the
        // commit does not touch it again.
        auto gate = m_gate;
        auto* entered = &m_entered;
        // Stored for the current user, so a user must be set before the gate is used. Ending in a
        // cancellation leaves neither a file nor a log line, so the gate does not disturb what a
        // test counts.
        cache.store(QStringLiteral("@gate"), JSONValue(0), cache.currentUser(), std::nullopt,
                    CapturedAuthCommit084{[gate, entered]() -> std::shared_ptr<AuthCommitLease084> {
                        entered->store(true);
                        gate.wait();
                        throw CancellationError();
                    }});
        // Returns only once the queue is inside the commit. Work queued after that is certain to
        // stand behind it.
        while (!m_entered.load())
            std::this_thread::yield();
    }
    void open()
    {
        // Setting a promise twice throws. The exchange lets only the first call through, so an
        // explicit open() followed by the destructor is fine.
        if (!m_opened.exchange(true))
            m_open.set_value();
    }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_gate;
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_opened{false};
};

using DiskHold = qelt::test::WorkerHold;

// Atomic, because the commit runs on the cache's queue while the test reads the counts on its own
// thread.
struct CommitLog {
    std::atomic<int> acquired{0};
    std::atomic<int> released{0};
};

// The first count goes up when the queue asks for the commit and the second when the lease is
// released. The log is held by reference, so the queue must be drained before the log goes out of
// scope.
CapturedAuthCommit084 grantingCommit(CommitLog& log, std::function<void()> onRelease = {})
{
    return CapturedAuthCommit084{[&log, onRelease]() {
        ++log.acquired;
        return std::make_shared<AuthCommitLease084>([&log, onRelease] {
            // Runs before the count goes up, so a test that sees released at 1 can rely on what
            // the callback stored.
            if (onRelease)
                onRelease();
            ++log.released;
        });
    }};
}

CapturedAuthCommit084 refusingCommit()
{
    // A commit says no by throwing CancellationError, not by returning an empty lease.
    return CapturedAuthCommit084{[]() -> std::shared_ptr<AuthCommitLease084> { throw CancellationError(); }};
}

class JSONDiskCacheTest : public ::testing::Test {
protected:
    // Declared before the cache because the cache's root lies inside it. On the way out the cache
    // goes first and ends its work before the folder is removed.
    QTemporaryDir tmp;
    // A limit of three files per user makes eviction happen on the fourth write, without hundreds
    // of files.
    std::unique_ptr<JSONDiskCache> cache = std::make_unique<JSONDiskCache>(root(), 3);

public:
    // Public, because the lambdas in some test tables reach these through a reference to the
    // fixture, which protected members would not allow from a derived test.
    QString root() const { return tmp.path() + QStringLiteral("/cache_json"); }
    QString userFolder(const QString& user) const { return root() + QLatin1Char('/') + JSONDiskCache::fileName(user); }
    QString entry(const QString& user, const QString& key) const
    {
        return userFolder(user) + QLatin1Char('/') + JSONDiskCache::fileName(key) + QStringLiteral(".json");
    }
    // The area's folder is named as it stands, not through fileName(). That function turns the at
    // sign into an underscore, so no user's folder can have this name.
    QString publicEntry(const QString& key) const
    {
        return root() + QStringLiteral("/@public/") + JSONDiskCache::fileName(key) + QStringLiteral(".json");
    }
};

// MARK: - File names

TEST(JSONDiskCacheFileName, ReplacesAllButLettersNumbersHyphenAndUnderscore)
{
    struct Case {
        QString input;
        QString expected; // whole name, or the part before the digest when it ends with "-"
    };
    // A name is the key with each foreign character replaced, then a hyphen and twelve digits of a
    // digest of the key. Replacing alone would give different keys one name; the digest keeps them
    // apart. Replacement works on whole visible characters, so an emoji made of several code
    // points becomes one underscore.
    const Case cases[] = {
        {QStringLiteral("/chats"), QStringLiteral("_chats-60d0cc54cbfe")},
        {QStringLiteral(""), QStringLiteral("-e3b0c44298fc")},
        {QStringLiteral("a-b_c"), QStringLiteral("a-b_c-0b7808a04871")},
        {QStringLiteral("Привет мир"), QStringLiteral("Привет_мир-830d1964dc86")},
        {QStringLiteral("@public"), QStringLiteral("_public-")},
        {QStringLiteral("/chats?limit=20&q=ё"), QStringLiteral("_chats_limit_20_q_ё-")},
        {QStringLiteral("٣٤ ⅫⒶ"), QStringLiteral("٣٤_ⅫⒶ-")},            // other digits, a Roman numeral, a circled letter
        {QStringLiteral("x👍🏽y"), QStringLiteral("x_y-")},                 // one emoji cluster, one underscore
        {QStringLiteral("e\u0301!"), QStringLiteral("e\u0301_-")},        // a combining accent stays with its letter
        {QStringLiteral("a\u200Db"), QStringLiteral("a\u200Db-")},        // a joiner extends the cluster before it
    };
    for (const Case& c : cases) {
        const QString name = JSONDiskCache::fileName(c.input);
        // A row ending in a hyphen gives only the readable part; the twelve digits after it are
        // then checked by form and not by value.
        if (c.expected.endsWith(QLatin1Char('-'))) {
            EXPECT_EQ(name.left(c.expected.size()), c.expected) << qPrintable(c.input);
            EXPECT_EQ(name.size(), c.expected.size() + 12) << qPrintable(c.input);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(name.right(12)).hasMatch());
        } else {
            EXPECT_EQ(name, c.expected) << qPrintable(c.input);
        }
    }
}

TEST(JSONDiskCacheFileName, CutsToEightyCharactersAndKeepsLongKeysApart)
{
    // Both keys share their first 80 characters, so after the cut only the digest can tell them
    // apart. It therefore has to cover the whole key and not the part that is kept.
    const QString common(80, QLatin1Char('a'));
    const QString first = JSONDiskCache::fileName(common + QStringLiteral("/one"));
    const QString second = JSONDiskCache::fileName(common + QStringLiteral("/two"));
    EXPECT_EQ(first.left(81), common + QLatin1Char('-'));
    // 80 characters, a hyphen and 12 digits make 93, which bounds the length of names built from
    // plain letters.
    EXPECT_EQ(first.size(), 80 + 1 + 12);
    EXPECT_NE(first, second);

    // Characters, not UTF-16 units: 90 decomposed "é" keep 80 clusters (160 units).
    QString accents;
    for (int i = 0; i < 90; ++i)
        accents += QStringLiteral("e\u0301");
    // Each accented letter here is two UTF-16 units, so 80 of them fill positions 0 to 159 and the
    // hyphen follows at 160. Cutting by units would keep only 40 letters.
    EXPECT_EQ(JSONDiskCache::fileName(accents).left(161), accents.left(160) + QLatin1Char('-'));
}

// MARK: - Users and scopes

TEST_F(JSONDiskCacheTest, SetUserMovesTheGenerationOnlyOnAChangeOfUser)
{
    struct Step {
        std::optional<QString> set;
        std::optional<QString> user;
        quint64 generation;
    };
    // The generation goes up on a change to another user and on a sign-out, and stays on a repeat.
    // When u1 comes back it gets 4, not its former 1, so work begun in the first sign-in stays
    // stale although the name is the same again.
    const Step steps[] = {
        {QStringLiteral(""), nobody, 0}, // empty counts as none: no change
        {u1, u1, 1},
        {u1, u1, 1},
        {QStringLiteral(""), nobody, 2},
        {nobody, nobody, 2},
        {u2, u2, 3},
        {u1, u1, 4},
    };
    EXPECT_EQ(cache->scope(), (Scope{nobody, 0}));
    for (const Step& s : steps) {
        cache->setUser(s.set);
        EXPECT_EQ(cache->currentUser(), s.user);
        EXPECT_EQ(cache->scope(), (Scope{s.user, s.generation}));
        EXPECT_TRUE(cache->isCurrent(s.user, s.generation));
        // The right name with the wrong number is not current: both parts of the scope have to
        // match.
        EXPECT_FALSE(cache->isCurrent(s.user, s.generation + 1));
    }
    EXPECT_FALSE(cache->isCurrent(nobody, 4));
    EXPECT_FALSE(cache->isCurrent(u2, 4));
    cache->clear();
    // Clearing signs the user out and moves the generation on, from 4 to 5, so scopes taken before
    // it are stale.
    EXPECT_EQ(cache->scope(), (Scope{nobody, 5}));
}

TEST_F(JSONDiskCacheTest, WithoutAUserNothingIsKept)
{
    const QString key = QStringLiteral("/feed");
    // The scope of nobody is current, yet there is no folder to keep the value in, so the write is
    // dropped without an error.
    cache->write(key, JSONValue(1), cache->scope());
    cache->write(key, JSONValue(1), nobody, std::nullopt);
    EXPECT_EQ(cache->read(key), std::nullopt);
    cache->drain();
    // Not even the root folder is made, so a program that was never signed in leaves no trace
    // here.
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(JSONDiskCacheTest, AWriteIsReadableAtOnceAndReachesTheDiskLater)
{
    const QString key = QStringLiteral("/feed");
    const JSONValue value = JSONValue::object({{QStringLiteral("a"), JSONValue(1)}});
    cache->setUser(u1);
    // The gate keeps the queued write from running, so the two checks below see the time between
    // the call and the file.
    QueueGate gate;
    gate.block(*cache);
    cache->write(key, value, cache->scope());
    EXPECT_EQ(cache->read(key), value);
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, key)));
    gate.open();
    cache->drain();
    EXPECT_EQ(fileValue(entry(*u1, key)), value);

    // Stands for the next start of the program, over the same files and with an empty memory. Its
    // load runs in the background, so the read has to wait for it.
    JSONDiskCache relaunched(root(), 3);
    relaunched.setUser(u1);
    relaunched.whenLoaded().waitForFinished();
    EXPECT_EQ(relaunched.read(key), value);
}

TEST_F(JSONDiskCacheTest, StoreRefusesAWrongOwnerOrGeneration)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    // After one sign-in the generation is 1. The three refused writes have a wrong user, a wrong
    // number (7) and no user with the right number. The last write passes without a number,
    // because none means that only the user is checked.
    cache->write(key, JSONValue(1), u2, std::nullopt);
    cache->write(key, JSONValue(2), u1, quint64(7));
    cache->write(key, JSONValue(3), nobody, quint64(1));
    EXPECT_EQ(cache->read(key), std::nullopt);
    cache->write(key, JSONValue(4), u1, std::nullopt);
    EXPECT_EQ(cache->read(key), JSONValue(4));
}

TEST_F(JSONDiskCacheTest, AStaleScopeNeitherReadsNorWrites)
{
    const QString key = QStringLiteral("/feed");
    const QString other = QStringLiteral("/other");
    // Both ways of ending a sign-in must give the same refusals; they differ only in what is left
    // on the disk.
    for (const bool byClear : {false, true}) {
        SCOPED_TRACE(byClear ? "clear" : "setUser(u2)");
        cache = std::make_unique<JSONDiskCache>(root(), 3);
        // Wipes what the previous round left under the same root.
        cache->clear();
        cache->setUser(u1);
        const Scope before = cache->scope();
        // Drained, so this one has its file before the switch; the next write does not.
        cache->write(other, JSONValue(1), before);
        cache->drain();
        QueueGate gate;
        gate.block(*cache);
        cache->write(key, JSONValue(2), before); // queued before the switch
        if (byClear)
            cache->clear();
        else
            cache->setUser(u2);
        // The old scope is refused although the file of one key is still there and the write of
        // the other is still queued.
        EXPECT_EQ(cache->read(key, before), std::nullopt);
        EXPECT_EQ(cache->read(other, before), std::nullopt);
        cache->write(QStringLiteral("/late"), JSONValue(3), before);
        EXPECT_FALSE(cache->removeEntry(other, before));
        // A stale scope gets no revision at all, so there is nothing to write with later.
        EXPECT_EQ(cache->readRevisioned(key, before), std::nullopt);
        gate.open();
        cache->drain();
        // The queued write checks the scope again when its turn comes. Without that second check
        // the answer of an ended sign-in would still reach the disk.
        EXPECT_FALSE(QFileInfo::exists(entry(*u1, key)));
        EXPECT_FALSE(QFileInfo::exists(entry(*u1, QStringLiteral("/late"))));
        EXPECT_EQ(QFileInfo::exists(entry(*u1, other)), !byClear); // the stale removal touched nothing
    }
}

// MARK: - Queued writes

TEST_F(JSONDiskCacheTest, TwoQuickStoresWriteTheFileOnceWithTheSecondValue)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    // Counts the commit of the first write, which is overtaken before its turn.
    CommitLog first;
    std::atomic<bool> fileAtFirstRelease{true};
    const QString path = entry(*u1, key);
    QueueGate gate;
    gate.block(*cache);
    // The callback looks for the file at the moment the first write lets its commit go. Seeing no
    // file there shows that the overtaken write was skipped and not written and then overwritten.
    cache->store(key, JSONValue(1), u1, std::nullopt,
                 grantingCommit(first, [&] { fileAtFirstRelease = QFileInfo::exists(path); }));
    cache->store(key, JSONValue(2), u1, std::nullopt);
    gate.open();
    cache->drain();
    // An overtaken write still takes and releases its commit once, so nobody waits for a lease
    // that never ends.
    EXPECT_EQ(first.released.load(), 1);
    EXPECT_FALSE(fileAtFirstRelease.load()); // the superseded write touched no file
    EXPECT_EQ(fileValue(path), JSONValue(2));
    EXPECT_EQ(cache->read(key), JSONValue(2));
}

TEST_F(JSONDiskCacheTest, ARemoveAfterAStoreDropsTheQueuedWrite)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    QueueGate gate;
    // Both calls have to be queued before either runs, or the write would already have its file
    // and the test would show a deletion instead.
    gate.block(*cache);
    cache->write(key, JSONValue(1), cache->scope());
    cache->remove(key);
    EXPECT_EQ(cache->read(key), std::nullopt);
    gate.open();
    cache->drain();
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, key)));
    EXPECT_EQ(cache->read(key), std::nullopt);

    // A removal marks the entry as gone; a later write must lift that mark, or the new value would
    // stay hidden.
    cache->write(key, JSONValue(2), cache->scope());
    EXPECT_EQ(cache->read(key), JSONValue(2));
}

TEST_F(JSONDiskCacheTest, RemoveEntryAnswersFalseOnlyForAStaleScope)
{
    const QString key = QStringLiteral("/feed");
    EXPECT_TRUE(cache->removeEntry(key)); // nothing there, no user: still true
    cache->setUser(u1);
    cache->write(key, JSONValue(1), cache->scope());
    cache->drain();
    // The user is right but generation 0 belongs to the time before the sign-in, so the removal is
    // refused and the file stays.
    EXPECT_FALSE(cache->removeEntry(key, Scope{u1, 0}));
    EXPECT_TRUE(QFileInfo::exists(entry(*u1, key)));
    EXPECT_TRUE(cache->removeEntry(key, cache->scope()));
    EXPECT_EQ(cache->read(key), std::nullopt);
    cache->drain();
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, key)));
}

TEST_F(JSONDiskCacheTest, TheCommitIsAcquiredOnTheQueueAndHeldUntilTheTrimIsDone)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    const Scope scope = cache->scope();
    CommitLog log;
    std::atomic<bool> fileWhileHeld{false};
    std::atomic<int> filesWhileHeld{0};
    const QString path = entry(*u1, key);
    // Fills the folder to its limit of three, so the write under test is the one that forces a
    // trim.
    for (int i = 0; i < 3; ++i)
        cache->write(QStringLiteral("/old%1").arg(i), JSONValue(i), scope);
    cache->drain();
    // Dates the files 100, 99 and 98 seconds back, which makes /old0 the one to go. Without this
    // the dates of three quick writes could be equal.
    for (int i = 0; i < 3; ++i)
        fs::last_write_time(toFs(entry(*u1, QStringLiteral("/old%1").arg(i))),
                            fs::file_time_type::clock::now() - std::chrono::seconds(100 - i));
    // Like the API client's commit: its check asks the cache, so the cache lock must be free.
    JSONDiskCache* c = cache.get();
    CapturedAuthCommit084 commit{[&, c]() {
        // The same question the queue's own check asks. If the cache called the commit with its
        // lock held, this line would wait for ever.
        if (!c->isCurrent(scope.user, scope.generation))
            throw CancellationError();
        ++log.acquired;
        // Runs when the queue lets the lease go. The file has to exist by then and the folder to
        // be back at three of its four files, so the commit covers both the write and the trim.
        return std::make_shared<AuthCommitLease084>([&] {
            fileWhileHeld = QFileInfo::exists(path);
            filesWhileHeld = entryCount(userFolder(*u1));
            ++log.released;
        });
    }};
    cache->store(key, JSONValue(1), u1, scope.generation, commit);
    cache->drain();
    EXPECT_EQ(log.acquired.load(), 1);
    EXPECT_EQ(log.released.load(), 1);
    EXPECT_TRUE(fileWhileHeld.load());
    EXPECT_EQ(filesWhileHeld.load(), 3); // already trimmed
}

// MARK: - Unreadable entries

TEST_F(JSONDiskCacheTest, AnInvalidFileIsLoggedOnceAndDeleted)
{
    const QString key = QStringLiteral("/chats/7/messages");
    // Planted before the sign-in, because files are read by the load that setUser() starts and not
    // by read().
    writeRaw(entry(*u1, key), "{\"broken\": ");
    CacheLog logs;
    cache->setUser(u1);
    cache->drain();
    EXPECT_EQ(cache->read(key), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, key)));
    // The second read must not find the file or log again: the entry was dropped for good the
    // first time.
    EXPECT_EQ(cache->read(key), std::nullopt);
    const auto lines = logs.captured();
    ASSERT_EQ(lines.size(), 1u);
    // The line names the key, not the hashed file name, so the log can be understood without the
    // folder at hand.
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_EQ(lines[0].text, QStringLiteral("кэш «/chats/7/messages» не читается — выбрасываем"));
}

// An entry is always written as one JSON document, so an empty or blank file is as broken
// as any other; a stored null is a value like any other.
TEST_F(JSONDiskCacheTest, AnEmptyOrBlankFileIsInvalidAndDeleted)
{
    // Signing in again loads the files planted meanwhile.
    const auto signInAgain = [this] {
        // Setting the same user again would be no change and would start no load, so the user is
        // signed out first.
        cache->setUser(nobody);
        cache->setUser(u1);
        cache->drain();
    };
    const QByteArray blanks[] = {"", " ", "\n", "\r\n\t "};
    for (const QByteArray& blank : blanks) {
        // Two of the blanks are one byte long and share a key. That works only because the first
        // file was deleted as broken before the second is planted.
        const QString key = QStringLiteral("/chats/blank%1").arg(blank.size());
        writeRaw(entry(*u1, key), blank);
        CacheLog logs;
        signInAgain();
        EXPECT_EQ(cache->read(key), std::nullopt) << blank.size();
        EXPECT_FALSE(QFileInfo::exists(entry(*u1, key))) << blank.size();
        EXPECT_EQ(cache->read(key), std::nullopt) << blank.size();
        EXPECT_EQ(logs.captured().size(), 1u) << blank.size();
    }
    const QString key = QStringLiteral("/chats/null");
    writeRaw(entry(*u1, key), "null");
    signInAgain();
    // The result is a value that is null, not the absence of a value. The two compare unequal, so
    // a mix-up would be noticed.
    EXPECT_EQ(cache->read(key), std::optional<JSONValue>(JSONValue()));
    cache->drain();
    EXPECT_TRUE(QFileInfo::exists(entry(*u1, key)));
}

TEST_F(JSONDiskCacheTest, AFileThatCannotBeReadAnswersAbsentSilently)
{
    const QString key = QStringLiteral("/feed");
    // Opening a folder as a file fails, which is a different case from a file whose text is
    // broken.
    ASSERT_TRUE(QDir().mkpath(entry(*u1, key))); // a folder where the file should be
    CacheLog logs;
    cache->setUser(u1);
    cache->drain();
    EXPECT_EQ(cache->read(key), std::nullopt);
    // Nothing was read, so nothing is known to be broken: no log line, and what stands in the
    // place is left alone.
    EXPECT_TRUE(logs.captured().empty());
    EXPECT_TRUE(QFileInfo(entry(*u1, key)).isDir());
}

// A load whose file is a pipe stays in flight until the test feeds it, so work
// can be done between the load's first look at the tables and its last.
class InFlightLoad {
public:
    // Signs the user in, which starts the load of the folder holding the pipe.
    InFlightLoad(JSONDiskCache& cache, const QString& path, const std::optional<QString>& user)
    {
        // A named pipe in place of the entry's file: to the load it looks like a file that does
        // not end until the test closes it.
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        cache.setUser(user);
        // Opening a pipe for writing blocks until someone opens it for reading, so getting past
        // this line proves that the load has reached the file.
        m_writer = ::open(QFile::encodeName(path).constData(), O_WRONLY); // waits for the load
        EXPECT_GE(m_writer, 0);
    }
    void finish(const QByteArray& bytes)
    {
        // The bytes and then the close let the load's reading end; without the close it would go
        // on waiting for more.
        EXPECT_EQ(::write(m_writer, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(m_writer);
    }

private:
    int m_writer = -1;
};

TEST_F(JSONDiskCacheTest, ALoadInFlightRechecksTheTablesBeforeKeepingAFile)
{
    const QString key = QStringLiteral("/feed");
    struct Case {
        const char* name;
        std::function<void(JSONDiskCache&)> meanwhile;
        QByteArray fileBytes;
        std::optional<JSONValue> answer; // while the load is in flight: memory only
        std::optional<JSONValue> readAfter;
    };
    // What happened in memory during the load beats the file: a removal stays removed, a store
    // keeps 5 and not the file's 1, and a switched user gets nothing. Only when nothing happened
    // is the file's value kept.
    const Case cases[] = {
        {"remove", [&](JSONDiskCache& c) { c.remove(key); }, "1", std::nullopt, std::nullopt},
        {"user switch", [](JSONDiskCache& c) { c.setUser(u2); }, "1", std::nullopt, std::nullopt},
        {"store", [&](JSONDiskCache& c) { c.write(key, JSONValue(5), c.scope()); }, "1", JSONValue(5), JSONValue(5)},
        {"nothing", [](JSONDiskCache&) {}, "1", std::nullopt, JSONValue(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache = std::make_unique<JSONDiskCache>(root(), 3);
        cache->clear();
        cache->drain(); // the wipe must not take the pipe
        ASSERT_TRUE(QDir().mkpath(userFolder(*u1)));
        // Returns with the load held in the middle of reading the file.
        InFlightLoad load(*cache, entry(*u1, key), u1);
        const Scope scope = cache->scope();
        c.meanwhile(*cache);
        // The load has not finished, and read() must not wait for it: it answers with what the
        // memory holds now.
        EXPECT_EQ(cache->read(key, scope), c.answer);
        load.finish(c.fileBytes);
        cache->drain();
        // Asked with the scope of the sign-in that began the load, so after a switch of user the
        // answer is none although the file was readable.
        EXPECT_EQ(cache->read(key, scope), c.readAfter);
    }
    // After a removal a later store makes the entry readable again.
    cache->setUser(u1);
    // Removal and store are repeated without a load under way, to show that the mark of a removal
    // is not left standing.
    cache->remove(key);
    cache->write(key, JSONValue(9), cache->scope());
    EXPECT_EQ(cache->read(key), JSONValue(9));
}

TEST_F(JSONDiskCacheTest, AnInvalidFileRewrittenDuringTheLoadKeepsItsNewFile)
{
    const QString key = QStringLiteral("/feed");
    ASSERT_TRUE(QDir().mkpath(userFolder(*u1)));
    CacheLog logs;
    InFlightLoad load(*cache, entry(*u1, key), u1);
    // Stored while the load is still reading the broken file, so the memory already has a newer
    // value when the load finds the text invalid.
    cache->write(key, JSONValue(2), cache->scope());
    load.finish("not json");
    cache->drain(); // the load deletes the pipe, then the queued write makes the new file
    // Deleting the broken file must not take the new one with it. The order on the queue, deletion
    // first and write second, is what saves the new file.
    EXPECT_EQ(fileValue(entry(*u1, key)), JSONValue(2));
    EXPECT_EQ(cache->read(key), JSONValue(2));
    EXPECT_EQ(logs.captured().size(), 1u);
}

// A read answers from memory and never opens a file: a file that appeared after
// the load is not read, even one that would hand its bytes to any reader at once.
TEST_F(JSONDiskCacheTest, ReadsNeverOpenAFile)
{
    cache->setUser(u1);
    // The sign-in's load has to be over before the pipes are made, or it would open them itself
    // and the test would prove nothing.
    cache->drain();
    const QString feed = QStringLiteral("/feed");
    const QString chats = QStringLiteral("/chats");
    const QString config = QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(userFolder(*u1)));
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/@public")));
    // One path for each of the three ways to read: an entry, the chat list and the public area.
    const QString paths[] = {entry(*u1, feed), entry(*u1, chats), publicEntry(config)};
    std::vector<std::thread> writers;
    for (const QString& path : paths) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Waits for a reader, then feeds it a valid entry.
        writers.emplace_back([path] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
            if (fd >= 0) {
                (void)!::write(fd, "1", 1);
                ::close(fd);
            }
        });
    }
    // If one of these calls opened its pipe, the waiting writer would hand it "1" and the answer
    // would be a value instead of none.
    EXPECT_EQ(cache->read(feed), std::nullopt);
    EXPECT_EQ(cache->readChatsSnapshot114(cache->scope()).result(), std::nullopt);
    EXPECT_EQ(cache->readPublic(config), std::nullopt);
    // Lets the writers go: a reader that opens without waiting.
    std::vector<int> readers;
    // Opening for reading without blocking succeeds at once and releases the writer waiting in its
    // own open.
    for (const QString& path : paths)
        readers.push_back(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK));
    // The writers are joined before the readers close. Closing first would leave a writer with a
    // pipe nobody reads, and its write would raise a signal that ends the program.
    for (auto& writer : writers)
        writer.join();
    for (const int fd : readers)
        ::close(fd);
}

// The lone user's folder is read while the launch goes on; what changed on the disk
// before the user is set is read again, and a second user's folder is left to its load.
TEST_F(JSONDiskCacheTest, TheEarlyReadOfTheLoneUserGivesWayToFilesChangedBeforeTheSignIn)
{
    const QString kept = QStringLiteral("/kept"), changed = QStringLiteral("/changed"),
                  gone = QStringLiteral("/gone"), added = QStringLiteral("/added");
    struct Case {
        const char* name;
        bool secondUser;
        bool changes;
        // The folder last changed long before the launch: the load may take the early read's
        // listing as it is while the folder stays as it was.
        bool still;
    };
    // The rows vary three things: whether a second user's folder stands in the way of an early
    // read, whether files change before the sign-in, and whether the folder's date is old enough
    // to trust the early listing.
    for (const Case& c : {Case{"one user", false, true, false}, Case{"two users", true, true, false},
                          Case{"unchanged", false, false, false}, Case{"one user, a still folder", false, true, true},
                          Case{"unchanged, a still folder", false, false, true}}) {
        SCOPED_TRACE(c.name);
        // The previous cache is ended first, so that it does not work in the folder while the
        // folder is removed.
        cache.reset();
        QDir(root()).removeRecursively();
        writeRaw(entry(*u1, kept), "1");
        writeRaw(entry(*u1, changed), "2");
        writeRaw(entry(*u1, gone), "3");
        if (c.secondUser)
            writeRaw(entry(*u2, kept), "9");
        if (c.still) {
            // The first of the two times is the last access, left as it is; the second is the last
            // change, set one hour back. It has to be done after the files are written, since
            // writing them dates the folder anew.
            const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(userFolder(*u1)).constData(), old, 0), 0);
        }
        cache = std::make_unique<JSONDiskCache>(root(), 10);
        // Lets the work begun at the start finish, so the changes below come after the early read
        // and not during it.
        cache->drain();
        if (c.changes) {
            // As a replacing write of the cache leaves it: another file under the name.
            ASSERT_TRUE(QFile::remove(entry(*u1, changed)));
            // The new text differs from the old in length as well as in content, and the file is a
            // new one under the same name.
            writeRaw(entry(*u1, changed), "[22]");
            ASSERT_TRUE(QFile::remove(entry(*u1, gone)));
            writeRaw(entry(*u1, added), "4");
        }
        cache->setUser(u1);
        // The comparison with the disk happens in the load that the sign-in starts, so the reads
        // have to wait for it.
        cache->whenLoaded().waitForFinished();
        EXPECT_EQ(cache->read(kept), JSONValue(1));
        // Without changes the early value 2 is used. With them the early value is out of date and
        // has to give way to the new text.
        EXPECT_EQ(cache->read(changed), c.changes ? JSONValue::fromData("[22]") : JSONValue(2));
        // A file that vanished must take its early-read value with it, or a deleted entry would
        // come back from memory.
        EXPECT_EQ(cache->read(gone), c.changes ? std::nullopt : std::optional<JSONValue>(JSONValue(3)));
        EXPECT_EQ(cache->read(added), c.changes ? std::optional<JSONValue>(JSONValue(4)) : std::nullopt);
    }
}

// A folder of many entries is read ahead by a few threads sharing it: every entry comes
// back, a broken one is dropped with its file, a folder among the files is no entry.
TEST_F(JSONDiskCacheTest, TheEarlyReadOfALargeFolderBringsEveryEntry)
{
    constexpr int count = 600;
    const QString broken = QStringLiteral("/broken");
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "a still folder" : "a folder changed lately");
        cache.reset();
        QDir(root()).removeRecursively();
        // Each file holds its own number, so a mix-up between the threads that share the folder
        // would show as a wrong value and not just as a missing one.
        for (int i = 0; i < count; ++i)
            writeRaw(entry(*u1, QStringLiteral("/k%1").arg(i)), QByteArray::number(i));
        // Half a document, as a write cut short would leave it.
        writeRaw(entry(*u1, broken), "{\"half");
        // Carries the ending of an entry, so the name alone cannot tell that it is not a file.
        ASSERT_TRUE(QDir().mkpath(userFolder(*u1) + QStringLiteral("/folder.json")));
        if (still) {
            const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(userFolder(*u1)).constData(), old, 0), 0);
        }
        // Room for twice the entries, so no eviction can explain a missing one.
        cache = std::make_unique<JSONDiskCache>(root(), 2 * count);
        cache->drain();
        cache->setUser(u1);
        cache->whenLoaded().waitForFinished();
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(cache->read(QStringLiteral("/k%1").arg(i)), JSONValue(i)) << i;
        EXPECT_EQ(cache->read(broken), std::nullopt);
        // The broken file is deleted on the queue, so the check for it waits once more.
        cache->drain();
        EXPECT_FALSE(QFileInfo::exists(entry(*u1, broken)));
        EXPECT_TRUE(QFileInfo(userFolder(*u1) + QStringLiteral("/folder.json")).isDir());
    }
}

// MARK: - Eviction

TEST_F(JSONDiskCacheTest, TheOldestFileByModificationDateIsEvicted)
{
    cache->setUser(u1);
    const Scope scope = cache->scope();
    const auto now = fs::file_time_type::clock::now();
    // Dated out of writing order: the third written is the oldest.
    const int ageSeconds[] = {300, 200, 400};
    for (int i = 0; i < 3; ++i) {
        cache->write(QStringLiteral("/k%1").arg(i), JSONValue(i), scope);
        cache->drain();
        // Each file is dated right after its own drain, when it is certain to exist.
        fs::last_write_time(toFs(entry(*u1, QStringLiteral("/k%1").arg(i))), now - std::chrono::seconds(ageSeconds[i]));
    }
    // Taken before the eviction, to see afterwards whether that eviction counts as a change of the
    // entry.
    const auto revision = cache->readRevisioned(QStringLiteral("/k2"), scope);
    cache->write(QStringLiteral("/k3"), JSONValue(3), scope);
    cache->drain();
    EXPECT_EQ(entryCount(userFolder(*u1)), 3);
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, QStringLiteral("/k2"))));
    EXPECT_EQ(cache->read(QStringLiteral("/k2")), std::nullopt); // the memory copy went too
    EXPECT_EQ(cache->read(QStringLiteral("/k0")), JSONValue(0));
    ASSERT_TRUE(revision);
    EXPECT_FALSE(cache->writeRevisioned(JSONValue(7), *revision)); // eviction bumps the version
}

// Tells a new file from an old one under the same name: a save that replaces the file gives
// another inode, writing in place or changing the date does not. Zero stands for a missing file.
quint64 inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

TEST_F(JSONDiskCacheTest, AnEqualValueIsNotSavedAgainButDatedAsWrittenNow)
{
    cache->setUser(u1);
    const Scope scope = cache->scope();
    // Builds the value anew on each call, so "equal" has to be found by comparing contents and not
    // by sharing storage.
    const auto list = [] {
        return JSONValue::object({{QStringLiteral("chats"), JSONValue(JSONArray{JSONValue(QStringLiteral("a"))})}});
    };
    // Written in this order, a few ms apart so that their dates differ.
    for (int i = 0; i < 3; ++i) {
        // /k0 is the oldest of the three after this loop and would be the first to go if its date
        // were not renewed.
        cache->write(QStringLiteral("/k%1").arg(i), i == 0 ? list() : JSONValue(i), scope);
        cache->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const QString k0 = entry(*u1, QStringLiteral("/k0"));
    const quint64 saved = inodeOf(k0);
    ASSERT_NE(saved, 0u);
    cache->write(QStringLiteral("/k0"), list(), scope); // equal, built anew
    cache->drain();
    EXPECT_EQ(inodeOf(k0), saved); // the atomic save would have made a new file
    EXPECT_EQ(fileValue(k0), list());
    // Dated now: the next file evicts /k1, the oldest written.
    cache->write(QStringLiteral("/k3"), JSONValue(3), scope);
    cache->drain();
    // The limit is three. The equal write moved /k0 to the newest place, so adding /k3 pushes out
    // /k1 and keeps /k0. Skipping the save without renewing the date would have lost an entry in
    // daily use.
    EXPECT_TRUE(QFileInfo::exists(k0));
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, QStringLiteral("/k1"))));
}

TEST_F(JSONDiskCacheTest, ALaterRunOnlyDatesTheEntriesItStoresUnchanged)
{
    struct Case {
        const char* name;
        bool secondUser; // two user folders: the folder is loaded at the sign-in, not read early
    };
    // The cache must know the files' contents after either way of loading, or it could not tell
    // that a value is unchanged.
    for (const Case c : {Case{"one user, read early", false}, Case{"two users, loaded at sign-in", true}}) {
        SCOPED_TRACE(c.name);
        cache = std::make_unique<JSONDiskCache>(root(), 10);
        cache->clear();
        if (c.secondUser) {
            // Leaves a folder of a second user behind, which rules out the early read at the next
            // start.
            cache->setUser(u2);
            cache->write(QStringLiteral("/other"), JSONValue(9), cache->scope());
        }
        cache->setUser(u1);
        for (int i = 0; i < 3; ++i)
            cache->write(QStringLiteral("/k%1").arg(i), JSONValue(i), cache->scope());
        cache.reset(); // the run ends; its writes are finished
        const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        std::vector<quint64> inodes;
        for (int i = 0; i < 3; ++i) {
            const QString path = entry(*u1, QStringLiteral("/k%1").arg(i));
            // Dates the files back by an hour, so a renewed date can be told from the one the
            // earlier run left.
            fs::last_write_time(toFs(path), hourAgo);
            inodes.push_back(inodeOf(path));
            ASSERT_NE(inodes.back(), 0u);
        }

        cache = std::make_unique<JSONDiskCache>(root(), 10);
        cache->setUser(u1);
        cache->whenLoaded().waitForFinished();
        // Two equal values and one changed, to see both treatments in one run: /k0 and /k1 are
        // only dated, /k2 goes from 2 to 20 and is saved.
        cache->write(QStringLiteral("/k0"), JSONValue(0), cache->scope());
        cache->write(QStringLiteral("/k1"), JSONValue(1), cache->scope());
        cache->write(QStringLiteral("/k2"), JSONValue(20), cache->scope());
        cache->drain();
        // A border between the hour-old dates and now, wide enough not to depend on the speed of
        // the machine or the step of the file clock.
        const auto minuteAgo = fs::file_time_type::clock::now() - std::chrono::minutes(1);
        for (int i = 0; i < 2; ++i) {
            const QString path = entry(*u1, QStringLiteral("/k%1").arg(i));
            EXPECT_EQ(inodeOf(path), inodes[std::size_t(i)]) << i; // not saved again
            EXPECT_EQ(fileValue(path), JSONValue(i));
            EXPECT_GT(fs::last_write_time(toFs(path)), minuteAgo) << i; // but dated as written now
        }
        const QString changed = entry(*u1, QStringLiteral("/k2"));
        // The changed value gets a new file in place of the old one.
        EXPECT_NE(inodeOf(changed), inodes[2]);
        EXPECT_EQ(fileValue(changed), JSONValue(20));
    }
}

TEST_F(JSONDiskCacheTest, AnEqualValueIsSavedAgainWhenTheFileChangedSinceItsSave)
{
    const QString key = QStringLiteral("/chats");
    const JSONValue value = JSONValue::object({{QStringLiteral("a"), JSONValue(1)}});
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
    };
    // Skipping an equal write is right only if the file is still the one the cache saved. Each row
    // breaks that in another way, and in each the value has to be on the disk again afterwards.
    const Case cases[] = {
        {"deleted", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
        {"overwritten in place", [](const QString& path) { writeRaw(path, R"({"a":2})"); }},
        {"replaced by another file", [](const QString& path) {
             writeRaw(path + QStringLiteral(".new"), R"({"a":3})");
             // Renaming puts a different file under the same name in one step, as an outside
             // program that saves safely would do.
             ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                                QFile::encodeName(path).constData()), 0);
         }},
        {"dated by hand", [](const QString& path) {
             fs::last_write_time(toFs(path), fs::file_time_type::clock::now() - std::chrono::hours(1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache = std::make_unique<JSONDiskCache>(root(), 3);
        cache->clear();
        cache->setUser(u1);
        cache->write(key, value, cache->scope());
        cache->drain();
        const QString path = entry(*u1, key);
        // Done behind the cache's back: its memory still holds the value, so comparing with the
        // memory alone would skip the write.
        c.change(path);
        cache->write(key, value, cache->scope());
        cache->drain();
        EXPECT_EQ(fileValue(path), value);
        // For the file dated by hand the contents were right all along, so only this line shows
        // that the write did something.
        EXPECT_GT(fs::last_write_time(toFs(path)), fs::file_time_type::clock::now() - std::chrono::minutes(1));
    }
}

TEST_F(JSONDiskCacheTest, TheFourHundredAndFirstFileEvictsTheOldest)
{
    // A cache of its own with the real limit, over the fixture's root; the fixture's small cache
    // has no user and stays idle.
    JSONDiskCache full(root(), JSONDiskCache::maxFiles);
    full.setUser(u1);
    const Scope scope = full.scope();
    for (int i = 0; i < 400; ++i)
        full.write(QStringLiteral("/k%1").arg(i), JSONValue(i), scope);
    full.drain();
    const auto now = fs::file_time_type::clock::now();
    // Dates the files from 1000 seconds back upward, one second apart, so /k0 is clearly the
    // oldest and the order does not hang on how fast the loop ran.
    for (int i = 0; i < 400; ++i)
        fs::last_write_time(toFs(entry(*u1, QStringLiteral("/k%1").arg(i))), now - std::chrono::seconds(1000 - i));
    EXPECT_EQ(entryCount(userFolder(*u1)), 400);
    full.write(QStringLiteral("/k400"), JSONValue(400), scope);
    full.drain();
    // One came and one went: the trim removes just enough to get back to the limit, so /k1 is
    // still there.
    EXPECT_EQ(entryCount(userFolder(*u1)), 400);
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, QStringLiteral("/k0"))));
    EXPECT_EQ(full.read(QStringLiteral("/k0")), std::nullopt);
    EXPECT_EQ(full.read(QStringLiteral("/k1")), JSONValue(1));
    EXPECT_EQ(full.read(QStringLiteral("/k400")), JSONValue(400));
}

TEST_F(JSONDiskCacheTest, AFullFolderKeepsTheNewestWrittenThroughManyWrites)
{
    JSONDiskCache small(root(), 5);
    small.setUser(u1);
    const Scope scope = small.scope();
    // Apart by more than the file system's clock step, so that no two share a date.
    const auto put = [&](int key, int value) {
        // Drained each time, so the files get their dates one by one and in the order of the
        // calls.
        small.write(QStringLiteral("/k%1").arg(key), JSONValue(value), scope);
        small.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
    };
    // With a limit of five, these twelve writes leave /k7 to /k11.
    for (int i = 0; i < 12; ++i)
        put(i, i);
    put(2, 102); // written again: the newest now
    put(12, 12);
    // Gone from outside: it is no longer counted.
    ASSERT_TRUE(QFile::remove(entry(*u1, QStringLiteral("/k9"))));
    // Trace: writing /k2 anew evicts /k7, and /k12 evicts /k8. That leaves 9, 10, 11, 2 and 12;
    // with /k9 deleted by hand only four remain, so /k13 fits without an eviction. A count kept in
    // memory and not corrected would have evicted /k10 here.
    put(13, 13);
    EXPECT_EQ(entryCount(userFolder(*u1)), 5);
    for (const int kept : {10, 11, 2, 12, 13})
        EXPECT_TRUE(QFileInfo::exists(entry(*u1, QStringLiteral("/k%1").arg(kept)))) << kept;
    EXPECT_EQ(small.read(QStringLiteral("/k2")), JSONValue(102));
    EXPECT_EQ(small.read(QStringLiteral("/k8")), std::nullopt);
    EXPECT_EQ(small.read(QStringLiteral("/k7")), std::nullopt);
}

// Pads the number with zeros to twelve digits, so 7 ends in 000000000007 and the keys have one
// length and differ only there.
QString chatAvatarKey(int i) { return QStringLiteral("/chats/0b5e6a2c-7f41-4c3d-9a8e-%1/avatar").arg(i, 12, 10, QLatin1Char('0')); }

JSONValue chatAvatar(int i, const QString& url)
{
    // The key begins with a slash, so part 0 is empty, part 1 is "chats" and part 2 is the chat's
    // id.
    return JSONValue::object({{QStringLiteral("chatId"), JSONValue(chatAvatarKey(i).section(u'/', 2, 2))},
                              {QStringLiteral("avatarUrl"), JSONValue(url)}});
}

TEST_F(JSONDiskCacheTest, TheAvatarsOfALongChatListEvictNoAnswerAndAreNotWrittenAgainUnchanged)
{
    // More avatars than the limit of 400 files, so if they were counted they would push the three
    // answers out.
    constexpr int chats = 600;
    const QStringList answers = {QStringLiteral("/chats"), QStringLiteral("/chats/c1/members"), QStringLiteral("/pins")};
    cache = std::make_unique<JSONDiskCache>(root(), JSONDiskCache::maxFiles);
    cache->setUser(u1);
    for (const QString& key : answers)
        cache->write(key, JSONValue(key), cache->scope());
    cache->drain();
    // The answers are the oldest files: every avatar is written after them.
    for (int i = 0; i < chats; ++i)
        cache->writeUncounted(chatAvatarKey(i), chatAvatar(i, QStringLiteral("a")), u1, std::nullopt);
    // Ending the cache finishes its queued writes, so the files can be looked at without a drain.
    cache.reset(); // the run ends
    for (const QString& key : answers)
        EXPECT_EQ(fileValue(entry(*u1, key)), JSONValue(key)) << qPrintable(key);
    // 600 avatars and 3 answers make 603 files, well over the limit, and none was evicted.
    EXPECT_EQ(entryCount(userFolder(*u1)), chats + int(answers.size()));

    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::vector<quint64> inodes;
    for (int i = 0; i < chats; ++i) {
        const QString path = entry(*u1, chatAvatarKey(i));
        // Dated back so that a renewed date would be seen in the second run.
        fs::last_write_time(toFs(path), hourAgo);
        inodes.push_back(inodeOf(path));
    }
    // The next start loads the same list: one chat's avatar changed.
    cache = std::make_unique<JSONDiskCache>(root(), JSONDiskCache::maxFiles);
    cache->setUser(u1);
    cache->whenLoaded().waitForFinished();
    for (int i = 0; i < chats; ++i)
        cache->writeUncounted(chatAvatarKey(i), chatAvatar(i, i == 7 ? QStringLiteral("b") : QStringLiteral("a")), u1,
                              std::nullopt);
    cache->drain();
    for (int i = 0; i < chats; ++i) {
        const QString path = entry(*u1, chatAvatarKey(i));
        // The one changed avatar is checked by its contents; it has to be saved, so its inode and
        // date are free to differ.
        if (i == 7) {
            EXPECT_EQ(fileValue(path), chatAvatar(7, QStringLiteral("b")));
            continue;
        }
        ASSERT_EQ(inodeOf(path), inodes[std::size_t(i)]) << i;
        // A counted entry stored unchanged gets a new date, because the date decides who is
        // evicted. Uncounted entries are not evicted, so the date is not needed and 599 file
        // changes are saved.
        ASSERT_EQ(fs::last_write_time(toFs(path)), hourAgo) << i; // not even dated
    }
    for (const QString& key : answers)
        EXPECT_EQ(cache->read(key), JSONValue(key)) << qPrintable(key);

    // The limit still holds the other answers: the oldest of them go, no avatar does.
    for (int i = 0; i < JSONDiskCache::maxFiles; ++i)
        cache->write(QStringLiteral("/k%1").arg(i), JSONValue(i), cache->scope());
    cache->drain();
    // 600 uncounted and 400 counted files: the new keys displaced only the three older answers.
    EXPECT_EQ(entryCount(userFolder(*u1)), chats + JSONDiskCache::maxFiles);
    EXPECT_EQ(cache->read(QStringLiteral("/chats")), std::nullopt);
    for (int i = 0; i < chats; ++i)
        ASSERT_TRUE(QFileInfo::exists(entry(*u1, chatAvatarKey(i)))) << i;
}

// A list left by an earlier run: its live names keep their entries beside the limit, and
// the names of gone files, of other folders and repeated ones leave the list.
TEST_F(JSONDiskCacheTest, TheUncountedListOfAnEarlierRunKeepsItsEntriesAndDropsWhatIsGone)
{
    const QString folder = userFolder(*u1);
    // Built the way the cache builds its names, because the list holds file names and not keys.
    const QString kept = JSONDiskCache::fileName(chatAvatarKey(1)) + QStringLiteral(".json");
    const QString gone = JSONDiskCache::fileName(chatAvatarKey(2)) + QStringLiteral(".json");
    writeRaw(folder + QLatin1Char('/') + kept, chatAvatar(1, QStringLiteral("a")).encoded());
    // A file of that name one folder up is not this folder's.
    writeRaw(root() + QLatin1Char('/') + kept, QByteArray("1"));
    // The list lies beside the user's folder, one file name a line. Of its four lines the first is
    // valid, the second has no file, the third leads out of the folder to a file that does exist,
    // and the fourth repeats the first.
    writeRaw(folder + QStringLiteral(".uncounted"),
             (kept + u'\n' + gone + u'\n' + QStringLiteral("../") + kept + u'\n' + kept + u'\n').toUtf8());
    // An hour old, so it would be the first to be evicted if the cache failed to take it for
    // uncounted.
    fs::last_write_time(toFs(folder + QLatin1Char('/') + kept), fs::file_time_type::clock::now() - std::chrono::hours(1));

    // A limit of one leaves room for a single counted file.
    cache = std::make_unique<JSONDiskCache>(root(), 1);
    cache->setUser(u1);
    cache->whenLoaded().waitForFinished();
    // The second write evicts the first, which shows that the limit is at work while the listed
    // entry stays out of it.
    cache->write(QStringLiteral("/a"), JSONValue(1), cache->scope());
    cache->write(QStringLiteral("/b"), JSONValue(2), cache->scope());
    cache->drain();

    EXPECT_EQ(fileValue(folder + QLatin1Char('/') + kept), chatAvatar(1, QStringLiteral("a")));
    EXPECT_EQ(fileValue(entry(*u1, QStringLiteral("/a"))), std::nullopt);
    EXPECT_EQ(fileValue(entry(*u1, QStringLiteral("/b"))), JSONValue(2));
    QFile list(folder + QStringLiteral(".uncounted"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Only the valid name is left, once, with its line end. The list is therefore rewritten and
    // not just added to.
    EXPECT_EQ(QString::fromUtf8(list.readAll()), kept + u'\n');
    // Written again unchanged, the entry is not listed twice.
    list.close();
    cache->writeUncounted(chatAvatarKey(1), chatAvatar(1, QStringLiteral("a")), u1, std::nullopt);
    cache->drain();
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(list.readAll()), kept + u'\n');
}

// MARK: - Files on disk

TEST_F(JSONDiskCacheTest, FoldersAndFilesArePrivateToTheUser)
{
    cache->setUser(u1);
    cache->write(QStringLiteral("/feed"), JSONValue(1), cache->scope());
    cache->writePublic(QStringLiteral("/config"), JSONValue(2));
    cache->drain();
    // The folders are checked as well as the files: 0700 on the folders keeps other users from
    // even listing the names.
    EXPECT_EQ(modeOf(root()), 0700u);
    EXPECT_EQ(modeOf(userFolder(*u1)), 0700u);
    EXPECT_EQ(modeOf(root() + QStringLiteral("/@public")), 0700u);
    EXPECT_EQ(modeOf(entry(*u1, QStringLiteral("/feed"))), 0600u);
    EXPECT_EQ(modeOf(publicEntry(QStringLiteral("/config"))), 0600u);

    // A rewrite keeps the file private, whatever it was before.
    ::chmod(QFile::encodeName(entry(*u1, QStringLiteral("/feed"))).constData(), 0644);
    // A different value, so the file is really saved again; an equal one might only have been
    // dated. The new file has to get 0600 and not take over the 0644 of the old one.
    cache->write(QStringLiteral("/feed"), JSONValue(3), cache->scope());
    cache->drain();
    EXPECT_EQ(modeOf(entry(*u1, QStringLiteral("/feed"))), 0600u);
}

TEST_F(JSONDiskCacheTest, AFailedWriteIsLoggedWithItsKey)
{
    const QString key = QStringLiteral("/feed");
    struct Case {
        const char* name;
        JSONValue value;
        bool occupyFolder;
    };
    // Two stages can fail: turning the value into text, since JSON has no form for NaN, and making
    // the folder, since a file already has its name.
    const Case cases[] = {
        {"unencodable value", JSONValue(std::numeric_limits<double>::quiet_NaN()), false},
        {"folder cannot be made", JSONValue(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache = std::make_unique<JSONDiskCache>(root(), 3);
        cache->clear();
        cache->drain();
        cache->setUser(u1);
        // The file is planted after the sign-in and after the wipe has been drained, so neither
        // the wipe nor the load can remove it first.
        if (c.occupyFolder)
            writeRaw(userFolder(*u1), "a file where the folder goes");
        CacheLog logs;
        cache->write(key, c.value, cache->scope());
        cache->drain();
        const auto lines = logs.captured();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, QtCriticalMsg);
        EXPECT_TRUE(lines[0].text.startsWith(QStringLiteral("кэш «/feed» не записан: "))) << qPrintable(lines[0].text);
        // The message must not carry the path of the folder, which on a real machine would put the
        // user's home folder into the log.
        EXPECT_FALSE(lines[0].text.contains(tmp.path()));
        EXPECT_TRUE(cache->read(key).has_value()); // kept in memory for this sign-in
    }
}

TEST_F(JSONDiskCacheTest, ARefusedCommitLogsNothingAndWritesNothing)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    CacheLog logs;
    cache->store(key, JSONValue(1), u1, std::nullopt, refusingCommit());
    cache->drain();
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, key)));
    // A refusal is a normal outcome, not a failure, so unlike a failed write it leaves no line in
    // the log.
    EXPECT_TRUE(logs.captured().empty());
}

// MARK: - Answers of a finished sign-in

TEST_F(JSONDiskCacheTest, AnAnswerThatNeverReachedTheDiskIsNotServedToALaterSignIn)
{
    const QString key = QStringLiteral("/feed");
    struct Case {
        const char* name;
        std::function<void(JSONDiskCacheTest&, JSONDiskCache&)> write;
    };
    // Four ways in which a value can sit in memory without a file. In each the same user signs out
    // and in again, and the value must not be taken over from the earlier sign-in.
    const Case cases[] = {
        {"write queued across the sign-out",
         [&](JSONDiskCacheTest&, JSONDiskCache& c) {
             QueueGate gate;
             gate.block(c);
             c.store(key, JSONValue(1), u1, std::nullopt);
             // Out and in again gives the same user but a new generation, so the queued write is
             // refused when its turn comes.
             c.setUser(nobody);
             c.setUser(u1);
             gate.open();
             c.drain();
         }},
        {"refused commit",
         [&](JSONDiskCacheTest&, JSONDiskCache& c) {
             c.store(key, JSONValue(1), u1, std::nullopt, refusingCommit());
             c.drain();
             c.setUser(nobody);
             c.setUser(u1);
         }},
        {"refused commit of a revisioned write",
         [&](JSONDiskCacheTest&, JSONDiskCache& c) {
             const auto revision = c.readRevisioned(key, c.scope());
             ASSERT_TRUE(revision);
             // Accepted, because the revision still fits; the refusal comes later on the queue.
             // The result therefore does not say that the value reached the disk.
             ASSERT_TRUE(c.writeRevisioned(JSONValue(1), *revision, refusingCommit()));
             c.drain();
             c.setUser(nobody);
             c.setUser(u1);
         }},
        {"failed disk write",
         [&](JSONDiskCacheTest& t, JSONDiskCache& c) {
             // A file stands where the user's folder belongs, so the write fails after its commit
             // and not before.
             writeRaw(t.userFolder(*u1), "a file where the folder goes");
             c.store(key, JSONValue(1), u1, std::nullopt);
             c.drain();
             c.setUser(nobody);
             c.setUser(u1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache = std::make_unique<JSONDiskCache>(root(), 3);
        cache->clear();
        cache->drain();
        cache->setUser(u1);
        c.write(*this, *cache);
        cache->drain(); // the later sign-in's load has run
        EXPECT_EQ(cache->currentUser(), u1);
        EXPECT_EQ(cache->read(key), std::nullopt);
    }
}

TEST_F(JSONDiskCacheTest, ARefusedCommitForgetsItsAnswerButNotANewerOne)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    {
        // Hold the queue so the refused write cannot run before the first read.
        QueueGate first;
        // The gate's own write is refused too, but under another key, so it cannot be mistaken for
        // the one tested here.
        first.block(*cache);
        cache->store(key, JSONValue(1), u1, std::nullopt, refusingCommit());
        EXPECT_EQ(cache->read(key), JSONValue(1)); // held at once, like every write
        first.open();
    }
    cache->drain();
    EXPECT_EQ(cache->read(key), std::nullopt);

    QueueGate gate;
    gate.block(*cache);
    // The refusal of 2 is handled when 3 is already in memory. Forgetting the entry blindly would
    // lose 3, so the queue has to see that the value is no longer its own.
    cache->store(key, JSONValue(2), u1, std::nullopt, refusingCommit());
    cache->store(key, JSONValue(3), u1, std::nullopt);
    gate.open();
    cache->drain();
    EXPECT_EQ(cache->read(key), JSONValue(3));
    EXPECT_EQ(fileValue(entry(*u1, key)), JSONValue(3));
}

TEST_F(JSONDiskCacheTest, WrittenEntriesSurviveSigningOutAndInAgain)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    cache->write(key, JSONValue(1), cache->scope());
    cache->drain();
    cache->setUser(nobody);
    cache->setUser(u1);
    // The sign-in loads the file in the background; reading sooner could find the memory still
    // empty.
    cache->whenLoaded().waitForFinished();
    EXPECT_EQ(cache->read(key), JSONValue(1));
}

// MARK: - Wipe

TEST_F(JSONDiskCacheTest, ClearingAMissingFolderLeavesTheDiskUsable)
{
    // Makes sure the test starts from the missing folder and not from one left behind by the
    // fixture.
    ASSERT_FALSE(QFileInfo::exists(root()));
    // A folder that is not there counts as wiped. Taken for a failure it would block the disk, as
    // the test of the failed wipe shows.
    cache->clear();
    cache->setUser(u1);
    cache->write(QStringLiteral("/feed"), JSONValue(1), cache->scope());
    cache->drain();
    EXPECT_EQ(fileValue(entry(*u1, QStringLiteral("/feed"))), JSONValue(1));
}

TEST_F(JSONDiskCacheTest, ClearRemovesEveryUserAndThePublicArea)
{
    cache->setUser(u1);
    cache->write(QStringLiteral("/feed"), JSONValue(1), cache->scope());
    cache->writePublic(QStringLiteral("/config"), JSONValue(2));
    cache->drain();
    // A file the cache did not write goes as well, because the root is removed whole and not entry
    // by entry.
    writeRaw(root() + QStringLiteral("/stray.txt"), "x");
    cache->clear();
    cache->drain();
    EXPECT_FALSE(QFileInfo::exists(root()));
    EXPECT_EQ(cache->currentUser(), nobody);
    // The load of the new sign-in finds nothing, which shows that neither memory nor disk kept the
    // old value.
    cache->setUser(u1);
    cache->drain();
    EXPECT_EQ(cache->read(QStringLiteral("/feed")), std::nullopt);
    EXPECT_EQ(cache->readPublic(QStringLiteral("/config")), std::nullopt);
}

TEST(JSONDiskCacheWipe, AFailedWipeBlocksTheDiskUntilAWipeSucceeds)
{
    QTemporaryDir tmp;
    // The cache reaches its root through a link. The test can then break the path for the wipe and
    // mend it again while the files stay where they are.
    const QString real = tmp.path() + QStringLiteral("/real");
    const QString link = tmp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, link));
    const QString root = link + QStringLiteral("/cache_json");
    const QString realRoot = real + QStringLiteral("/cache_json");
    const auto entryIn = [&](const QString& base, const QString& key) {
        return base + QLatin1Char('/') + JSONDiskCache::fileName(*u1) + QLatin1Char('/') + JSONDiskCache::fileName(key)
            + QStringLiteral(".json");
    };
    JSONDiskCache cache(root, 3);
    cache.setUser(u1);
    cache.write(QStringLiteral("/feed"), JSONValue(1), cache.scope());
    cache.drain();
    ASSERT_TRUE(QFileInfo::exists(entryIn(realRoot, QStringLiteral("/feed"))));

    // A link that points at itself: the wipe fails with something other than "no such file".
    ASSERT_TRUE(QFile::remove(link));
    // Resolving this link never ends, so the system reports an error that cannot be taken for a
    // missing folder.
    ASSERT_EQ(::symlink("link", QFile::encodeName(link).constData()), 0);
    cache.clear();
    // The wipe has to run while the link is broken; without the drain the link could be mended
    // first and the wipe would succeed.
    cache.drain(); // the wipe runs on the queue
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(real, link));

    // The old files can be reached again from here on, and that is the danger: they should have
    // been deleted, so the cache must not serve them.
    cache.setUser(u1);
    cache.drain();
    EXPECT_EQ(cache.read(QStringLiteral("/feed")), std::nullopt); // the file is there, but not read
    cache.write(QStringLiteral("/new"), JSONValue(2), cache.scope());
    // Blocked means that the memory takes nothing either, so a value does not appear to be kept
    // when it cannot be.
    EXPECT_EQ(cache.read(QStringLiteral("/new")), std::nullopt);
    cache.writePublic(QStringLiteral("/config"), JSONValue(3));
    EXPECT_EQ(cache.readPublic(QStringLiteral("/config")), std::nullopt);
    // Still true: the answer speaks of the scope, which is current, and not of a file being
    // deleted.
    EXPECT_TRUE(cache.removeEntry(QStringLiteral("/feed")));
    const auto revision = cache.readRevisioned(QStringLiteral("/feed"), cache.scope());
    ASSERT_TRUE(revision);
    // A revision is given out, but it names no file while the disk is blocked.
    EXPECT_EQ(revision->file, std::nullopt);
    cache.drain();
    // Neither the removal nor the writes reached the disk: the old file is still there and the new
    // one was not made.
    EXPECT_TRUE(QFileInfo::exists(entryIn(realRoot, QStringLiteral("/feed")))); // no file touched
    EXPECT_FALSE(QFileInfo::exists(entryIn(realRoot, QStringLiteral("/new"))));

    cache.clear(); // succeeds now
    cache.drain();
    EXPECT_FALSE(QFileInfo::exists(realRoot));
    cache.setUser(u1);
    // The successful wipe lifts the block, so writing works again in the same cache and without a
    // restart.
    cache.write(QStringLiteral("/new"), JSONValue(4), cache.scope());
    cache.drain();
    EXPECT_EQ(fileValue(entryIn(realRoot, QStringLiteral("/new"))), JSONValue(4));
}

// MARK: - Public area

TEST_F(JSONDiskCacheTest, PublicEntriesNeedNoUserAndSurviveUserChangesButNotClear)
{
    const QString key = QStringLiteral("/app/config");
    cache->writePublic(key, JSONValue(1));
    // Readable before any user is set, as the program needs such values before the sign-in.
    EXPECT_EQ(cache->readPublic(key), JSONValue(1));
    cache->setUser(u1);
    QueueGate gate;
    gate.block(*cache);
    cache->writePublic(key, JSONValue(2));
    cache->setUser(u2); // before the file is written
    // A write for a user would be refused after this switch; a public one belongs to nobody and
    // goes on.
    EXPECT_EQ(cache->readPublic(key), JSONValue(2));
    gate.open();
    cache->drain();
    EXPECT_EQ(fileValue(publicEntry(key)), JSONValue(2));
    EXPECT_EQ(cache->read(key), std::nullopt); // not a user entry

    JSONDiskCache relaunched(root(), 3);
    // No user is set: the public area is loaded when the cache starts.
    relaunched.whenLoaded().waitForFinished();
    EXPECT_EQ(relaunched.readPublic(key), JSONValue(2));

    cache->clear();
    // Gone from memory at once, before the queue has deleted the file.
    EXPECT_EQ(cache->readPublic(key), std::nullopt);
    cache->drain();
    EXPECT_FALSE(QFileInfo::exists(publicEntry(key)));
}

TEST_F(JSONDiskCacheTest, PublicWritesAreNotTrimmed)
{
    for (int i = 0; i < 5; ++i)
        cache->writePublic(QStringLiteral("/p%1").arg(i), JSONValue(i));
    cache->drain();
    // Five files under a limit of three: the limit is one for user folders and does not apply
    // here.
    EXPECT_EQ(entryCount(root() + QStringLiteral("/@public")), 5);
}

// MARK: - Disabled and default caches

TEST(JSONDiskCacheDisabled, RemembersNothing)
{
    JSONDiskCache& cache = JSONDiskCache::disabled();
    // One object for the whole program, so callers may compare and keep its address.
    EXPECT_EQ(&cache, &JSONDiskCache::disabled());
    cache.setUser(u1);
    const QString key = QStringLiteral("/chats");
    cache.write(key, JSONValue(1), cache.scope());
    cache.store(key, JSONValue(1), u1, std::nullopt);
    cache.writePublic(key, JSONValue(1));
    EXPECT_EQ(cache.read(key), std::nullopt);
    EXPECT_EQ(cache.readPublic(key), std::nullopt);
    EXPECT_EQ(cache.readChatsSnapshot114(cache.scope()).result(), std::nullopt);
    const auto revision = cache.readRevisioned(key, cache.scope());
    // Revisions are given out and their writes accepted as usual, so code using the cache needs no
    // special path for the disabled one; it simply finds nothing later.
    ASSERT_TRUE(revision);
    EXPECT_TRUE(cache.writeRevisioned(JSONValue(1), *revision));
    EXPECT_EQ(cache.read(key), std::nullopt);
    cache.drain();
    // The object is shared with the rest of the program, so its user is reset and later tests do
    // not find u1 signed in.
    cache.setUser(nobody);
}

class JSONDiskCacheHomeTest : public test::TempHomeTest {};

TEST_F(JSONDiskCacheHomeTest, TheDefaultRootIsInTheSupportFolder)
{
    const auto root = JSONDiskCache::defaultRoot();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->startsWith(home.dataHome())) << qPrintable(*root);
    EXPECT_TRUE(root->endsWith(QStringLiteral("/cache_json")));
    EXPECT_FALSE(QFileInfo::exists(*root)); // made by the first write
    JSONDiskCache cache(root, JSONDiskCache::maxFiles);
    cache.setUser(u1);
    cache.write(QStringLiteral("/feed"), JSONValue(1), cache.scope());
    cache.drain();
    EXPECT_TRUE(QFileInfo(*root).isDir());
}

TEST_F(JSONDiskCacheHomeTest, EveryFolderUnderTheDefaultRootIsPrivateWhateverTheUmask)
{
    // With a mask of 000 a new folder would keep every bit it is asked for, and with 022 others
    // could still read it. The result must be 0700 under both, so it cannot be left to the mask.
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        SCOPED_TRACE(mask);
        // A new home for each round, so the folders are made under the mask being tested and not
        // found from before.
        test::TempHome fresh;
        // The mask belongs to the whole process. The block below ends the cache, and with it the
        // work on its queue, before the old mask is put back.
        const mode_t old = ::umask(mask);
        {
            JSONDiskCache cache(JSONDiskCache::defaultRoot(), JSONDiskCache::maxFiles);
            cache.setUser(u1);
            cache.write(QStringLiteral("/feed"), JSONValue(1), cache.scope());
            cache.writePublic(QStringLiteral("/config"), JSONValue(2));
            cache.drain();
        }
        ::umask(old);
        // The program's own folder above the cache is made by the same first write, so it has to
        // be private too.
        const QString support = fresh.dataHome() + QStringLiteral("/qelt");
        for (const QString& folder : {support, support + QStringLiteral("/cache_json"),
                                      support + QStringLiteral("/cache_json/") + JSONDiskCache::fileName(*u1),
                                      support + QStringLiteral("/cache_json/@public")})
            EXPECT_EQ(modeOf(folder), 0700u) << qPrintable(folder);
    }
}

// MARK: - Leftovers

TEST_F(JSONDiskCacheTest, UnfinishedWritesOfDeadProcessesAreRemovedAtStart)
{
    const QString key = QStringLiteral("/feed");
    for (const bool anotherCacheLive : {false, true}) {
        SCOPED_TRACE(anotherCacheLive ? "another cache is live" : "alone");
        // The fixture's cache works on the same root and would count as a live one, which would
        // spoil the case "alone".
        cache.reset();
        std::unique_ptr<JSONDiskCache> other;
        if (anotherCacheLive) {
            other = std::make_unique<JSONDiskCache>(root(), 3);
            other->drain();
        }
        const QString entryFile = entry(*u1, key);
        // The shape of an unfinished write: the entry's name, a dot and six more characters.
        const QString userTemporary = entryFile + QStringLiteral(".AbCdEf");
        const QString publicTemporary = publicEntry(QStringLiteral("/config")) + QStringLiteral(".x1Y2z3");
        // Has the same kind of ending but no .json before it, so it is no temporary of the cache
        // and has to stay.
        const QString notOurs = root() + QStringLiteral("/@public/notes.txt.AbCdEf");
        writeRaw(entryFile, "1");
        writeRaw(userTemporary, "{\"half");
        writeRaw(publicTemporary, "");
        writeRaw(notOurs, "x");

        JSONDiskCache started(root(), 3);
        started.drain();
        // With another cache live, a temporary may be one of its writes in progress.
        EXPECT_EQ(QFileInfo::exists(userTemporary), anotherCacheLive);
        EXPECT_EQ(QFileInfo::exists(publicTemporary), anotherCacheLive);
        EXPECT_TRUE(QFileInfo::exists(entryFile));
        EXPECT_TRUE(QFileInfo::exists(notOurs));
        started.setUser(u1);
        started.drain();
        // The finished entry next to the temporary is still loaded as usual.
        EXPECT_EQ(started.read(key), JSONValue(1));
        // The other cache is ended before the folder is removed for the next round.
        other.reset();
        QDir(root()).removeRecursively();
    }
}

// MARK: - Disk work off the callers' threads

TEST_F(JSONDiskCacheTest, CallsAnswerWhileTheQueueIsInTheMiddleOfAFileChange)
{
    const QString key = QStringLiteral("/feed");
    struct Case {
        const char* name;
        int holdAt; // which file change of `start` holds the queue
        std::function<void(JSONDiskCacheTest&, JSONDiskCache&)> prepare;
        std::function<void(JSONDiskCache&)> start;
    };
    // Each row names one kind of file change and the call that causes it. The eviction is held at
    // the second change: the first is the write of the new entry, the second the deletion of the
    // oldest one.
    const Case cases[] = {
        {"entry write", 1, {}, [&](JSONDiskCache& c) { c.write(key, JSONValue(1), c.scope()); }},
        {"public write", 1, {}, [&](JSONDiskCache& c) { c.writePublic(key, JSONValue(1)); }},
        {"deletion", 1,
         [&](JSONDiskCacheTest&, JSONDiskCache& c) { c.write(key, JSONValue(1), c.scope()); },
         [&](JSONDiskCache& c) { c.remove(key); }},
        {"eviction", 2,
         [](JSONDiskCacheTest&, JSONDiskCache& c) {
             for (int i = 0; i < 3; ++i)
                 c.write(QStringLiteral("/k%1").arg(i), JSONValue(i), c.scope());
         },
         [&](JSONDiskCache& c) { c.write(key, JSONValue(1), c.scope()); }},
        {"wipe", 1, {}, [](JSONDiskCache& c) { c.clear(); }},
        {"deletion of an unreadable file", 1,
         [&](JSONDiskCacheTest& t, JSONDiskCache& c) {
             c.setUser(nobody); // before the file is planted: no load of u1 may find it now
             writeRaw(t.entry(*u1, key), "not json");
         },
         [&](JSONDiskCache& c) {
             // The file was planted while nobody was signed in, so this sign-in is the first to
             // meet it and to queue its deletion.
             c.setUser(u1); // its load finds the file
             EXPECT_EQ(c.read(key), std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache = std::make_unique<JSONDiskCache>(root(), 3);
        cache->clear();
        cache->drain(); // before files are planted
        cache->setUser(u1);
        if (c.prepare)
            c.prepare(*this, *cache);
        // The preparation's own file changes must be done before the hook is set, or the hold
        // would stop at one of them.
        cache->drain();
        DiskHold hold(c.holdAt);
        cache->setDiskHookForTesting(hold.hook());
        c.start(*cache);
        // From here the queue stands in the middle of a file change. If the cache held its lock
        // there, the calls below would wait until the end.
        hold.waitUntilHeld();

        // Every kind of call, from this thread, while the queue is on the disk.
        cache->setUser(u1);
        const Scope scope = cache->scope();
        EXPECT_TRUE(cache->isCurrent(scope.user, scope.generation));
        cache->write(QStringLiteral("/other"), JSONValue(2), scope);
        EXPECT_EQ(cache->read(QStringLiteral("/other")), JSONValue(2));
        const auto revision = cache->readRevisioned(QStringLiteral("/other"), scope);
        ASSERT_TRUE(revision);
        // The revision and the write with it both work in memory; the file follows when the queue
        // is free.
        EXPECT_TRUE(cache->writeRevisioned(JSONValue(3), *revision));
        cache->writePublic(QStringLiteral("/config"), JSONValue(4));
        EXPECT_EQ(cache->readPublic(QStringLiteral("/config")), JSONValue(4));
        EXPECT_TRUE(cache->removeEntry(QStringLiteral("/gone"), scope));
        cache->clear();
        cache->setUser(u1);
        // The sign-in after the clear starts empty in memory, although the wipe itself is still
        // waiting behind the held change.
        EXPECT_EQ(cache->read(QStringLiteral("/other")), std::nullopt);

        EXPECT_TRUE(hold.release()) << "a call waited for the disk";
        cache->drain();
        // The hook is taken off before the hold goes out of scope at the end of the round.
        cache->setDiskHookForTesting({});
    }
}

TEST_F(JSONDiskCacheTest, AWriteOvertakenWhileOnDiskLeavesTheNewestValue)
{
    const QString chats = QStringLiteral("/chats");
    struct Case {
        const char* name;
        std::function<void(JSONDiskCache&)> held; // the write the queue is held in
    };
    // The two ways to write the chat list differ in when the memory takes the new value, so both
    // have to be tried against a newer write.
    const Case cases[] = {
        {"plain write", [&](JSONDiskCache& c) { c.write(chats, JSONValue(1), c.scope()); }},
        {"snapshot rewrite",
         [&](JSONDiskCache& c) {
             const auto snapshot = c.readChatsSnapshot114(c.scope()).result();
             ASSERT_TRUE(snapshot);
             c.writeChatsSnapshot114(JSONValue(1), *snapshot);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache = std::make_unique<JSONDiskCache>(root(), 3);
        cache->clear();
        cache->setUser(u1);
        // The list's first value reaches its file before the hook is set; the snapshot of the
        // second row is taken from that file.
        cache->write(chats, JSONValue(0), cache->scope());
        cache->drain();
        DiskHold hold;
        cache->setDiskHookForTesting(hold.hook());
        c.held(*cache);
        hold.waitUntilHeld();
        // Comes while the older value is already on its way into the file, too late to skip that
        // write. The older one has to notice when it ends that it was overtaken.
        cache->write(chats, JSONValue(2), cache->scope());
        // Answers without waiting for the held queue, because a value not yet written is still in
        // memory.
        EXPECT_EQ(listOf(*cache), JSONValue(2));
        EXPECT_TRUE(hold.release());
        cache->drain();
        cache->setDiskHookForTesting({});
        EXPECT_EQ(listOf(*cache), JSONValue(2)); // the held write did not put its value back
        // The newer write runs behind the held one and has the last word in the file as well.
        EXPECT_EQ(fileValue(entry(*u1, chats)), JSONValue(2));
    }
}

TEST_F(JSONDiskCacheTest, WhileAWipeIsPendingReadsDoNotBringBackItsFiles)
{
    const QString key = QStringLiteral("/feed");
    cache->setUser(u1);
    cache->write(key, JSONValue(1), cache->scope());
    cache->writePublic(key, JSONValue(1));
    cache->drain();
    DiskHold hold;
    cache->setDiskHookForTesting(hold.hook());
    cache->clear();
    hold.waitUntilHeld();
    // The same user again while the old files still exist: this load is the one that could bring
    // them back.
    cache->setUser(u1);
    ASSERT_TRUE(QFileInfo::exists(entry(*u1, key))); // not deleted yet
    EXPECT_EQ(cache->read(key), std::nullopt);
    // The public area is wiped along with the users, so its old file must stay unread too.
    EXPECT_EQ(cache->readPublic(key), std::nullopt);
    EXPECT_EQ(cache->readChatsSnapshot114(cache->scope()).result(), std::nullopt);
    cache->write(QStringLiteral("/new"), JSONValue(2), cache->scope());
    // New values are taken at once; only the files from before the wipe are ignored.
    EXPECT_EQ(cache->read(QStringLiteral("/new")), JSONValue(2));
    EXPECT_TRUE(hold.release());
    cache->drain();
    cache->setDiskHookForTesting({});
    EXPECT_FALSE(QFileInfo::exists(entry(*u1, key)));
    EXPECT_EQ(cache->read(key), std::nullopt);
    EXPECT_EQ(fileValue(entry(*u1, QStringLiteral("/new"))), JSONValue(2)); // queued behind the wipe
}

// MARK: - Revisions

TEST_F(JSONDiskCacheTest, ARevisionIsAcceptedOnceAndOnlyUntilTheEntryChanges)
{
    const QString key = QStringLiteral("/chats/1");
    cache->setUser(u1);
    const Scope scope = cache->scope();
    const auto before = cache->readRevisioned(key, scope);
    ASSERT_TRUE(before);
    // Zero: this entry has not been changed in this run.
    EXPECT_EQ(before->version, 0u);
    EXPECT_EQ(before->file, entry(*u1, key));
    // The version is counted under the file's path, so two users with the same key have separate
    // counters.
    EXPECT_EQ(before->versionKey, entry(*u1, key));
    cache->write(key, JSONValue(1), scope);
    // The write in between moved the version, so the older revision loses. Accepting it would
    // overwrite a newer value with one worked out from an older state.
    EXPECT_FALSE(cache->writeRevisioned(JSONValue(2), *before));

    const auto after = cache->readRevisioned(key, scope);
    ASSERT_TRUE(after);
    EXPECT_NE(after->version, 0u);
    EXPECT_TRUE(cache->writeRevisioned(JSONValue(3), *after));
    EXPECT_EQ(cache->read(key), JSONValue(3)); // at once
    // The revision's own write moved the version as well, so one revision is good for one write.
    EXPECT_FALSE(cache->writeRevisioned(JSONValue(4), *after));
    cache->drain();
    EXPECT_EQ(fileValue(entry(*u1, key)), JSONValue(3));
    EXPECT_EQ(cache->read(key), JSONValue(3));
}

TEST_F(JSONDiskCacheTest, ARevisionIsRefusedAfterARemovalOrAClear)
{
    const QString key = QStringLiteral("/chats/1");
    cache->setUser(u1);
    cache->write(key, JSONValue(1), cache->scope());
    auto revision = cache->readRevisioned(key, cache->scope());
    ASSERT_TRUE(revision);
    cache->remove(key);
    // A removal counts as a change: a value worked out before it must not bring the entry back.
    EXPECT_FALSE(cache->writeRevisioned(JSONValue(2), *revision));

    revision = cache->readRevisioned(key, cache->scope());
    ASSERT_TRUE(revision);
    EXPECT_TRUE(cache->writeRevisioned(JSONValue(2), *revision)); // a revisioned write lifts the tombstone
    EXPECT_EQ(cache->read(key), JSONValue(2));

    revision = cache->readRevisioned(key, cache->scope());
    cache->clear();
    cache->setUser(u1);
    // The user is the same again, but the generation moved, so the revision from before the clear
    // is refused.
    EXPECT_FALSE(cache->writeRevisioned(JSONValue(3), *revision));
}

TEST_F(JSONDiskCacheTest, AnAbsentValueIsAcceptedAndChangesNothing)
{
    const QString key = QStringLiteral("/chats/1");
    cache->setUser(u1);
    cache->write(key, JSONValue(1), cache->scope());
    const auto revision = cache->readRevisioned(key, cache->scope());
    ASSERT_TRUE(revision);
    // Accepted, because the revision fits, but with nothing to store. The version must not move,
    // which the equal revision on the next line shows.
    EXPECT_TRUE(cache->writeRevisioned(std::nullopt, *revision));
    EXPECT_EQ(cache->readRevisioned(key, cache->scope()), revision);
    EXPECT_EQ(cache->read(key), JSONValue(1));
}

TEST_F(JSONDiskCacheTest, WithoutAFileARevisionedWriteIsAcceptedStoresNothingAndRefusesOlderRevisions)
{
    const QString key = QStringLiteral("/chats/1");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<JSONDiskCache>(const QString& root)> make;
        std::optional<QString> user;
    };
    // Three reasons for having no file: no root, no user and a disk blocked by a failed wipe.
    // Callers must see the same behaviour in all of them.
    const Case cases[] = {
        {"no root", [](const QString&) { return std::make_unique<JSONDiskCache>(std::nullopt, 3); }, u1},
        {"no user", [](const QString& r) { return std::make_unique<JSONDiskCache>(r, 3); }, nobody},
        {"disk blocked",
         [](const QString& r) {
             // The root's parent is a link to itself, so the wipe fails.
             const QString parent = QFileInfo(r).path() + QStringLiteral("/loop");
             ::symlink("loop", QFile::encodeName(parent).constData());
             // Built on a path that cannot be resolved, so the clear() below fails and blocks the
             // disk of this cache.
             auto c = std::make_unique<JSONDiskCache>(parent + QStringLiteral("/cache_json"), 3);
             c->clear();
             c->drain();
             return c;
         },
         u1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto subject = c.make(root());
        subject->setUser(c.user);
        const Scope scope = subject->scope();
        const auto first = subject->readRevisioned(key, scope);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->file, std::nullopt);
        // Without a path the version is counted under a made-up key of user and entry. Nobody is
        // written as the file name of the empty text.
        EXPECT_EQ(first->versionKey, QStringLiteral("@volatile121/") + JSONDiskCache::fileName(c.user.value_or(QString()))
                                         + QLatin1Char('/') + JSONDiskCache::fileName(key));
        // Taken before the first is used, so both carry the same version and only one of them can
        // win.
        const auto second = subject->readRevisioned(key, scope);
        EXPECT_TRUE(subject->writeRevisioned(JSONValue(1), *first));
        // The write was accepted and still nothing is kept, as there is nowhere to keep it.
        EXPECT_EQ(subject->read(key), std::nullopt);
        EXPECT_FALSE(subject->writeRevisioned(JSONValue(2), *second));
        const auto third = subject->readRevisioned(key, scope);
        ASSERT_TRUE(third);
        EXPECT_NE(third->version, first->version);
        EXPECT_TRUE(subject->removeEntry(key)); // bumps the volatile version too
        // The removal had nothing to delete, yet it counts as a change and refuses the older
        // revision.
        EXPECT_FALSE(subject->writeRevisioned(JSONValue(3), *third));
    }
}

TEST_F(JSONDiskCacheTest, ARevisionOfOneUserIsRefusedForAnotherEvenWithTheSameVersion)
{
    const QString key = QStringLiteral("/chats/1");
    cache->setUser(u1);
    const auto forU1 = cache->readRevisioned(key, cache->scope());
    cache->setUser(u2);
    const auto forU2 = cache->readRevisioned(key, cache->scope());
    ASSERT_TRUE(forU1 && forU2);
    // Equal versions on purpose: only the user and the generation in the scope can tell the two
    // apart, so comparing the numbers is not enough.
    EXPECT_EQ(forU1->version, forU2->version);
    EXPECT_FALSE(cache->writeRevisioned(JSONValue(1), *forU1));
    EXPECT_EQ(cache->readRevisioned(key, forU1->scope), std::nullopt);
    EXPECT_TRUE(cache->writeRevisioned(JSONValue(1), *forU2));
}

TEST_F(JSONDiskCacheTest, ACancelledRevisionedWriteIsRefused)
{
    const QString key = QStringLiteral("/chats/1");
    cache->setUser(u1);
    const auto revision = cache->readRevisioned(key, cache->scope());
    ASSERT_TRUE(revision);
    // The last argument is asked whether the work was cancelled. The refusal leaves the version
    // and the value as they were, so the same revision is still good below.
    EXPECT_FALSE(cache->writeRevisioned(JSONValue(1), *revision, std::nullopt, [] { return true; }));
    EXPECT_EQ(cache->readRevisioned(key, cache->scope()), revision);
    EXPECT_EQ(cache->read(key), std::nullopt);
    EXPECT_TRUE(cache->writeRevisioned(JSONValue(1), *revision, std::nullopt, [] { return false; }));
}

// MARK: - Chat list snapshot

TEST_F(JSONDiskCacheTest, NoSnapshotWithoutAChatListAfterItsRemovalOrForAStaleScope)
{
    const QString chats = QStringLiteral("/chats");
    cache->setUser(u1);
    EXPECT_EQ(cache->readChatsSnapshot114(cache->scope()).result(), std::nullopt);
    cache->write(chats, JSONValue::array({JSONValue(1)}), cache->scope());
    const Scope before = cache->scope();
    const auto snapshot = cache->readChatsSnapshot114(before).result();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->value, JSONValue::array({JSONValue(1)}));
    EXPECT_EQ(snapshot->file, entry(*u1, chats));
    EXPECT_EQ(snapshot->scope, before);
    // The snapshot and the revision of the list share one counter, so a write through either makes
    // the other stale.
    EXPECT_EQ(snapshot->version, cache->readRevisioned(chats, before)->version);

    cache->remove(chats);
    // After a removal there is no list to rewrite, so there is no snapshot, whereas
    // readRevisioned() would still give a revision.
    EXPECT_EQ(cache->readChatsSnapshot114(before).result(), std::nullopt);
    cache->write(chats, JSONValue::array({}), before);
    cache->setUser(u2);
    // The list of u1 is still there, but the old scope no longer gives access to it.
    EXPECT_EQ(cache->readChatsSnapshot114(before).result(), std::nullopt);
}

// Once its file holds it, the chat list is left to that file: the snapshot reads and parses
// it again on the queue, equal but no longer the value stored, and read() answers none; a
// rewrite from a snapshot still goes ahead, and the same text stored again only dates the
// file. Other entries keep their values.
TEST_F(JSONDiskCacheTest, TheWrittenChatListIsLeftToItsFileAndReadAlike)
{
    const auto later = [this](const Scope& scope) { return cache->readChatsSnapshot114(scope).result(); };
    const QString chats = QStringLiteral("/chats");
    const QByteArray text = R"([{"id":"a","title":"Чат"},{"id":"b","peerHasStory114":true}])";
    const JSONValue list = JSONValue::fromData(text);
    const JSONValue other = JSONValue::array({JSONValue(1)});
    cache->setUser(u1);
    const Scope scope = cache->scope();
    // The last argument is the text the value was parsed from, which the file can take as it is.
    cache->store(chats, list, scope.user, scope.generation, std::nullopt, text);
    cache->write(QStringLiteral("/k"), other, scope);
    // Until written, the value stored.
    EXPECT_EQ(cache->read(chats)->array(), list.array());
    cache->drain();
    EXPECT_EQ(fileValue(entry(*u1, chats)), list);
    EXPECT_EQ(cache->read(chats), std::nullopt);
    const auto read = later(scope);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, list);
    // Equal contents on the line above but a different array here show that the value was parsed
    // anew and not kept.
    EXPECT_NE(read->value.array(), list.array());
    EXPECT_EQ(read->value[0][u"title"].stringValue(), QStringLiteral("Чат"));
    EXPECT_EQ(cache->read(QStringLiteral("/k"))->array(), other.array());

    const quint64 inode = inodeOf(entry(*u1, chats));
    // Parsed again, so it shares nothing with the first value. The same text has to be recognised
    // although the memory no longer holds the value to compare with.
    cache->store(chats, JSONValue::fromData(text), scope.user, scope.generation, std::nullopt, text);
    cache->drain();
    EXPECT_EQ(inodeOf(entry(*u1, chats)), inode);
    EXPECT_EQ(later(scope)->value, list);

    const auto snapshot = later(scope);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->value, list);
    // The same list without one field of the second chat, as a rewrite from a snapshot would make
    // it.
    const JSONValue trimmed = JSONValue::fromData(R"([{"id":"a","title":"Чат"},{"id":"b"}])");
    cache->writeChatsSnapshot114(trimmed, *snapshot);
    cache->drain();
    EXPECT_EQ(fileValue(entry(*u1, chats)), trimmed);
    EXPECT_EQ(later(scope)->value, trimmed);
    // The file's own text, read by a later run alike.
    JSONDiskCache relaunched(root(), 3);
    relaunched.setUser(u1);
    relaunched.whenLoaded().waitForFinished();
    // After a start read() does answer the list, because it was loaded from the file; it is left
    // to the file only once this cache has written it.
    EXPECT_EQ(relaunched.read(chats), std::optional<JSONValue>(trimmed));
}

// The written list is read and parsed on the queue, never on the caller's thread: while the
// queue is held the answer waits, and a value kept in memory is answered at once meanwhile.
TEST_F(JSONDiskCacheTest, AKeptChatListIsParsedOnTheQueueNotTheCallersThread)
{
    const QString chats = QStringLiteral("/chats");
    const QByteArray text = R"([{"id":"a","readOnly":true}])";
    cache->setUser(u1);
    const Scope scope = cache->scope();
    cache->store(chats, JSONValue::fromData(text), scope.user, scope.generation, std::nullopt, text);
    // Before its file holds it, the value itself: answered at once.
    auto stored = cache->readChatsSnapshot114(scope);
    // A finished future means that the answer came straight from memory, without a turn on the
    // queue.
    ASSERT_TRUE(stored.isFinished());
    EXPECT_EQ(stored.result()->value, JSONValue::fromData(text));
    cache->drain();

    DiskHold hold;
    cache->setDiskHookForTesting(hold.hook());
    // Another entry's write gives the hook something to hold, so the list itself is not touched.
    cache->write(QStringLiteral("/k"), JSONValue(1), scope);
    hold.waitUntilHeld();
    // The future is taken but not waited for; calling result() here would hang, because the queue
    // is held.
    auto reading = cache->readChatsSnapshot114(scope);
    EXPECT_FALSE(reading.isFinished()) << "the text was parsed on the caller's thread";
    EXPECT_EQ(cache->read(QStringLiteral("/k")), JSONValue(1));
    EXPECT_TRUE(hold.release());
    const std::optional<JSONDiskCache::ChatsSnapshot114> snapshot = reading.result();
    cache->setDiskHookForTesting({});
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->value, JSONValue::fromData(text));
    EXPECT_EQ(snapshot->scope, scope);

    // A switch of user before the queue reaches the read leaves it nothing.
    DiskHold again;
    cache->setDiskHookForTesting(again.hook());
    cache->write(QStringLiteral("/k"), JSONValue(2), scope);
    auto stale = cache->readChatsSnapshot114(scope);
    // The read is already queued with the old scope. It has to check that scope again on the
    // queue, or u1's list would reach the caller while u2 is signed in.
    cache->setUser(u2);
    again.release();
    EXPECT_EQ(stale.result(), std::nullopt);
    cache->setDiskHookForTesting({});
}

// The memory keeps no copy of the written list (0.3 MiB of text for a thousand chats): the
// next snapshot is what the file holds by then, and none once the file is gone.
TEST_F(JSONDiskCacheTest, AWrittenChatListIsReadAgainFromItsFile)
{
    const QString chats = QStringLiteral("/chats");
    const QByteArray text = R"([{"id":"a"}])";
    cache->setUser(u1);
    const Scope scope = cache->scope();
    cache->store(chats, JSONValue::fromData(text), scope.user, scope.generation, std::nullopt, text);
    cache->drain();
    const QString file = entry(*u1, chats);
    // Overwritten behind the cache's back: getting the new text shows that no copy is kept in
    // memory.
    writeRaw(file, R"([{"id":"b"}])");
    EXPECT_EQ(listOf(*cache), JSONValue::fromData(R"([{"id":"b"}])"));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(cache->readChatsSnapshot114(scope).result(), std::nullopt);
}

TEST_F(JSONDiskCacheTest, TheChatListIsReadFromDiskIntoASnapshot)
{
    const QString chats = QStringLiteral("/chats");
    cache->setUser(u1);
    cache->write(chats, JSONValue::array({JSONValue(1)}), cache->scope());
    cache->drain();
    JSONDiskCache relaunched(root(), 3);
    relaunched.setUser(u1);
    relaunched.whenLoaded().waitForFinished();
    const auto snapshot = relaunched.readChatsSnapshot114(relaunched.scope()).result();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->value, JSONValue::array({JSONValue(1)}));
    // Loading from disk is not a change, so the version starts at zero in a new run.
    EXPECT_EQ(snapshot->version, 0u);
}

TEST_F(JSONDiskCacheTest, ASnapshotRewriteKeepsTheOldValueUntilWrittenAndGoesAheadOnce)
{
    const QString chats = QStringLiteral("/chats");
    const JSONValue old = JSONValue::array({JSONValue(1)});
    const JSONValue first = JSONValue::array({JSONValue(1), JSONValue(2)});
    const JSONValue second = JSONValue::array({JSONValue(3)});
    cache->setUser(u1);
    // The load of the sign-in is finished first, so the gate has only the writes below behind it.
    cache->drain();
    // Gated before the old list's own write: the memory keeps it as a value meanwhile.
    QueueGate gate;
    gate.block(*cache);
    cache->write(chats, old, cache->scope());
    const auto snapshot = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(snapshot);

    cache->writeChatsSnapshot114(first, *snapshot);
    cache->writeChatsSnapshot114(second, *snapshot); // same version: does nothing
    // A rewrite from a snapshot shows its value only when it is on the disk, unlike
    // writeRevisioned(), whose value can be read at once.
    EXPECT_EQ(cache->read(chats), old);
    const auto newer = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->value, old);
    // The version moves as soon as the rewrite is taken, although the value is still the old one.
    // That is what stops the second rewrite from the same snapshot.
    EXPECT_GT(newer->version, snapshot->version);
    gate.open();
    cache->drain();
    EXPECT_EQ(listOf(*cache), first);
    EXPECT_EQ(fileValue(entry(*u1, chats)), first);
}

TEST_F(JSONDiskCacheTest, ASecondSnapshotRewriteSupersedesAQueuedOne)
{
    const QString chats = QStringLiteral("/chats");
    const JSONValue old = JSONValue::array({JSONValue(1)});
    cache->setUser(u1);
    cache->drain();
    // Gated before the old list's own write: the memory keeps it as a value meanwhile.
    QueueGate gate;
    gate.block(*cache);
    cache->write(chats, old, cache->scope());
    const auto first = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(first);
    cache->writeChatsSnapshot114(JSONValue(1), *first);
    // Taken after the first rewrite was queued, so it carries the new version and the old value,
    // and its own rewrite is accepted.
    const auto second = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(second);
    cache->writeChatsSnapshot114(JSONValue(2), *second);
    gate.open();
    cache->drain();
    // Only the last rewrite is left: the first one was still waiting when the second overtook it.
    EXPECT_EQ(listOf(*cache), JSONValue(2));
    EXPECT_EQ(fileValue(entry(*u1, chats)), JSONValue(2));
}

TEST_F(JSONDiskCacheTest, ASnapshotRewriteWithARefusedCommitKeepsTheOldList)
{
    const QString chats = QStringLiteral("/chats");
    const JSONValue old = JSONValue::array({JSONValue(1)});
    cache->setUser(u1);
    cache->write(chats, old, cache->scope());
    cache->drain();
    const auto snapshot = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(snapshot);
    cache->writeChatsSnapshot114(JSONValue(2), *snapshot, refusingCommit());
    cache->drain();
    // The old list stays, where a refused store() forgets its entry. The rewrite had not yet
    // replaced anything in memory, so there is nothing to take back.
    EXPECT_EQ(listOf(*cache), old);
    EXPECT_EQ(fileValue(entry(*u1, chats)), old);
}

TEST_F(JSONDiskCacheTest, ASnapshotWhoseValueNoLongerMatchesIsRefused)
{
    const QString chats = QStringLiteral("/chats");
    cache->setUser(u1);
    cache->write(chats, JSONValue(1), cache->scope());
    auto snapshot = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(snapshot);
    // The version still fits and only the value was changed. The rewrite must compare both, so a
    // snapshot that does not describe the current list is refused.
    snapshot->value = JSONValue(99);
    cache->writeChatsSnapshot114(JSONValue(2), *snapshot);
    cache->drain();
    EXPECT_EQ(listOf(*cache), JSONValue(1));
}

// MARK: - Threads

TEST_F(JSONDiskCacheTest, ConcurrentWritersDoNotCorruptTheCache)
{
    auto shared = std::make_unique<JSONDiskCache>(root(), 5);
    shared->setUser(u1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Seeded with the number of the thread, so each thread makes the same calls in every
            // run; only the way they interleave differs.
            std::mt19937 rng{unsigned(t)};
            for (int i = 0; i < 300; ++i) {
                // Twelve keys for a limit of five and eight threads: the threads often meet on one
                // key, and eviction runs all the time.
                const QString key = QStringLiteral("/k%1").arg(rng() % 12);
                const JSONValue value = JSONValue::object({{QStringLiteral("t"), JSONValue(t)}, {QStringLiteral("i"), JSONValue(i)}});
                switch (rng() % 8) {
                case 0: shared->write(key, value, shared->scope()); break;
                // About half of these writes are refused by their commit, so forgetting an answer
                // is mixed in with storing one.
                case 1: shared->store(key, value, u1, std::nullopt, rng() % 2 ? refusingCommit() : CapturedAuthCommit084{[] { return std::make_shared<AuthCommitLease084>([] {}); }}); break;
                case 2: (void)shared->read(key); break;
                case 3: shared->remove(key); break;
                case 4:
                    if (auto r = shared->readRevisioned(key, shared->scope()))
                        (void)shared->writeRevisioned(value, *r);
                    break;
                case 5:
                    // Waits for the queue from a worker thread, while other threads go on filling
                    // it.
                    if (auto s = shared->readChatsSnapshot114(shared->scope()).result())
                        shared->writeChatsSnapshot114(value, *s);
                    else
                        shared->write(QStringLiteral("/chats"), value, shared->scope());
                    break;
                case 6: shared->writePublic(key, value); (void)shared->readPublic(key); break;
                case 7:
                    // One thread alone changes the user, so the others keep running into scopes
                    // that have just become stale.
                    if (t == 0)
                        shared->setUser(i % 2 ? u2 : u1);
                    else
                        (void)shared->read(key, shared->scope());
                    break;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    shared->drain();
    for (const QString& user : {*u1, *u2}) {
        const QDir folder(userFolder(user));
        // However the calls fell, the limit of five holds in both folders once the queue is empty.
        EXPECT_LE(int(folder.entryList(QDir::Files).size()), 5);
        // Each file has to be whole JSON: two writes mixed in one file, or a file cut short, would
        // fail to parse here.
        for (const QString& name : folder.entryList(QDir::Files))
            EXPECT_NO_THROW(fileValue(folder.filePath(name)));
    }
}

} // namespace
// Stands outside the unnamed namespace but in the same source file, so the fixture and the helpers
// can still be used.
TEST_F(JSONDiskCacheTest, AChatListRewriteTouchesNoOtherEntry)
{
    const QString chats = QStringLiteral("/chats");
    const QString other = QStringLiteral("/feed?limit=30");
    cache->setUser(u1);
    cache->write(chats, JSONValue::array({JSONValue(1)}), cache->scope());
    cache->write(other, JSONValue::array({JSONValue(2)}), cache->scope());
    cache->drain();

    const auto list = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->value, JSONValue::array({JSONValue(1)}));
    cache->writeChatsSnapshot114(JSONValue::array({JSONValue(3)}), *list);
    cache->drain();
    EXPECT_EQ(listOf(*cache), JSONValue::array({JSONValue(3)}));
    EXPECT_EQ(cache->read(other), JSONValue::array({JSONValue(2)}));
    // A write of the other entry leaves the chat list's next snapshot valid.
    cache->write(other, JSONValue::array({JSONValue(4)}), cache->scope());
    // Taken after the other entry's first new write and before its second, so a change falls
    // between the snapshot and its rewrite.
    const auto next = cache->readChatsSnapshot114(cache->scope()).result();
    ASSERT_TRUE(next);
    cache->write(other, JSONValue::array({JSONValue(5)}), cache->scope());
    // Accepted although the other entry changed in between, because versions are counted per entry
    // and not for the whole folder.
    cache->writeChatsSnapshot114(JSONValue::array({}), *next);
    cache->drain();
    EXPECT_EQ(listOf(*cache), JSONValue::array({}));
    EXPECT_EQ(cache->read(other), JSONValue::array({JSONValue(5)}));
}

} // namespace qelt
