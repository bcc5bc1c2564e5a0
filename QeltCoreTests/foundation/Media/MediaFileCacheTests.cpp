/*
 * Checks the on-disk media cache against real files in a temporary folder. A file enters either by
 * store, which copies an existing one, or by a part, which is written piece by piece and moved
 * into place by commit; cachedFile then finds it by its URL. The size budget is kept by deleting
 * the files used longest ago, with the modification time as the record of use, so the tests set
 * that time by hand. Two sweeps clear parts left by earlier runs, and a claim ties the folder to
 * one account. The choice of files to delete is also tested alone, without a disk.
 */
#include "Media/CacheTrim.h"
#include "Media/MediaFileCache.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace qelt {

namespace {

// ASSERT_TRUE returns from the function it stands in, so it needs a void helper, and a failure
// here ends the helper but not the calling test. The file is flushed and closed when f goes out of
// scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, so comparing the result with some expected text
    // fails for a missing file as well.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets a file's modification time to `secondsAgo` before now.
void age(const QString& path, int secondsAgo)
{
    const time_t when = time(nullptr) - secondsAgo;
    // The same moment serves as access and modification time. utime follows links, so calling this
    // on a link changes its target.
    struct utimbuf times {when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

QUrl remote(const QString& name) { return QUrl(QStringLiteral("https://media.example/uploads/") + name); }

// GoogleTest builds a new fixture for each test, so each starts with an empty temporary folder,
// which QTemporaryDir deletes at the end.
class MediaFileCacheTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The cache is a subfolder, which leaves room beside it for source files and for files the
    // cache must not touch.
    QString root() const { return dir.path() + QStringLiteral("/cache"); }

    // Places `bytes` as the file of `url`, used `secondsAgo` seconds ago.
    QString place(const MediaFileCache& cache, const QUrl& url, const QByteArray& bytes, int secondsAgo)
    {
        const QString path = cache.filePath(url);
        // Written straight to the path, not through store, so that no trimming runs while a test
        // sets up its files. The time is set afterwards because writing would renew it.
        writeFile(path, bytes);
        age(path, secondsAgo);
        return path;
    }
};

} // namespace

TEST(MediaFileCacheNames, FollowTheDigestAndAShortExtensionOfThePathOnly)
{
    struct Row {
        const char* address;
        const char* extension; // "" for none
    };
    // The extension is lowercased and kept only when short and made of letters or digits: "longer"
    // and "mp-4" are dropped. The dot in "a.d/b" belongs to a folder and the one in "?name=b.png"
    // to the query, so neither counts. The last row has four letters in eight UTF-8 bytes, so the
    // length is counted in characters.
    const Row rows[] = {
        {"https://h/uploads/a.JPG", "jpg"},
        {"https://h/uploads/a.jpeg", "jpeg"},
        {"https://h/uploads/a.webm?v=2", "webm"},
        {"https://h/uploads/a.longer", ""},
        {"https://h/uploads/a.mp-4", ""},
        {"https://h/uploads/a", ""},
        {"https://h/uploads/a.d/b", ""},
        {"https://h/uploads/a?name=b.png", ""},
        {"https://h/uploads/%D1%84.%D1%84%D0%BE%D1%82%D0%BE", "фото"},
    };
    for (const Row& row : rows) {
        const QString name = MediaFileCache::fileName(QUrl(QString::fromUtf8(row.address)));
        const QString digest = name.section(QLatin1Char('.'), 0, 0);
        EXPECT_EQ(digest.size(), 40) << row.address;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(digest).hasMatch()) << row.address;
        // The digest takes 40 characters and the dot one, so the extension starts at 41. Without
        // an extension mid returns an empty string, which also proves that no stray text follows.
        EXPECT_EQ(name.mid(41), QString::fromUtf8(row.extension)) << row.address;
    }
    // Anything of the address counts, the query too.
    EXPECT_NE(MediaFileCache::fileName(QUrl("https://h/uploads/a.jpg?v=1")),
              MediaFileCache::fileName(QUrl("https://h/uploads/a.jpg?v=2")));
}

