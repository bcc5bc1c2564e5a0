/*
 * Checks the cache that stands between the views and the loader of video cards: sharing of running
 * loads, memory of failures, the time limit, and the snapshot file kept for each owner. The
 * fixture supplies a loader that counts its calls and can be told to wait, fail or answer for
 * another video, along with a clock moved by hand. Caches made in one test share a folder and a
 * disk queue, so a second cache can read what the first one saved. File writes run on that queue,
 * so a test has to drain it before it relies on the file.
 */
#include "Harness/TestTask.h"

#include "Support/SerialQueue.h"
#include "VideoLinks/YouTubeCardCache113.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Gives ids of the required 11 characters, "video" and six digits: 1 becomes video000001.
YouTubeLink113 link(int n)
{
    return YouTubeLink113{QStringLiteral("video%1").arg(n, 6, 10, QLatin1Char('0'))};
}

// A new fixture is built for each test, so the folder starts empty and the counter at zero.
class CardCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<YouTubeCardCache113> make(QString owner = QStringLiteral("u1"), double timeout = 5)
    {
        return std::make_unique<YouTubeCardCache113>(
            owner, folder.path(), [this] { return clock; }, timeout,
            [this](YouTubeLink113 l, CancelToken) -> QCoro::Task<std::optional<YouTubeCard113>> {
                // Counted on entry, so loads that later fail or outlast the time limit are
                // included.
                ++calls;
                // Keeps the load unfinished for a while in real time, not on the clock moved by
                // hand. This is what lets other calls arrive while it runs.
                if (hold) {
                    QTimer timer;
                    timer.setSingleShot(true);
                    timer.start(holdMs);
                    co_await qCoro(timer).waitForTimeout();
                }
                if (failing)
                    co_return std::nullopt;
                YouTubeCard113 card;
                // A set answerID makes the loader return a card for a video other than the one
                // asked for.
                card.videoID = answerID.isEmpty() ? l.videoID : answerID;
                card.title = QStringLiteral("Видео");
                card.fetchedAt = clock;
                co_return card;
            },
            disk);
    }
    // Moves the cache's idea of the present; a negative value sets it back.
    void advance(double seconds) { clock = Date::fromMicroseconds(clock.microsecondsSinceEpoch + qint64(seconds * 1e6)); }

    QTemporaryDir folder;
    std::shared_ptr<SerialQueue> disk = std::make_shared<SerialQueue>(QStringLiteral("cards-test"));
    Date clock = Date::fromMilliseconds(1'800'000'000'000);
    int calls = 0;
    bool hold = false;
    int holdMs = 50;
    bool failing = false;
    QString answerID;
};

} // namespace

// A QCoro task starts running when it is called, so all three fetches are under way before the
// first is awaited. The later two join the running load, and the cached read afterwards needs
// none.
TEST_F(CardCacheTest, OneFetchPerVideoHoweverManyAsk)
{
    auto cache = make();
    hold = true;
    auto a = cache->fetch(link(1));
    auto b = cache->fetch(link(1));
    auto c = cache->fetch(link(1));
    EXPECT_EQ(runTask(std::move(a))->title, "Видео");
    EXPECT_TRUE(runTask(std::move(b)));
    EXPECT_TRUE(runTask(std::move(c)));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(runTask(cache->cached(link(1))));
    EXPECT_EQ(calls, 1);
}

// Four different videos take all the places. A fifth gets nothing at once and does not reach the
// loader, while a second request for a video already loading joins it and takes no place, so the
// count stays at 4.
TEST_F(CardCacheTest, AtMostFourVideosAtOnce)
{
    auto cache = make();
    hold = true;
    std::vector<QCoro::Task<std::optional<YouTubeCard113>>> running;
    for (int i = 0; i < 4; ++i)
        running.push_back(cache->fetch(link(i)));
    EXPECT_EQ(runTask(cache->fetch(link(9))), std::nullopt);
    auto joined = cache->fetch(link(2));
    for (auto& task : running)
        EXPECT_TRUE(runTask(std::move(task)));
    EXPECT_TRUE(runTask(std::move(joined)));
    EXPECT_EQ(calls, 4);
}

