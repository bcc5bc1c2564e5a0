/*
 * Checks how MultipartFile looks after the folder of upload bodies: which old files it removes,
 * when it does so, and with what permissions the folder is made. Each case gets its own TempHome
 * and plants files by hand before calling in. A writer lease on the folder's lock file plays the
 * part of a second process, and while it is held nothing may be removed.
 */
#include "ChatsApi/MultipartFile.h"
#include "Support/AppPaths.h"

#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace qelt {
namespace {

// Returns the permission bits along with the set-id and sticky bits. A failed stat gives 0, which
// cannot equal the 0700 expected below, so a missing folder fails the check.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// The assertion leaves this helper only, not the calling test. The file is flushed and closed when
// `file` goes out of scope.
void plant(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("--qelt-boundary\r\n");
}

TEST(MultipartFileLeftovers, BodiesLeftByDeadProcessesAreRemovedAtStartAndNoOtherOne)
{
    for (const bool anotherProcessLive : {false, true}) {
        SCOPED_TRACE(anotherProcessLive ? "another process uses the folder" : "alone");
        test::TempHome home;
        const QString folder = home.cacheHome() + QStringLiteral("/qelt/upload-tmp");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The names matter: these two have the form of a body and of a chunk, while notes.txt does
        // not and must survive in both turns.
        const QString leftover = folder + QStringLiteral("/upload-0F8FAD5B-D9CB-469F-A165-70867728950E.form");
        const QString leftoverChunk = folder + QStringLiteral("/runtime071-1B4E28BA-2FA1-11D2-883F-0016D3CCA427.part");
        const QString notABody = folder + QStringLiteral("/notes.txt");
        plant(leftover);
        plant(leftoverChunk);
        plant(notABody);
        // Another live process holds the folder's lease (its own descriptor).
        std::unique_ptr<AppPaths::WriterLease> other;
        if (anotherProcessLive) {
            // Held until the end of the turn. It is declared after `home`, so it is released
            // before the temporary home goes away.
            other = std::make_unique<AppPaths::WriterLease>(folder + QStringLiteral(".lock"));
            ASSERT_TRUE(other->acquire({}));
        }

        test::runTask(MultipartFile::removeLeftovers());
        EXPECT_EQ(QFileInfo::exists(leftover), anotherProcessLive); // it may be that process's upload
        EXPECT_EQ(QFileInfo::exists(leftoverChunk), anotherProcessLive);
        EXPECT_TRUE(QFileInfo::exists(notABody));

        // A body this process makes is never swept by this process again.
        QTemporaryDir sources;
        const QString source = sources.filePath(QStringLiteral("photo.jpg"));
        plant(source);
        // The body is made after the first sweep, and the second call must leave it alone with or
        // without the other lease.
        const MultipartFile body =
            MultipartFile::make(QStringLiteral("file"), source, std::nullopt, std::nullopt);
        test::runTask(MultipartFile::removeLeftovers());
        EXPECT_TRUE(QFileInfo::exists(body.bodyFile));
        body.discard();
    }
}

TEST(MultipartFileLeftovers, TheFirstBodySweepsTooWhenNobodyAskedAtStart)
{
    test::TempHome home;
    const QString folder = home.cacheHome() + QStringLiteral("/qelt/upload-tmp");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString leftover = folder + QStringLiteral("/upload-7C9E6679-7425-40DE-944B-E07FC1F90AE7.form");
    plant(leftover);
    QTemporaryDir sources;
    const QString source = sources.filePath(QStringLiteral("a.png"));
    plant(source);
    const MultipartFile body = MultipartFile::make(QStringLiteral("file"), source, std::nullopt, std::nullopt);
    // No removeLeftovers() was called here, so making the body must have done the sweep, and
    // without taking its own new file along.
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(body.bodyFile));
    body.discard();
}

TEST(MultipartFileLeftovers, TheBodyFolderAndItsParentArePrivateWhateverTheUmask)
{
    // With these masks a plain mkdir would give 0777 and 0755, so 0700 in both turns shows that
    // the mode does not depend on the mask.
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        SCOPED_TRACE(mask);
        test::TempHome home;
        // The umask belongs to the whole process, so it is put back right after the call, before
        // an assertion can leave the test.
        const mode_t old = ::umask(mask);
        const QString folder = MultipartFile::bodyFolder();
        ::umask(old);
        ASSERT_EQ(folder, home.cacheHome() + QStringLiteral("/qelt/upload-tmp"));
        EXPECT_EQ(modeOf(home.cacheHome() + QStringLiteral("/qelt")), 0700u);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

} // namespace
} // namespace qelt
