/*
 * Puts real files, folders and links on disk and checks what the temporary media functions do with
 * them. The file tests share a fixture that fixes the umask, and permissions are read through
 * lstat, so that a link is judged as itself and not as its target. Each of them prepares the disk,
 * calls the function under test and then looks at what is left. The two name tests use no fixture
 * and check names and URLs alone.
 */
#include "Media/TempMedia.h"

#include "Harness/TempHome.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Keeps the permission bits together with setuid, setgid and sticky, so a comparison with 0700
// also fails on a stray special bit. If lstat fails, the failure is recorded and the zeroed struct
// gives 0.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Creates missing parent folders first. The ASSERT leaves this helper alone, so the calling test
// records the failure but runs on.
void writeFile(const QString& path, const QByteArray& bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The shared umask of a desktop session: group and others may read.
struct Umask022 {
    // umask() returns the mask it replaces, so this one call both sets 022 and saves the old value
    // for the destructor. Under 022 a plain folder comes out as 0755 and a plain file as 0644, so
    // the 0700 and 0600 expected below can't come from the mask.
    mode_t saved = ::umask(022);
    ~Umask022() { ::umask(saved); }
};

class TempMediaTest : public TempHomeTest {
protected:
    Umask022 mask;
};

} // namespace

TEST_F(TempMediaTest, TheFolderIsTheUsersOwnUnderTheCacheFolder)
{
    const QString folder = tempMediaDirectory();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(folder, home.cacheHome() + "/qelt/tmp-media");
    EXPECT_EQ(modeOf(folder), 0700u);

    const QUrl staged = stagingURL("фото отпуска.jpg");
    EXPECT_EQ(modeOf(QFileInfo(staged.toLocalFile()).absolutePath()), 0700u);
    ASSERT_TRUE(writePrivateFile(staged.toLocalFile(), "jpeg"));
    EXPECT_EQ(modeOf(staged.toLocalFile()), 0600u);

    const QString source = home.path() + "/Мои файлы/снимок экрана.png";
    writeFile(source, QByteArray(300'000, 'x'));
    const QUrl copy = stagingURL(QFileInfo(source).fileName());
    ASSERT_TRUE(copyPrivateFile(source, copy.toLocalFile()));
    EXPECT_EQ(modeOf(copy.toLocalFile()), 0600u);
    QFile copied(copy.toLocalFile());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray(300'000, 'x'));
}

TEST_F(TempMediaTest, AFolderThatIsALinkIsRefusedAndNothingIsWrittenThrough)
{
    const QString elsewhere = home.path() + "/planted";
    QDir().mkpath(elsewhere);
    QDir().mkpath(home.cacheHome() + "/qelt");
    // The link takes the very path of the media folder, so the parent has to exist and the folder
    // itself must not be made before.
    ASSERT_TRUE(QFile::link(elsewhere, tempMediaPath()));

    EXPECT_TRUE(tempMediaDirectory().isEmpty());
    const QUrl staged = stagingURL("photo.jpg");
    EXPECT_FALSE(writePrivateFile(staged.toLocalFile(), "x"));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(TempMediaTest, AWideFolderLeftByAnOlderRunIsNarrowed)
{
    QDir().mkpath(tempMediaPath());
    ::chmod(QFile::encodeName(tempMediaPath()).constData(), 0777);
    ASSERT_FALSE(tempMediaDirectory().isEmpty());
    EXPECT_EQ(modeOf(tempMediaPath()), 0700u);
}

TEST_F(TempMediaTest, AnExistingFileOrLinkIsNeverWrittenThrough)
{
    ASSERT_FALSE(tempMediaDirectory().isEmpty());
    const QString target = home.path() + "/victim.txt";
    writeFile(target, "keep");
    const QString link = tempMediaPath() + "/pasted_x.png";
    ASSERT_TRUE(QFile::link(target, link));
    // The link leads to an existing file, so following it would replace "keep"; the same path is
    // then tried as the target of a copy.
    EXPECT_FALSE(writePrivateFile(link, "new"));
    EXPECT_FALSE(copyPrivateFile(target, link));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "keep");
}

TEST_F(TempMediaTest, RemovingTouchesOnlyFilesInsideTheFolder)
{
    ASSERT_FALSE(tempMediaDirectory().isEmpty());
    const QString outside = home.path() + "/mine.jpg";
    // Shares the leading text of the media folder's path without lying in it, which a bare prefix
    // comparison would miss.
    const QString sibling = home.cacheHome() + "/qelt/tmp-media-x/photo.jpg";
    const QString linkTarget = home.path() + "/target.jpg";
    const QString link = tempMediaPath() + "/link.jpg";
    // Starts with the folder's path but resolves to qelt/escape.jpg, one level above it.
    const QString dotted = tempMediaPath() + "/../escape.jpg";
    for (const QString& path : {outside, sibling, linkTarget, QDir::cleanPath(dotted)})
        writeFile(path);
    ASSERT_TRUE(QFile::link(linkTarget, link));

    for (const QString& path : {outside, sibling, link, dotted}) {
        removeTempMedia(QUrl::fromLocalFile(path));
    }
    removeTempMedia(QUrl(QStringLiteral("https://example.org/x.jpg")));
    removeTempMedia(std::nullopt);
    // The link was passed for removal, and here its target is checked: it must survive.
    for (const QString& path : {outside, sibling, linkTarget, QDir::cleanPath(dotted)})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // Spaces and Cyrillic in the name, and the folder goes with its last file.
    const QUrl staged = stagingURL("Мой файл (1).jpg");
    ASSERT_TRUE(writePrivateFile(staged.toLocalFile(), "x"));
    const QString folder = QFileInfo(staged.toLocalFile()).absolutePath();
    removeTempMedia(staged);
    EXPECT_FALSE(QFileInfo::exists(staged.toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(tempMediaPath()));
}

TEST_F(TempMediaTest, PurgeRemovesOnlyEntriesOlderThanThreeDays)
{
    const QString folder = tempMediaDirectory();
    ASSERT_FALSE(folder.isEmpty());
    const QString old = folder + "/A/old.jpg";
    const QString fresh = folder + "/B/fresh.jpg";
    const QString oldDirect = folder + "/camera_1.mov";
    const QString waiting = folder + "/C"; // a staging folder whose file is not written yet
    writeFile(old);
    writeFile(fresh);
    writeFile(oldDirect);
    ASSERT_TRUE(QDir().mkpath(waiting));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Access and modification time both go 60 seconds past the age limit.
    const struct utimbuf aged {time_t(now - tempMediaMaxAgeSeconds - 60), time_t(now - tempMediaMaxAgeSeconds - 60)};
    // Ageing comes after all the writing, because creating old.jpg inside A renews the time of A
    // itself.
    for (const QString& path : {old, folder + "/A", oldDirect})
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &aged), 0);

    // Folder A counts once together with its file, and camera_1.mov is the second entry.
    EXPECT_EQ(purgeTempMedia(folder, now), 2);
    EXPECT_FALSE(QFileInfo::exists(folder + "/A"));
    EXPECT_FALSE(QFileInfo::exists(oldDirect));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(waiting));
}

TEST(TempMediaNames, StagingNamesAreSanitised)
{
    const struct {
        QString given;
        QString staged;
    } cases[] = {
        {"a/b:c.jpg", "a_b_c.jpg"},
        {"  ..hidden.png \n", "hidden.png"},
        {"...", "file"},
        {"", "file"},
        {"Отпуск 2024.jpg", "Отпуск 2024.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeFileName(c.given), c.staged) << c.given.toStdString();

    // 200 two-byte letters and ".jpeg" make 405 bytes in UTF-8, well over the 255 allowed, though
    // only 205 characters. The cut has to count bytes and still keep the extension.
    const QString longName = QString(200, QChar(u'я')) + ".jpeg";
    const QString cut = safeFileName(longName);
    EXPECT_LE(QFile::encodeName(cut).size(), 255);
    EXPECT_TRUE(cut.endsWith(".jpeg"));
}

TEST(TempMediaNames, EveryTempNameIsFresh)
{
    const QUrl a = tempMediaURL("gif", "gif");
    const QUrl b = tempMediaURL("gif", "gif");
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a.toLocalFile()).fileName().startsWith("gif_"));
    EXPECT_TRUE(a.toLocalFile().endsWith(".gif"));
}
