// The story media cache on a clock of the test's and a sign-in the test switches: what it
// refuses to keep, lifetimes and expiries, replacement, eviction by use, leases against the
// budgets, announcements, and that no file a loader still shows is deleted.

#include "StoryMedia/StoryMediaCache115.h"
#include "StoryMedia/StoryVideoFile114.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {

// Builds one MP4 box: a big-endian 32-bit size that includes the 8 header bytes, a four-character
// type, then filler. box("moov", 40) is thus 48 bytes long and declares 48.
QByteArray box(const char* type, qint64 payload)
{
    char be[4];
    qToBigEndian(quint32(8 + payload), be);
    return QByteArray(be, 4) + type + QByteArray(payload, 'x');
}

// Writes a real file of 24 + 48 + 108 = 180 bytes. The validated mark is set directly, without a
// play check, because the cache decides by that mark whether a video may be kept.
std::shared_ptr<StoryVideoFile114> video(bool validated = true)
{
    std::shared_ptr<StoryVideoFile114> file =
        StoryVideoFile114::write(box("ftyp", 16) + box("moov", 40) + box("mdat", 100));
    if (validated)
        file->markValidated115();
    return file;
}

// Four bytes a pixel, so the budget tests can work out sizes: 100 by 100 is 40,000 bytes.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    return image;
}

// The generation tells two sign-ins of the same user apart, which the first case of the refusal
// table relies on.
APIRequestSession sessionOf(const QString& user, quint64 generation = 1)
{
    APIRequestSession session;
    session.scope.user = user;
    session.scope.generation = generation;
    session.authenticationRevision = 1;
    return session;
}

// Keeps the event loop turning while it waits, since the cache's own maintenance cannot run
// otherwise. The condition is tested once more after the deadline, so a late success still counts.
bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Gives each cache a clock and a sign-in that live in the fixture. The cache reads both through
// callbacks, so changing a field affects a cache that already exists, without any call to it.
class StoryMediaCacheTest : public ::testing::Test {
public:
    std::unique_ptr<StoryMediaCache115> make(double ttl = 300)
    {
        auto cache = std::make_unique<StoryMediaCache115>(
            [this](const APIRequestSession& session) { return session == signedIn; }, ttl, [this] { return clock; });
        QObject::connect(cache.get(), &StoryMediaCache115::invalidated,
                         [this](const std::optional<StoryCacheKey115>& key) {
                             // Announcements are written down as the id, with "/thumb" for a
                             // thumbnail key, or "all" when the signal carries no key.
                             heard << (key ? key->id + (key->thumbnail ? "/thumb" : "") : QStringLiteral("all"));
                         });
        return cache;
    }
    // Takes the session and the expiry base from the fixture at the moment of the call. A key
    // built after pass() or after a new sign-in therefore differs from one built earlier with the
    // same arguments.
    StoryCacheKey115 key(const QString& id, bool thumbnail = false, std::optional<qint64> expiresInSeconds = 3600) const
    {
        StoryCacheKey115 k;
        k.id = id;
        k.thumbnail = thumbnail;
        k.photo = true;
        k.path = "/api/statuses/stories/media/" + id + (thumbnail ? "/thumb" : "/original");
        k.session = signedIn;
        if (expiresInSeconds)
            k.expiry = later(*expiresInSeconds);
        return k;
    }
    Date later(qint64 seconds) const
    {
        return Date::fromMicroseconds(clock.microsecondsSinceEpoch + seconds * 1000000);
    }
    void pass(qint64 seconds) { clock = later(seconds); }

    Date clock = Date::fromMicroseconds(1767000000LL * 1000000);
    APIRequestSession signedIn = sessionOf(QStringLiteral("u1"));
    QStringList heard;
};