TEST_F(MediaFileCacheTest, AStoredFileIsFoundAgainAndItsSourceStays)
{
    MediaFileCache cache(root(), 1 << 20);
    // The constructor has already made the folder, closed to group and others. The stored file is
    // held to the same rule below.
    EXPECT_EQ(QFileInfo(root()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QString source = dir.path() + QStringLiteral("/sent.jpg");
    writeFile(source, "picture");
    EXPECT_FALSE(cache.cachedFile(remote("a.jpg")));

    ASSERT_TRUE(cache.store(source, remote("a.jpg")));
    const auto found = cache.cachedFile(remote("a.jpg"));
    ASSERT_TRUE(found);
    EXPECT_EQ(readFile(*found), "picture");
    EXPECT_EQ(QFileInfo(*found).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(QFile::exists(source));

    // A second store for the same URL replaces the first copy. The source was changed in between,
    // so the new text can only come from a new copy.
    writeFile(source, "newer");
    ASSERT_TRUE(cache.store(source, remote("a.jpg")));
    EXPECT_EQ(readFile(*cache.cachedFile(remote("a.jpg"))), "newer");
}

TEST_F(MediaFileCacheTest, LocalAddressesNeverReachTheUsersFiles)
{
    MediaFileCache cache(root(), 1 << 20);
    const QString secret = dir.path() + QStringLiteral("/secret.txt");
    writeFile(secret, "mine");
    const QUrl local = QUrl::fromLocalFile(secret);
    // Even with a file under the local address's name in the cache.
    writeFile(cache.filePath(local), "planted");
    // The address alone decides: a file: URL is refused both for looking up and for writing,
    // although a file lies at the very path the cache would use for it.
    EXPECT_FALSE(cache.cachedFile(local));
    EXPECT_FALSE(cache.beginPart(local));
}

TEST_F(MediaFileCacheTest, NeitherALinkNorAnEmptyFileIsACachedFile)
{
    MediaFileCache cache(root(), 1 << 20);
    const QString outside = dir.path() + QStringLiteral("/outside.bin");
    writeFile(outside, "outside");
    // The link's target is a regular file with content, so a look-up that followed the link would
    // accept it.
    ASSERT_TRUE(QFile::link(outside, cache.filePath(remote("linked.bin"))));
    EXPECT_FALSE(cache.cachedFile(remote("linked.bin")));
    writeFile(cache.filePath(remote("empty.bin")), "");
    EXPECT_FALSE(cache.cachedFile(remote("empty.bin")));

    // A store replaces the link and never writes through it.
    const QString source = dir.path() + QStringLiteral("/source.bin");
    writeFile(source, "fresh");
    ASSERT_TRUE(cache.store(source, remote("linked.bin")));
    // Had store written into the existing path, the bytes would have gone through the link and
    // changed this file.
    EXPECT_EQ(readFile(outside), "outside");
    EXPECT_FALSE(QFileInfo(cache.filePath(remote("linked.bin"))).isSymLink());
    EXPECT_EQ(readFile(*cache.cachedFile(remote("linked.bin"))), "fresh");
}

TEST_F(MediaFileCacheTest, AnEmptyOrMissingSourceStoresNothing)
{
    MediaFileCache cache(root(), 1 << 20);
    const QString empty = dir.path() + QStringLiteral("/empty.bin");
    writeFile(empty, "");
    EXPECT_FALSE(cache.store(empty, remote("a.bin")));
    EXPECT_FALSE(cache.store(dir.path() + QStringLiteral("/none.bin"), remote("a.bin")));
    // A folder given as the source is refused like a missing file.
    EXPECT_FALSE(cache.store(dir.path(), remote("a.bin")));
    // Hidden entries are listed too, so a temporary file left by one of the failed stores would
    // show up here.
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(MediaFileCacheTest, TrimmingTakesTheLeastRecentlyUsedAndALookUpCountsAsAUse)
{
    // Three files of 100 bytes exceed the budget of 250. Deleting the one aged 300 seconds leaves
    // 200, which fits, so trimming stops there.
    MediaFileCache cache(root(), 250);
    const QString oldest = place(cache, remote("1.bin"), QByteArray(100, 'a'), 300);
    const QString looked = place(cache, remote("2.bin"), QByteArray(100, 'b'), 200);
    const QString newer = place(cache, remote("3.bin"), QByteArray(100, 'c'), 100);
    ASSERT_TRUE(cache.cachedFile(remote("2.bin")));

    cache.trim();
    EXPECT_FALSE(QFile::exists(oldest));
    EXPECT_TRUE(QFile::exists(looked));
    EXPECT_TRUE(QFile::exists(newer));
}

TEST_F(MediaFileCacheTest, AStoredCopyIsNewlyUsedWhateverTheAgeOfItsSource)
{
    MediaFileCache cache(root(), 250);
    const QString other = place(cache, remote("other.bin"), QByteArray(100, 'o'), 60);
    const QString source = dir.path() + QStringLiteral("/old-video.mp4");
    writeFile(source, QByteArray(100, 'v'));
    // If the copy inherited this age of 30 days, it would be older than the other file's 60
    // seconds and would be the first to go.
    age(source, 30 * 24 * 3600);
    ASSERT_TRUE(cache.store(source, remote("sent.mp4")));

    const QString next = dir.path() + QStringLiteral("/next.bin");
    writeFile(next, QByteArray(100, 'n'));
    // The first store reached 200 of 250 bytes and deleted nothing. This one makes 300, so store's
    // own trimming has to drop one file.
    ASSERT_TRUE(cache.store(next, remote("next.bin")));
    EXPECT_TRUE(cache.cachedFile(remote("sent.mp4")));
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(MediaFileCacheTest, AFileOverTheBudgetStaysAndEverythingElseGoes)
{
    // The budget is 100 and the new file has 500 bytes. Deleting both small files still leaves
    // 500, yet the file just stored is kept, otherwise a large file could not be used at all.
    MediaFileCache cache(root(), 100);
    const QString a = place(cache, remote("a.bin"), QByteArray(10, 'a'), 10);
    const QString b = place(cache, remote("b.bin"), QByteArray(10, 'b'), 5);
    const QString source = dir.path() + QStringLiteral("/big.bin");
    writeFile(source, QByteArray(500, 'x'));
    ASSERT_TRUE(cache.store(source, remote("big.bin")));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(cache.cachedFile(remote("big.bin")));
}

TEST_F(MediaFileCacheTest, PartsBeingWrittenAndFoldersAreNeverCountedNorDeleted)
{
    // The two finished files make 80 bytes against a budget of 50, so deleting the older one is
    // enough. If the part's 1000 bytes were counted, the newer one would have to go as well.
    MediaFileCache cache(root(), 50);
    const QString part = root() + QStringLiteral("/abc.part");
    writeFile(part, QByteArray(1000, 'p'));
    age(part, 9000);
    const QString transfers = root() + QStringLiteral("/auto-download");
    ASSERT_TRUE(QDir().mkpath(transfers));
    writeFile(transfers + QStringLiteral("/in-flight.part"), QByteArray(10, 't'));
    // The part and the folder are given the oldest times here, so they would be chosen first if
    // they were candidates.
    age(transfers, 9000);
    const QString older = place(cache, remote("older.bin"), QByteArray(40, 'o'), 100);
    const QString newer = place(cache, remote("newer.bin"), QByteArray(40, 'n'), 50);

    cache.trim();
    EXPECT_TRUE(QFile::exists(part));
    EXPECT_TRUE(QFile::exists(transfers + QStringLiteral("/in-flight.part")));
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_TRUE(QFile::exists(newer)); // the part's 1000 bytes count for nothing
}

TEST_F(MediaFileCacheTest, ASweepRemovesOnlyPartsLeftFromBeforeAndNeverFoldersOrLinks)
{
    MediaFileCache cache(root(), 1 << 20);
    const QString left = cache.filePath(remote("a.bin")) + QStringLiteral(".0C1D.part");
    writeFile(left, QByteArray(100, 'l'));
    age(left, 60);
    // The part stays in a variable because it deletes its file when destroyed, which would spoil
    // the check after the sweep.
    auto inFlight = cache.beginPart(remote("b.bin")); // written since the start
    ASSERT_TRUE(inFlight && inFlight->write("abc", 3));
    const QString kept = place(cache, remote("c.bin"), "kept", 60);
    const QString folder = root() + QStringLiteral("/transfers.part");
    ASSERT_TRUE(QDir().mkpath(folder));
    age(folder, 60);
    const QString outside = dir.path() + QStringLiteral("/the-users-file.part");
    writeFile(outside, "mine");
    // The target is old as well, so a sweep that judged the link by its target would find it
    // stale.
    age(outside, 60);
    const QString link = root() + QStringLiteral("/link.part");
    ASSERT_TRUE(QFile::link(outside, link));

    // The cutoff lies 10 seconds back: files aged 60 seconds fall before it, and the part just
    // begun falls after it. Only the old regular file ending in ".part" is counted.
    EXPECT_EQ(cache.sweepParts(QDateTime::currentDateTimeUtc().addSecs(-10)), 1);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(inFlight->path()));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(outside), "mine");
    EXPECT_EQ(cache.sweepParts(QDateTime::currentDateTimeUtc().addSecs(-10)), 0);
}

TEST_F(MediaFileCacheTest, APartInAFolderOfItsOwnIsNamedByAUuidAndCommittedIntoTheCache)
{
    MediaFileCache cache(root(), 1 << 20);
    const QString transfers = root() + QStringLiteral("/transfers");
    // The transfer folder does not exist yet; beginPart creates it, closed to others. A part made
    // here carries only a UUID in its name, unlike one beside its cache file, which starts with
    // that file's name.
    auto part = cache.beginPart(remote("a.bin"), transfers);
    ASSERT_TRUE(part);
    const QFileInfo where(part->path());
    EXPECT_EQ(where.absolutePath(), transfers);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.part$"))
                    .match(where.fileName())
                    .hasMatch())
        << where.fileName().toStdString();
    EXPECT_EQ(QFileInfo(transfers).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    ASSERT_TRUE(part->write("abc", 3));
    EXPECT_EQ(part->commit(), cache.filePath(remote("a.bin")));
    EXPECT_EQ(readFile(*cache.cachedFile(remote("a.bin"))), "abc");
    // commit moves the part and does not copy it, so nothing is left behind in the transfer
    // folder.
    EXPECT_TRUE(QDir(transfers).isEmpty());

    // A link in place of the folder is never written through.
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, root() + QStringLiteral("/linked")));
    // The link leads to a real, writable folder, so the refusal comes from its being a link and
    // not from a failed write.
    EXPECT_FALSE(cache.beginPart(remote("b.bin"), root() + QStringLiteral("/linked")));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// A run that ended mid-transfer leaves "<UUID>.part" files; only those an hour old go, and
// nothing else of the folder, however it is named.
TEST_F(MediaFileCacheTest, TheStaleSweepTakesOnlyHourOldUuidPartsThatAreRegularFiles)
{
    const QString folder = dir.path() + QStringLiteral("/transfers");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = dir.path() + QStringLiteral("/the-users-file");
    writeFile(outside, "mine");
    age(outside, 7200);
    enum class Kind { file, folder, link };
    struct Row {
        const char* name;
        Kind kind;
        int secondsAgo;
        bool removed;
    };
    // The name must be a dashed UUID, in either case, followed by a lowercase ".part". Braces,
    // missing dashes, a non-hex G or text in front rule it out. An age of 3700 seconds is just
    // past the hour, while 1800 is not.
    const Row rows[] = {
        {"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5.part", Kind::file, 7200, true},
        {"0c1d2e3f-4a5b-6c7d-8e9f-a0b1c2d3e4f6.part", Kind::file, 3700, true},
        {"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F7.part", Kind::file, 1800, false}, // may be in flight
        {"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F8.PART", Kind::file, 7200, false},
        {"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F9.tmp", Kind::file, 7200, false},
        {"{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4FA}.part", Kind::file, 7200, false},
        {"0C1D2E3F4A5B6C7D8E9FA0B1C2D3E4FB.part", Kind::file, 7200, false},
        {"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4FG.part", Kind::file, 7200, false},
        {"photo.part", Kind::file, 7200, false},
        // A cache part beside its file, named after the address first.
        {"0123456789abcdef0123456789abcdef01234567.jpg.0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4FC.part", Kind::file, 7200,
         false},
        {".0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4FD.part", Kind::file, 7200, false},
        {"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4FE.part", Kind::folder, 7200, false},
        {"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4FF.part", Kind::link, 7200, false},
    };
    for (const Row& row : rows) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(row.name);
        switch (row.kind) {
        case Kind::file: writeFile(path, "half"); break;
        case Kind::folder: ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))); break;
        case Kind::link: ASSERT_TRUE(QFile::link(outside, path)); break;
        }
        const timespec when[2] = {{time(nullptr) - row.secondsAgo, 0}, {time(nullptr) - row.secondsAgo, 0}};
        // The time is set on the link itself, since AT_SYMLINK_NOFOLLOW keeps the call from
        // following it. The link is therefore as old as the files that are removed, and only its
        // type can spare it.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, AT_SYMLINK_NOFOLLOW), 0);
    }
    // Inside a subfolder nothing is looked at.
    const QString nested = folder + QStringLiteral("/0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4FE.part/inside/"
                                                   "1C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5.part");
    writeFile(nested, "deep");
    // This name and age would qualify at the top level, so its survival shows that the sweep does
    // not descend.
    age(nested, 7200);

    EXPECT_EQ(MediaFileCache::sweepStaleParts(folder, QDateTime::currentDateTimeUtc()), 2);
    // exists follows links and is false for one whose target is gone, so isSymLink is asked as
    // well; an entry counts as removed only if both say no.
    for (const Row& row : rows)
        EXPECT_EQ(!QFileInfo(folder + QLatin1Char('/') + QString::fromUtf8(row.name)).exists()
                      && !QFileInfo(folder + QLatin1Char('/') + QString::fromUtf8(row.name)).isSymLink(),
                  row.removed)
            << row.name;
    EXPECT_TRUE(QFile::exists(nested));
    EXPECT_EQ(readFile(outside), "mine");
    // A folder that was never created is a normal state at start and gives 0.
    EXPECT_EQ(MediaFileCache::sweepStaleParts(dir.path() + QStringLiteral("/none"), QDateTime::currentDateTimeUtc()),
              0);
}

