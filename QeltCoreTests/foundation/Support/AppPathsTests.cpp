#include "Support/AppPaths.h"

#include "Harness/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qelt {
namespace {

namespace AP = AppPaths;

unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

void setMode(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("x");
}

// The process umask for one test; the old one comes back afterwards.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

const mode_t kUmasks[] = {000, 022};

TEST(AppPathsPrivateFolders, EveryFolderMadeIsPrivateWhateverTheUmask)
{
    for (const mode_t mask : kUmasks) {
        SCOPED_TRACE(mask);
        test::TempHome home;
        // The data home itself is missing too: we make it, so it is ours to make private.
        const QString dataHome = home.path() + QStringLiteral("/missing/share");
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        const Umask umask(mask);
        const QString support = AP::supportDirectory();
        ASSERT_EQ(support, dataHome + QStringLiteral("/qelt"));
        ASSERT_TRUE(AP::makePrivateDirectory(support + QStringLiteral("/cache_json/user")));
        for (const QString& folder : {home.path() + QStringLiteral("/missing"), dataHome, support,
                                      support + QStringLiteral("/cache_json"), support + QStringLiteral("/cache_json/user")})
            EXPECT_EQ(modeOf(folder), 0700u) << qPrintable(folder);
    }
}

TEST(AppPathsPrivateFolders, OurWiderFoldersAreNarrowedAndOthersKeepTheirMode)
{
    for (const mode_t mask : kUmasks) {
        SCOPED_TRACE(mask);
        test::TempHome home;
        const Umask umask(mask);
        const QString support = AP::supportDirectory();
        const QString cacheRoot = support + QStringLiteral("/cache_json");
        const QString outside = home.path() + QStringLiteral("/shared");
        ASSERT_TRUE(QDir().mkpath(cacheRoot));
        ASSERT_TRUE(QDir().mkpath(outside));
        setMode(home.dataHome(), 0755);
        setMode(support, 0777); // made by an older build under umask 000
        setMode(cacheRoot, 0755);
        setMode(outside, 0750);

        ASSERT_TRUE(AP::makePrivateDirectory(cacheRoot + QStringLiteral("/user")));
        EXPECT_EQ(modeOf(support), 0700u);
        EXPECT_EQ(modeOf(cacheRoot), 0700u);
        EXPECT_EQ(modeOf(cacheRoot + QStringLiteral("/user")), 0700u);
        EXPECT_EQ(modeOf(home.dataHome()), 0755u); // the XDG folder is not ours

        // A folder outside ours keeps its mode; what we make below it is private.
        ASSERT_TRUE(AP::makePrivateDirectory(outside + QStringLiteral("/inner")));
        EXPECT_EQ(modeOf(outside), 0750u);
        EXPECT_EQ(modeOf(outside + QStringLiteral("/inner")), 0700u);
        // The folder asked for is always made private, ours or not.
        setMode(outside + QStringLiteral("/inner"), 0755);
        ASSERT_TRUE(AP::makePrivateDirectory(outside + QStringLiteral("/inner")));
        EXPECT_EQ(modeOf(outside + QStringLiteral("/inner")), 0700u);
    }
}

TEST(AppPathsPrivateFolders, AFileInTheWayFails)
{
    test::TempHome home;
    touch(home.path() + QStringLiteral("/file"));
    EXPECT_FALSE(AP::makePrivateDirectory(home.path() + QStringLiteral("/file")));
    EXPECT_FALSE(AP::makePrivateDirectory(home.path() + QStringLiteral("/file/below")));
    EXPECT_FALSE(AP::makePrivateDirectory(QString()));
}

// MARK: - Leftovers

TEST(AppPathsLeftovers, OnlyTheSaveTemporariesOfTheNamedFileAreRemoved)
{
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"defaults.json.AbCdEf", true},
        {"defaults.json.a1B2c3", true},
        {"defaults.json", false},
        {"defaults.json.lock", false},   // four characters
        {"defaults.json.AbCdEfG", false}, // seven
        {"defaults.json.Ab-dEf", false},
        {"defaults.jsonxAbCdEf", false},
        {"other.json.AbCdEf", false},
        {"xdefaults.json.AbCdEf", false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases)
        touch(dir.filePath(QString::fromLatin1(c.name)));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub/defaults.json.QwErTy"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("defaults.json.Folder"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("defaults.json")), dir.filePath(QStringLiteral("defaults.json.LiNkEd"))));

