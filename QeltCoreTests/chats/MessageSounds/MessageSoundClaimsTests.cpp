// The ledger kept in a file that every claimant goes through, and the sound rules.

#include "MessageSounds/MessageSoundClaims.h"

#include "Support/SerialQueue.h"

#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace qelt;
using qelt::test::runTask;

namespace {

// These tests drive the claim ledger through a real file in a temporary directory. A claim passes
// a message id, a delivery id, a time and whether a sound is allowed, and the answer says whether
// this delivery may sound. Separate instances on one path share their state through the file,
// guarded by a lock file beside it, so threads and a lock held by the test can compete with them.
// The stored result is read back with MessageSoundLedger::fromJSON. The last test checks the rules
// that need no ledger.
constexpr qint64 second = 1'000'000;
const Date t0 = Date::fromMicroseconds(1'800'000'000 * second);
// Offsets are turned into whole microseconds, so at(-120.5) lies 120,500,000 microseconds before
// t0.
Date at(double seconds) { return Date::fromMicroseconds(t0.microsecondsSinceEpoch + qint64(seconds * second)); }

// A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MessageSoundClaims, ClaimsThroughTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("MessageSounds/claims.json"));
    const MessageSoundClaims claims(file);

    // Nothing touches the disk for an empty id.
    EXPECT_FALSE(claims.claim(QString(), QStringLiteral("d"), at(0), true));
    EXPECT_FALSE(claims.claim(QStringLiteral("a"), QString(), at(0), true));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("MessageSounds"))).exists());

    // A claim that is not allowed to sound is still recorded, which is what refuses "quiet" at 7 s
    // below.
    EXPECT_FALSE(claims.claim(QStringLiteral("quiet"), QStringLiteral("d"), at(0), false));
    EXPECT_FALSE(contents(file).contains("lastSound")); // nothing sounded yet
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    EXPECT_TRUE(claims.claim(QStringLiteral("a"), QStringLiteral("socket"), at(1), true));
    // Five seconds after the sound the 0.7 s gap is long over, so the refusal comes from the
    // message id already being claimed.
    EXPECT_FALSE(claims.claim(QStringLiteral("a"), QStringLiteral("notice"), at(6), true));
    // A fresh instance has no memory of the earlier claims, so its refusal must come from the
    // file.
    EXPECT_FALSE(MessageSoundClaims(file).claim(QStringLiteral("quiet"), QStringLiteral("d"), at(7), true));
    const auto ledger = MessageSoundLedger::fromJSON(JSONValue::fromData(contents(file)));
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->entries.value(QStringLiteral("a")).delivery, QStringLiteral("socket"));
    // The refused claims at 6 s and 7 s leave the time of the last sound at 1 s.
    EXPECT_EQ(ledger->lastSound, at(1));
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".lock")));
}

TEST(MessageSoundClaims, AnUnreadableLedgerStartsAfresh)
{
    for (const QByteArray& broken : {QByteArray("{}"), QByteArray("not json"),
                                    QByteArray(R"({"entries":{"a":{"delivery":"d","time":"x","audible":true}}})")}) {
        // Each broken input gets its own directory, so no case can read the ledger repaired by the
        // one before.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("claims.json"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
        // Closing flushes the buffered bytes; without it the claim could find an empty file
        // instead of the broken one.
        f.close();
        // The third input names "a" as already audible, yet its time is text, so the whole ledger
        // is dropped and "a" may sound.
        EXPECT_TRUE(MessageSoundClaims(file).claim(QStringLiteral("a"), QStringLiteral("d"), at(0), true)) << broken.data();
        EXPECT_TRUE(MessageSoundLedger::fromJSON(JSONValue::fromData(contents(file)))) << broken.data();
    }
}

TEST(MessageSoundClaims, ManyClaimantsOfOneMessageSoundItOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("claims.json"));
    std::atomic<int> sounded{0};
    std::vector<std::thread> claimants;
    for (int i = 0; i < 8; ++i) {
        // The index is copied because the loop changes it; the rest is captured by reference and
        // outlives the threads, which are joined below.
        claimants.emplace_back([&, i] {
            if (MessageSoundClaims(file).claim(QStringLiteral("m1"), QStringLiteral("d%1").arg(i), at(0), true))
                ++sounded;
        });
    }
    for (std::thread& t : claimants)
        t.join();
    EXPECT_EQ(sounded.load(), 1);
}

TEST(MessageSoundClaims, AClaimWaitsForTheLockOnAWorkerNotOnTheCallersThread)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("claims.json"));
    // Another claimant holds the lock for a while.
    const int fd = ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file description, so a claim that opens the lock file itself
    // has to wait, even within this process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(fd, LOCK_UN);
        ::close(fd);
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    SerialQueue worker(QStringLiteral("sound-claims"));
    auto claiming = MessageSoundClaims(file).claimOn(worker, QStringLiteral("m1"), QStringLiteral("d"), at(0), true);
    // Taken before the event loop has had a turn, so a tick here would mean that claimOn itself
    // ran the loop.
    const int ticksWhenStarted = ticks;
    EXPECT_TRUE(runTask(std::move(claiming)));
    release.join();
    // The caller's event loop went on while the claim waited.
    EXPECT_EQ(ticksWhenStarted, 0);
    // 300 ms of waiting leaves room for about 30 ticks of 10 ms; asking for more than 3 tolerates
    // a slow machine.
    EXPECT_GT(ticks, 3);
}

TEST(MessageSoundRules, RecentAndAllowed)
{
    // A missing time counts as recent. Otherwise the window runs from 120 s back to 60 s ahead,
    // both ends included.
    EXPECT_TRUE(MessageSoundRules::recent(std::nullopt, at(0)));
    EXPECT_TRUE(MessageSoundRules::recent(at(-120), at(0)));
    EXPECT_FALSE(MessageSoundRules::recent(at(-120.5), at(0)));
    EXPECT_TRUE(MessageSoundRules::recent(at(60), at(0)));
    EXPECT_FALSE(MessageSoundRules::recent(at(61), at(0)));

    // This is the accepted case; each of the four calls below changes a single argument of it and
    // is refused.
    EXPECT_TRUE(MessageSoundRules::allowed(MessageSoundChoice::system, true, true, true, true, false, false));
    EXPECT_FALSE(MessageSoundRules::allowed(MessageSoundChoice::silent, true, true, true, true, false, false));
    EXPECT_FALSE(MessageSoundRules::allowed(MessageSoundChoice::system, true, true, true, true, false, true));
    EXPECT_FALSE(MessageSoundRules::allowed(MessageSoundChoice::system, true, true, true, true, true, false));
    EXPECT_FALSE(MessageSoundRules::allowed(MessageSoundChoice::system, true, false, true, true, false, false));
    ASSERT_TRUE(MessageSoundRules::claims());
    EXPECT_TRUE(MessageSoundRules::claims()->file().endsWith(QStringLiteral("/qelt/Share/MessageSounds/claims.json")));
}
