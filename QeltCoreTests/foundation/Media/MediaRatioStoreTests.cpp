#include "Media/MediaRatioStore.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <limits>
#include <thread>

namespace qelt {

namespace {

using namespace std::chrono_literals;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(MediaRatioStore, LoadsWellFormedLinesAndSkipsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ratios.txt");
    writeAll(path, "1.5000\ta\ngarbage\n0.0000\tb\n2.0000\t\n\n0.7500\tc\n");
    MediaRatioStore store(path, 10);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(store.ratio("a"), 1.5);
    EXPECT_EQ(store.ratio("b"), std::nullopt);
    EXPECT_EQ(store.ratio("c"), 0.75);
    // The file's order is the order of use: c is newer than a, until a is read again.
    store.flush();
    EXPECT_EQ(readAll(path), "1.5000\ta\n0.7500\tc\n");
}

TEST(MediaRatioStore, IgnoresInvalidRatiosAndKeys)
{
    MediaRatioStore store({}, 10);
    const std::pair<double, QString> invalid[] = {
        {1.0, "file:///tmp/a.jpg"},
        {1.0, "a\tb"},
        {1.0, "a\nb"},
        {1.0, "a\rb"},
        {1.0, ""},
        {0.0, "k"},
        {-1.0, "k"},
        {std::numeric_limits<double>::infinity(), "k"},
        {std::nan(""), "k"},
    };
    for (const auto& [ratio, key] : invalid)
        store.set(ratio, key);
    EXPECT_EQ(store.count(), 0);
}

TEST(MediaRatioStore, ChangesBelowTheToleranceAreNone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ratios.txt");
    MediaRatioStore store(path, 10, 0ms);
    store.set(1.3333, "k");
    store.flush();
    ASSERT_EQ(readAll(path), "1.3333\tk\n");
    QFile::remove(path);
    store.set(1.33335, "k");
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(QFile::exists(path)); // no save scheduled
    EXPECT_EQ(store.ratio("k"), 1.3333);
    store.set(1.3335, "k");
    EXPECT_EQ(store.ratio("k"), 1.3335);
}

TEST(MediaRatioStore, PrunesTheLeastRecentlyUsedToNineTenths)
{
    MediaRatioStore store({}, 10);
    for (int i = 0; i < 10; ++i)
        store.set(1.0 + i, QString::number(i));
    ASSERT_TRUE(store.ratio("0")); // read: now the most recent
    store.set(42, "10");
    EXPECT_EQ(store.count(), 9);
    EXPECT_TRUE(store.ratio("0"));
    EXPECT_FALSE(store.ratio("1"));
    EXPECT_FALSE(store.ratio("2"));
    EXPECT_TRUE(store.ratio("3"));
    EXPECT_TRUE(store.ratio("10"));

    MediaRatioStore one({}, 0); // at least one entry
    one.set(1, "a");
    one.set(2, "b");
    EXPECT_EQ(one.count(), 1);
    EXPECT_EQ(one.ratio("b"), 2);
}

TEST(MediaRatioStore, ABurstOfChangesIsSavedOnceAfterTheDelay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nested/ratios.txt");
    MediaRatioStore store(path, 10, 300ms);
    store.set(1.5, "https://host/a");
    store.set(0.5, "https://host/b");
    store.set(2, "https://host/c");
    EXPECT_FALSE(QFile::exists(path)); // not yet, and never on the caller's thread
    store.flush();
    EXPECT_EQ(readAll(path), "1.5000\thttps://host/a\n0.5000\thttps://host/b\n2.0000\thttps://host/c\n");

    MediaRatioStore reopened(path, 10);
    EXPECT_EQ(reopened.ratio("https://host/b"), 0.5);
}

// A save waiting out its delay holds neither a flush nor another store's save (the
// writer is one for all stores), and a store gone meanwhile frees the writer at once:
// with the hour-long delays below, a wait would outlast the test's time-out.
TEST(MediaRatioStore, AWaitingSaveHoldsNoFlushAndNoOtherStore)
{
    QTemporaryDir dir;
    const QString slowPath = dir.filePath("slow.txt");
    const QString otherPath = dir.filePath("other.txt");
    {
        auto gone = std::make_unique<MediaRatioStore>(dir.filePath("gone.txt"), 10, 1h);
        gone->set(3, "https://host/gone");
        gone.reset();
    }
    MediaRatioStore slow(slowPath, 10, 1h);
    slow.set(1.25, "https://host/slow");
    MediaRatioStore other(otherPath, 10, 1h);
    other.set(2, "https://host/other");
    other.flush();
    EXPECT_EQ(readAll(otherPath), "2.0000\thttps://host/other\n");
    slow.flush();
    EXPECT_EQ(readAll(slowPath), "1.2500\thttps://host/slow\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.txt")));
}

TEST(MediaRatioStore, FlushWithoutAFileWritesNothing)
{
    MediaRatioStore store({}, 10);
    store.set(1, "a");
    store.flush();
    EXPECT_EQ(store.count(), 1);
}

} // namespace qelt