// A folder full of leftovers costs a start no more than a look at 64 entries.
TEST_F(MediaFileCacheTest, TheStaleSweepLooksAtNoMoreThanItsBoundOfEntries)
{
    const QString folder = dir.path() + QStringLiteral("/transfers");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Six more than one sweep looks at. As the folder holds only removable parts, the first sweep
    // takes the full bound and the second the remaining six.
    constexpr int left = MediaFileCache::sweptEntries + 6;
    for (int i = 0; i < left; ++i) {
        const QString path =
            folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".part");
        writeFile(path, "half");
        age(path, 7200);
    }
    const auto count = [&folder] { return QDir(folder).entryList(QDir::Files).size(); };
    EXPECT_EQ(MediaFileCache::sweepStaleParts(folder, QDateTime::currentDateTimeUtc()), MediaFileCache::sweptEntries);
    EXPECT_EQ(count(), left - MediaFileCache::sweptEntries);
    EXPECT_EQ(MediaFileCache::sweepStaleParts(folder, QDateTime::currentDateTimeUtc()), left - MediaFileCache::sweptEntries);
    EXPECT_EQ(count(), 0);

    // What it does not take counts too: parts made in turn with other and hidden files are
    // not all reached.
    for (int i = 0; i < MediaFileCache::sweptEntries; ++i) {
        const QString path =
            folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".part");
        writeFile(path, "half");
        age(path, 7200);
        // Even numbers give a visible file and odd ones a hidden file, so the folder holds twice
        // as many entries as one sweep looks at, half of them parts.
        writeFile(folder + (i % 2 ? QStringLiteral("/.hidden-%1") : QStringLiteral("/other-%1.bin")).arg(i), "x");
    }
    const int removed = MediaFileCache::sweepStaleParts(folder, QDateTime::currentDateTimeUtc());
    // The order in which a folder lists its entries is not fixed, so the exact number cannot be
    // expected. It must be above zero and below the bound, because entries that are passed over
    // use up the bound too.
    EXPECT_GT(removed, 0);
    EXPECT_LT(removed, MediaFileCache::sweptEntries);
}