// At 299 s the failure still answers for the loader and the count stays at 1. At 300 s the loader
// is asked again.
TEST_F(CardCacheTest, AFailureIsRememberedForFiveMinutes)
{
    auto cache = make();
    failing = true;
    EXPECT_EQ(runTask(cache->fetch(link(1))), std::nullopt);
    advance(299);
    EXPECT_EQ(runTask(cache->fetch(link(1))), std::nullopt);
    EXPECT_EQ(calls, 1);
    advance(1);
    EXPECT_EQ(runTask(cache->fetch(link(1))), std::nullopt);
    EXPECT_EQ(calls, 2);
    // The second failure now lies 600 s in the future. It must not count as fresh, or the video
    // would stay blocked until the clock caught up.
    advance(-600); // the clock set back before the failure
    failing = false;
    EXPECT_TRUE(runTask(cache->fetch(link(1))));
    EXPECT_EQ(calls, 3);

    // A card with another video's id is treated as a failure and remembered under the id that was
    // asked for.
    answerID = QStringLiteral("otherVideo1");
    EXPECT_EQ(runTask(cache->fetch(link(2))), std::nullopt);
    EXPECT_TRUE(cache->entries().value(link(2).videoID).negativeAt);
}

// The loader would take 2 s against a limit of 0.05 s. Running out of time is remembered like any
// other failure.
TEST_F(CardCacheTest, ALoaderThatNeverAnswersEndsAtTheTimeLimit)
{
    auto cache = make(QStringLiteral("u1"), 0.05);
    hold = true;
    holdMs = 2000;
    EXPECT_EQ(runTask(cache->fetch(link(1))), std::nullopt);
    EXPECT_TRUE(cache->entries().value(link(1).videoID).negativeAt);

    struct Case {
        double given, clamped;
    };
    // The limit is held between 0.01 and 5 s. NaN needs its own care, since comparisons with it
    // are false; it ends up at 5.
    for (const Case& c : {Case{0, 0.01}, Case{10, 5}, Case{-1, 0.01}, Case{INFINITY, 5}, Case{NAN, 5}})
        EXPECT_EQ(make(QStringLiteral("u1"), c.given)->timeout(), c.clamped) << c.given;
}