TEST_F(StoryMediaCacheTest, WhatMayNotBeKeptIsSkippedWithoutMaintenance)
{
    struct Case {
        const char* name;
        double ttl;
        std::function<StoryCacheKey115(StoryMediaCacheTest&)> key;
        bool unvalidatedVideo;
    };
    // An expiry equal to the clock already counts as past. The not-a-number row matters because
    // comparisons with NaN are false, so a bare "lifetime <= 0" test would let it through.
    const Case cases[] = {
        {"another sign-in", 300,
         [](StoryMediaCacheTest& t) {
             StoryCacheKey115 k = t.key("a");
             k.session = sessionOf(QStringLiteral("u1"), 2);
             return k;
         },
         false},
        {"expires now", 300, [](StoryMediaCacheTest& t) { return t.key("a", false, 0); }, false},
        {"expired", 300, [](StoryMediaCacheTest& t) { return t.key("a", false, -5); }, false},
        {"no lifetime", 0, [](StoryMediaCacheTest& t) { return t.key("a"); }, false},
        {"a negative lifetime", -4, [](StoryMediaCacheTest& t) { return t.key("a"); }, false},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), [](StoryMediaCacheTest& t) { return t.key("a"); },
         false},
        {"a video never checked", 300, [](StoryMediaCacheTest& t) { return t.key("a"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = make(c.ttl);
        const StoryCacheKey115 k = c.key(*this);
        if (c.unvalidatedVideo) {
            const std::shared_ptr<StoryVideoFile114> file = video(false);
            // Still shown through a lease, only never kept.
            EXPECT_TRUE(cache->lease(file, this));
            cache->store(file, k);
            // The file is held through the lease taken above, not through an entry, as the zero
            // count below confirms.
            EXPECT_TRUE(cache->holds(*file));
        } else {
            cache->store(picture(10, 10), k);
        }
        EXPECT_EQ(cache->count(), 0);
        // A refused store must not start the maintenance, which would have nothing to look after.
        EXPECT_FALSE(cache->isMaintaining());
        EXPECT_FALSE(cache->ticket(k));
    }
}

TEST_F(StoryMediaCacheTest, AnEntryLivesAtMostItsLifetimeAndAnExpiredStoryIsAnnouncedWithItsFileDeleted)
{
    // A requested lifetime of 1000 seconds is cut to 300. The first entry has no expiry of its
    // own, so this lifetime alone ends it.
    auto cache = make(1000);
    EXPECT_EQ(cache->ttl(), 300);
    cache->store(picture(10, 10), key("long", false, std::nullopt));
    const std::shared_ptr<StoryVideoFile114> file = video();
    StoryCacheKey115 clip = key("clip", false, 10);
    clip.photo = false;
    cache->store(file, clip);
    const QString folder = QFileInfo(file->path()).absolutePath();
    EXPECT_TRUE(cache->isMaintaining());

    // One second before the clip's expiry it is still served; at exactly 10 seconds it is not.
    pass(9);
    EXPECT_TRUE(cache->ticket(clip));
    pass(1);
    // The story expired: announced, its file gone although a holder is still there.
    EXPECT_FALSE(cache->ticket(clip));
    EXPECT_EQ(heard, QStringList{"clip"});
    EXPECT_TRUE(file->removed());
    EXPECT_FALSE(QFileInfo::exists(folder));

    // This makes 9 + 1 + 289 = 299 seconds since storing. The lookup succeeds here and fails one
    // second later, so using an entry does not prolong its life.
    pass(289);
    EXPECT_TRUE(cache->ticket(key("long", false, std::nullopt)));
    pass(1);
    // Only outlived: gone without a word.
    EXPECT_FALSE(cache->ticket(key("long", false, std::nullopt)));
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(heard, QStringList{"clip"});
}

TEST_F(StoryMediaCacheTest, AnEqualKeyReplacesTheEntryAndItsOldTicket)
{
    auto cache = make();
    const QImage first = picture(10, 10);
    const QImage second = picture(20, 20);
    cache->store(first, key("a"));
    // A ticket names one stored entry, not its key. Replacing the entry gives a new id, and the
    // old ticket then finds nothing instead of the newer picture.
    const std::optional<StoryCacheTicket115> old = cache->ticket(key("a"));
    ASSERT_TRUE(old);
    cache->store(second, key("a"));
    EXPECT_EQ(cache->count(), 1);
    EXPECT_FALSE(cache->value(*old));
    const std::optional<StoryCacheTicket115> now = cache->ticket(key("a"));
    ASSERT_TRUE(now);
    EXPECT_NE(now->id, old->id);
    ASSERT_TRUE(cache->value(*now));
    // Copies of a QImage that share pixels have the same cacheKey(), so equality shows that the
    // second picture itself was kept.
    EXPECT_EQ(std::get<QImage>(*cache->value(*now)).cacheKey(), second.cacheKey());
    // The thumbnail is another variant, kept beside it.
    cache->store(first, key("a", true));
    EXPECT_EQ(cache->count(), 2);
}

TEST_F(StoryMediaCacheTest, TheTwentyFifthEntryEvictsTheLeastRecentlyUsed)
{
    auto cache = make();
    // These fill the cache to its entry limit, with use running from 0 to 23. Looking up 0 moves
    // it to the end, so storing 24 pushes out 1.
    for (int i = 0; i < 24; ++i)
        cache->store(picture(4, 4), key(QString::number(i)));
    // The first is used again, so the second is now the oldest in use.
    ASSERT_TRUE(cache->ticket(key("0")));
    cache->store(picture(4, 4), key("24"));
    EXPECT_EQ(cache->count(), 24);
    EXPECT_TRUE(cache->ticket(key("0")));
    EXPECT_FALSE(cache->ticket(key("1")));
    EXPECT_TRUE(cache->ticket(key("24")));
    // Evictions are not announced.
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(StoryMediaCacheTest, ALeaseThatCannotFitIsRefusedAfterEvictingAndKeepsThePreviousLease)
{
    auto cache = make();
    cache->store(picture(1000, 1000), key("a"));
    cache->store(picture(1000, 1000), key("b"));
    const QImage shown = picture(100, 100);
    int owner = 0;
    ASSERT_TRUE(cache->lease(shown, &owner));
    // 40 MiB of picture: over the budget on its own.
    const QImage huge = picture(3240, 3240);
    // 3240 by 3240 at four bytes a pixel is 41,990,400 bytes. The assertion guards the premise:
    // were the budget raised above that, the refusals below would prove nothing.
    ASSERT_GT(huge.sizeInBytes(), StoryMediaCache115::imageBudget);
    EXPECT_FALSE(cache->lease(huge, &owner));
    // Both entries were evicted to make room before the refusal, and they are not put back.
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(cache->leaseCount(), 1);
    EXPECT_EQ(cache->footprint().first, shown.sizeInBytes());
    int other = 0;
    EXPECT_FALSE(cache->lease(huge, &other));
    EXPECT_EQ(cache->leaseCount(), 1);
    // A refusal leaves no mark on its owner: the same one may lease a picture that fits.
    EXPECT_TRUE(cache->lease(picture(2000, 2000), &other));
    // Leases count towards the bytes, not the entries; one picture counts once.
    cache->store(shown, key("c"));
    // The stored picture shares its pixels with the leased one, so the total is 40,000 +
    // 16,000,000 bytes, without a second 40,000 for the entry.
    EXPECT_EQ(cache->footprint().first, shown.sizeInBytes() + picture(2000, 2000).sizeInBytes());
}

TEST_F(StoryMediaCacheTest, AnInvalidatedStoryLosesBothVariantsUnderItsSignInOnly)
{
    auto cache = make();
    cache->store(picture(4, 4), key("a"));
    cache->store(picture(4, 4), key("b"));
    const StoryCacheKey115 thumb = key("a", true);
    // The thumbnail was never stored, yet its key drops the original of the same story. The one
    // announcement names the key that was passed in.
    cache->invalidate(thumb);
    EXPECT_EQ(heard, QStringList{"a/thumb"});
    EXPECT_FALSE(cache->ticket(key("a")));
    EXPECT_TRUE(cache->ticket(key("b")));
    // Announced even when nothing of it was kept.
    cache->invalidate(key("z"));
    EXPECT_EQ(heard, (QStringList{"a/thumb", "z"}));

    // Everything: one announcement, also for an empty cache.
    cache->removeAll();
    cache->removeAll();
    EXPECT_EQ(heard, (QStringList{"a/thumb", "z", "all", "all"}));
    EXPECT_EQ(cache->count(), 0);
    EXPECT_FALSE(cache->isMaintaining());
}

TEST_F(StoryMediaCacheTest, AFileALoaderStillShowsIsNeverDeletedByTheCache)
{
    auto cache = make();
    std::shared_ptr<StoryVideoFile114> file = video();
    const QString folder = QFileInfo(file->path()).absolutePath();
    int loader = 0;
    StoryCacheKey115 k = key("v");
    k.photo = false;
    // The lease comes first, so the file has two reasons to stay once it is stored, and the test
    // can take them away one at a time.
    ASSERT_TRUE(cache->lease(file, &loader));
    cache->store(file, k);
    EXPECT_TRUE(cache->holds(*file));
    // Another variant of the story is refused by the server: the entry goes, the file stays.
    cache->invalidate(key("v", true));
    EXPECT_EQ(cache->count(), 0);
    EXPECT_FALSE(file->removed());
    EXPECT_TRUE(cache->holds(*file));
    cache->releaseLease(&loader);
    EXPECT_FALSE(cache->holds(*file));
    // This pointer is the last holder. The folder disappearing shows that the cache kept no
    // reference after the entry and the lease had gone.
    file.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Not shown by anyone: its file goes with the entry.
    std::shared_ptr<StoryVideoFile114> kept = video();
    cache->store(kept, k);
    cache->removeAll();
    EXPECT_TRUE(kept->removed());
}

TEST_F(StoryMediaCacheTest, AfterASignOutEveryEntryGoesAtTheNextMaintenanceEachAnnounced)
{
    auto cache = make();
    const std::shared_ptr<StoryVideoFile114> file = video();
    StoryCacheKey115 clip = key("v");
    clip.photo = false;
    cache->store(file, clip);
    cache->store(picture(4, 4), key("p"));
    // Nothing tells the cache about the change. Its session callback simply starts answering
    // differently.
    signedIn = sessionOf(QStringLiteral("u2"));
    // Nobody looks anything up: the maintenance alone finds them stale.
    ASSERT_TRUE(eventually([&] { return cache->count() == 0; }));
    // Each entry is announced by its own key and in the order stored, unlike removeAll(), which
    // sends a single keyless announcement.
    EXPECT_EQ(heard, (QStringList{"v", "p"}));
    EXPECT_TRUE(file->removed());
    // Waited for separately, so the test does not assume that the maintenance stops in the same
    // moment as the last entry goes.
    ASSERT_TRUE(eventually([&] { return !cache->isMaintaining(); }));
    // And the old sign-in's originals are not confirmed.
    int confirmed = 0;
    QObject::connect(cache.get(), &StoryMediaCache115::acceptedOriginal115, [&] { ++confirmed; });
    StatusItem item;
    item.id = QStringLiteral("p");
    cache->acceptOriginal115(item, sessionOf(QStringLiteral("u1")));
    cache->acceptOriginal115(item, signedIn);
    item.expiresAt114 = clock;
    cache->acceptOriginal115(item, signedIn);
    // The first call carries the old session and the third an expiry equal to the clock, which
    // leaves the second as the one to be confirmed.
    EXPECT_EQ(confirmed, 1);
}

} // namespace