TEST_F(MediaFileCacheTest, APartIsRemovedUnlessCommittedAndAnEmptyPartCommitsNothing)
{
    MediaFileCache cache(root(), 1 << 20);
    QString path;
    {
        auto part = cache.beginPart(remote("a.bin"));
        ASSERT_TRUE(part);
        ASSERT_TRUE(part->write("abc", 3));
        // The part is already a file on disk while it is being written, and without a folder
        // argument it lies in the cache folder itself.
        EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 1);
    }
    // Leaving the scope destroyed the uncommitted part, and its file went with it.
    EXPECT_TRUE(QDir(root()).entryList(QDir::Files).isEmpty());

    auto empty = cache.beginPart(remote("a.bin"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->commit());
    EXPECT_FALSE(cache.cachedFile(remote("a.bin")));
    // The part object is still alive here, so the failed commit has itself removed the empty file.
    EXPECT_TRUE(QDir(root()).entryList(QDir::Files).isEmpty());

    auto full = cache.beginPart(remote("a.bin"));
    ASSERT_TRUE(full->write("abc", 3));
    EXPECT_EQ(full->commit(), cache.filePath(remote("a.bin")));
    EXPECT_EQ(readFile(*cache.cachedFile(remote("a.bin"))), "abc");
}

TEST(CacheTrim, ChoosesTheOldestFirstUntilTheRestFits)
{
    // Fixed times in place of the clock make the expected order exact.
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
    using E = CacheTrim::Entry;
    struct Row {
        const char* name;
        std::vector<E> entries;
        qint64 maxBytes;
        QSet<QString> keep;
        QStringList chosen;
    };
    // With 30 bytes against 15, "old" goes first and leaves 20, then "mid" leaves 10, and choosing
    // stops. A total equal to the limit fits. Equal times are settled by key so that the result
    // does not depend on the input order. Kept entries still count towards the total: with "a"
    // kept at 30 against 10, both others are chosen and the rest is still too big.
    const std::vector<Row> rows = {
        {"fits", {{"a", 10, t0}, {"b", 10, t0}}, 20, {}, {}},
        {"oldest first", {{"new", 10, t0.addSecs(2)}, {"old", 10, t0}, {"mid", 10, t0.addSecs(1)}}, 15, {}, {"old", "mid"}},
        {"equal times by key", {{"b", 10, t0}, {"a", 10, t0}}, 10, {}, {"a"}},
        {"no time is the oldest", {{"dated", 10, t0}, {"undated", 10, QDateTime()}}, 10, {}, {"undated"}},
        {"kept are skipped", {{"a", 10, t0}, {"b", 10, t0.addSecs(1)}}, 10, {"a"}, {"b"}},
        {"kept alone too big", {{"a", 30, t0}, {"b", 10, t0.addSecs(1)}, {"c", 5, t0.addSecs(2)}}, 10, {"a"}, {"b", "c"}},
    };
    for (const Row& row : rows) {
        QStringList chosen;
        for (const E& e : CacheTrim::victims(row.entries, row.maxBytes, row.keep))
            chosen << e.key;
        // The lists are compared in order, so the sequence of deletion is checked along with the
        // choice.
        EXPECT_EQ(chosen, row.chosen) << row.name;
    }
}