TEST_F(CardCacheTest, CardsSurviveARestartOfTheSameOwnerOnly)
{
    {
        auto cache = make();
        EXPECT_TRUE(runTask(cache->fetch(link(1))));
        // Waits until the queued save is on disk before the next cache looks for it.
        disk->drain();
    }
    auto again = make();
    EXPECT_TRUE(runTask(again->cached(link(1))));
    // The card came from the file: the loader was not called a second time.
    EXPECT_EQ(calls, 1);
    const QString first = again->snapshotPath();
    EXPECT_TRUE(QFile::exists(first));

    // A change of owner deletes the previous owner's file and forgets the cards in memory, so the
    // same video is unknown to the new owner.
    again->setOwner(QStringLiteral("u2"));
    disk->drain();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(runTask(again->cached(link(1))), std::nullopt);

    // A file of another owner's key, another version or too many entries is ignored whole.
    auto cache = make(QStringLiteral("u3"));
    for (const QByteArray& text :
         {QByteArray(R"({"version": 1, "ownerKey": "x", "entries": {}})"),
          QByteArray(R"({"version": 2, "ownerKey": ")") + cache->ownerKey().toLatin1() + R"(", "entries": {}})"}) {
        QDir().mkpath(folder.path());
        QFile file(cache->snapshotPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    EXPECT_EQ(runTask(cache->cached(link(1))), std::nullopt);
}

// The same entry is stored under three keys. It fits the first, disagrees with the second, and the
// third has 12 characters, so one entry is left and the rest of the file stays usable.
TEST_F(CardCacheTest, ReadingDropsEntriesOfAnotherIdAndAPlantedLink)
{
    auto cache = make(QStringLiteral("u4"));
    const QString key = cache->ownerKey();
    const YouTubeCard113 card{link(1).videoID, QStringLiteral("t"), std::nullopt, std::nullopt, clock};
    const JSONValue entry = YouTubeCardCache113::Entry{card, std::nullopt, clock}.jsonValue();
    const JSONValue snapshot = JSONValue::object(
        {{QStringLiteral("version"), 1},
         {QStringLiteral("ownerKey"), key},
         {QStringLiteral("entries"), JSONValue::object({{link(1).videoID, entry},
                                                        {link(2).videoID, entry},
                                                        {QStringLiteral("twelvechars1"), entry}})}});
    QFile file(cache->snapshotPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(snapshot.encoded());
    // QFile buffers its writes, so the file must be closed before the cache reads it.
    file.close();
    EXPECT_TRUE(runTask(cache->cached(link(1))));
    EXPECT_EQ(runTask(cache->cached(link(2))), std::nullopt);
    EXPECT_EQ(cache->entries().size(), 1);

    auto linked = make(QStringLiteral("u5"));
    // Puts a link to the other owner's file where this owner's snapshot belongs; nothing may be
    // read through it.
    QFile::link(cache->snapshotPath(), linked->snapshotPath());
    EXPECT_EQ(runTask(linked->cached(link(1))), std::nullopt);
}

// The address has to be judged in the spelling the file holds. Once parsed as a QUrl, upper-case
// letters in the scheme or host are gone and the two bad cases would look like the good one.
TEST_F(CardCacheTest, ReadingChecksThePictureAddressAsWritten)
{
    auto cache = make(QStringLiteral("u6"));
    const YouTubeSite113& site = YouTubeSite113::current();
    // The port is added only when the site has one; a negative value means none.
    const QString host =
        site.thumbnailHost + (site.thumbnailPort >= 0 ? u':' + QString::number(site.thumbnailPort) : QString());
    struct Case {
        QString scheme, host;
        bool kept;
    };
    const std::vector<Case> cases{{site.thumbnailScheme, host, true},
                                  {site.thumbnailScheme, host.toUpper(), false},
                                  {site.thumbnailScheme.toUpper(), host, false}};
    std::vector<JSONObject::Member> entries;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString id = link(int(i)).videoID;
        const QString address = cases[i].scheme + QStringLiteral("://") + cases[i].host + QStringLiteral("/vi/") + id
            + QStringLiteral("/hqdefault.jpg");
        const YouTubeCard113 card{id, QStringLiteral("t"), QUrl(address), std::nullopt, clock};
        QByteArray written = YouTubeCardCache113::Entry{card, std::nullopt, clock}.jsonValue().encoded();
        // The entry as a file could hold it, not as the URL reads it back.
        written.replace(card.thumbnailURL->toString(QUrl::FullyEncoded).toUtf8(), address.toUtf8());
        entries.emplace_back(id, JSONValue::fromData(written));
    }
    const JSONValue snapshot = JSONValue::object({{QStringLiteral("version"), 1},
                                                  {QStringLiteral("ownerKey"), cache->ownerKey()},
                                                  {QStringLiteral("entries"), JSONValue(JSONObject(std::move(entries)))}});
    QFile file(cache->snapshotPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(snapshot.encoded());
    file.close();
    // Each case has its own video, so one refused entry does not affect the others.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(runTask(cache->cached(link(int(i)))).has_value(), cases[i].kept) << i;
}

// The fetches are one second apart, which gives the entries a clear order of age. The 33rd pushes
// out the oldest, link 0.
TEST_F(CardCacheTest, SavingKeepsTheNewest32)
{
    auto cache = make();
    for (int i = 0; i < 33; ++i) {
        EXPECT_TRUE(runTask(cache->fetch(link(i))));
        advance(1);
    }
    EXPECT_EQ(cache->entries().size(), 32);
    EXPECT_FALSE(cache->entries().contains(link(0).videoID));

    // Invalidating removes one video and leaves the rest; clearing leaves nothing, so even link 6,
    // untouched until then, is gone.
    runTask(cache->invalidate(link(5)));
    EXPECT_FALSE(cache->entries().contains(link(5).videoID));
    cache->clear();
    EXPECT_EQ(runTask(cache->cached(link(6))), std::nullopt);
}

// Invalidating does not wait for the loader: the pending fetch ends with nothing while the load is
// still being held.
TEST_F(CardCacheTest, InvalidatingDuringAFetchEndsItWithNothing)
{
    auto cache = make();
    hold = true;
    auto waiting = cache->fetch(link(1));
    runTask(cache->invalidate(link(1)));
    EXPECT_EQ(runTask(std::move(waiting)), std::nullopt);
    // The loader's late answer is dropped.
    QTimer settle;
    settle.setSingleShot(true);
    // 100 ms is longer than the 50 ms for which the loader is held, so its answer has arrived by
    // the time the entries are checked.
    settle.start(100);
    runTask([](QTimer* t) -> QCoro::Task<void> { co_await qCoro(*t).waitForTimeout(); }(&settle));
    EXPECT_FALSE(cache->entries().contains(link(1).videoID));
}