    EXPECT_EQ(AP::removeSaveTemporaries(dir.path(), QStringLiteral("defaults\\.json")), 2);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("defaults.json.Folder"))).isDir());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("defaults.json.LiNkEd"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("sub/defaults.json.QwErTy"))));
}

// A child process that holds the lease's lock shared until the test kills it.
class LeaseHolder {
public:
    explicit LeaseHolder(const QString& lockFile)
    {
        const QByteArray path = QFile::encodeName(lockFile);
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls after a fork of a threaded process.
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, '1');
        ::close(ready[0]);
    }
    ~LeaseHolder() { kill(); }
    // Like a crash: the kernel drops the child's lock.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// Emptying a folder takes everything inside, hidden files and nested folders too, and a
// link inside goes without what it points to.
TEST(AppPathsLeftovers, EmptyingAFolderTakesAllInsideButNothingALinkPointsTo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("tmp-media"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/5D1B/deeper")));
    ASSERT_TRUE(QDir().mkpath(outside));
    touch(folder + QStringLiteral("/pasted_1.png"));
    touch(folder + QStringLiteral("/.hidden"));
    touch(folder + QStringLiteral("/5D1B/deeper/photo.png"));
    touch(outside + QStringLiteral("/kept"));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/kept"), folder + QStringLiteral("/5D1B/file-link")));

    EXPECT_TRUE(AP::emptyFolder(folder));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/kept")));

    EXPECT_TRUE(AP::emptyFolder(dir.filePath(QStringLiteral("missing"))));
    // A file in the folder's place is not emptied and not taken for an empty folder.
    touch(dir.filePath(QStringLiteral("file")));
    EXPECT_FALSE(AP::emptyFolder(dir.filePath(QStringLiteral("file"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("file"))));
}

TEST(AppPathsLeftovers, TheLeaseSweepsOnlyWhenNoOtherLiveProcessHoldsIt)
{
    QTemporaryDir dir;
    const QString lockFile = dir.filePath(QStringLiteral("folder.lock"));
    int sweeps = 0;
    const auto sweep = [&sweeps] { ++sweeps; };

    LeaseHolder other(lockFile);
    {
        AP::WriterLease lease(lockFile);
        ASSERT_TRUE(lease.acquire(sweep)); // shares the lock with the live process
        EXPECT_TRUE(lease.isHeld());
        EXPECT_EQ(sweeps, 0);
    }
    other.kill(); // it died: what it left behind is no one's
    AP::WriterLease first(lockFile);
    ASSERT_TRUE(first.acquire(sweep));
    EXPECT_EQ(sweeps, 1);
    ASSERT_TRUE(first.acquire(sweep)); // once per lease
    EXPECT_EQ(sweeps, 1);

    // While this lease lives, a later process (another descriptor) does not sweep.
    AP::WriterLease second(lockFile);
    ASSERT_TRUE(second.acquire(sweep));
    EXPECT_EQ(sweeps, 1);

    AP::WriterLease unusable(dir.filePath(QStringLiteral("missing/folder.lock")));
    EXPECT_FALSE(unusable.acquire(sweep));
    EXPECT_FALSE(unusable.isHeld());
}

} // namespace
} // namespace qelt

namespace qelt {

TEST(AppPathsStateAndRuntime, FollowTheXDGVariables)
{
    test::TempHome home;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/st/")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toUtf8());
    EXPECT_EQ(AppPaths::stateDirectory(), home.path() + QStringLiteral("/st/qelt"));
    EXPECT_EQ(AppPaths::runtimeDirectory(), home.path() + QStringLiteral("/run/qelt"));
    // A relative value is no XDG folder: the state falls back to the home's.
    qputenv("XDG_STATE_HOME", "relative/state");
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(AppPaths::stateDirectory(), home.path() + QStringLiteral("/.local/state/qelt"));
    EXPECT_EQ(AppPaths::runtimeDirectory(), QString());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace qelt