// The folder is the signed-in account's: files fetched for another account, or for one
// nobody recorded, are deleted when it is claimed; its own stay.
TEST_F(MediaFileCacheTest, AClaimKeepsTheOwnersFilesAndDropsAnyoneElses)
{
    const QString source = dir.path() + QStringLiteral("/p.jpg");
    writeFile(source, "picture");
    struct Case {
        const char* name;
        std::optional<QString> before; // the owner recorded before; none: no record
        QString claimed;
        bool kept;
    };
    const Case cases[] = {
        {"the same account", QStringLiteral("u1"), QStringLiteral("u1"), true},
        {"another account", QStringLiteral("u1"), QStringLiteral("u2"), false},
        {"nobody recorded", std::nullopt, QStringLiteral("u1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner's record lies beside the cache folder and not in it. It is removed before the
        // cache is built, so a case does not inherit the account claimed by the one before it.
        QFile::remove(root() + QStringLiteral(".owner"));
        MediaFileCache cache(root(), 1 << 20);
        cache.clear();
        if (c.before) {
            ASSERT_TRUE(cache.claim(*c.before));
        }
        // Stored before the claim under test, so the file belongs to the earlier owner, or to
        // nobody when none was recorded.
        ASSERT_TRUE(cache.store(source, remote("a.jpg")));
        // The claim succeeds even when it deletes files; the return value does not tell whether
        // the account changed.
        EXPECT_TRUE(cache.claim(c.claimed));
        EXPECT_EQ(cache.cachedFile(remote("a.jpg")).has_value(), c.kept);
        // Claimed once, it is that account's: a second claim keeps what was fetched since.
        ASSERT_TRUE(cache.store(source, remote("b.jpg")));
        EXPECT_TRUE(cache.claim(c.claimed));
        EXPECT_TRUE(cache.cachedFile(remote("b.jpg")));
    }
    // A claim needs an account: an empty name is refused and not recorded as an owner.
    EXPECT_FALSE(MediaFileCache(root(), 1 << 20).claim(QString()));
}

} // namespace qelt
