/*
 * Checks, on real files in a temporary folder, how private files are written and read back. Two
 * writers, one that only creates and one that replaces, are wrapped as Writer values; the
 * parameterised tests run once for each, and its flag picks the expected outcome. The read tests
 * call PrivateFile directly and expect a refusal as a PrivateFileError that carries an errno code.
 * Small helpers plant and inspect the files through Qt and plain system calls, apart from the code
 * under test.
 */
#include "Support/PrivateFile.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace qelt {
namespace {

unsigned modeOf(const QString& path)
{
    struct stat info {};
    // lstat reports on a link itself and not on its target. A failure gives 0, which matches none
    // of the modes expected below.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The mode becomes 0644 whatever the umask, so a file left alone can be told from one written
// private at 0600. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
void plant(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
}

// Both writers go through one implementation: what lies at the path decides what each does,
// and neither ever writes into what a link points at, nor leaves a temporary behind.
struct Writer {
    const char* name;
    std::function<bool(const QString&, const QByteArray&)> write;
    // Whether a file or link already at the path gives way to the new one; if not, the write must
    // fail and leave it there.
    bool replacesAFile;
    // GoogleTest finds this by argument lookup and prints the name for the parameter.
    friend void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }
};

const Writer writers[] = {
    {"newFile", [](const QString& p, const QByteArray& b) { return writePrivateFile(p, b); }, false},
    {"replacement",
     [](const QString& p, const QByteArray& b) {
         // Turns the exception into false, so that both writers report failure alike.
         try {
             PrivateFile::write(p, b, PrivateFile::Sync::atomicOnly);
             return true;
         } catch (const PrivateFileError&) {
             return false;
         }
     },
     true},
};

class PrivateFileWriters : public ::testing::TestWithParam<Writer> {
protected:
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it. The non-ASCII name also takes the file name
    // encoding through each test.
    QString path = dir.path() + QStringLiteral("/файл.bin");
    QString elsewhere = dir.path() + QStringLiteral("/elsewhere");

    QStringList leftovers() const
    {
        // QDir::System makes broken links show up in the list too.
        QStringList names = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        names.removeAll(QFileInfo(path).fileName());
        names.removeAll(QFileInfo(elsewhere).fileName());
        return names;
    }
};

TEST_P(PrivateFileWriters, ANewFileIsPrivate)
{
    const Writer& w = GetParam();
    ASSERT_TRUE(w.write(path, "bytes"));
    EXPECT_EQ(contents(path), "bytes");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}

TEST_P(PrivateFileWriters, AnExistingFileIsReplacedWholeOrLeftAsItWas)
{
    const Writer& w = GetParam();
    plant(path, "old");
    EXPECT_EQ(w.write(path, "new"), w.replacesAFile);
    EXPECT_EQ(contents(path), w.replacesAFile ? "new" : "old");
    EXPECT_EQ(modeOf(path), w.replacesAFile ? 0600u : 0644u);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}

TEST_P(PrivateFileWriters, ALinkIsNeverWrittenThrough)
{
    const Writer& w = GetParam();
    plant(elsewhere, "keep");
    for (const QString& target : {elsewhere, dir.path() + QStringLiteral("/missing")}) {
        // The second round finds what the first left here, a link or a new file, and QFile::link
        // fails on a taken name. Removing a link leaves its target alone.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
        const bool wrote = w.write(path, "new");
        EXPECT_EQ(contents(elsewhere), "keep");
        EXPECT_EQ(modeOf(elsewhere), 0644u);
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/missing"))) << "a dangling link was followed";
        if (w.replacesAFile) {
            // The link itself goes, so that a planted link cannot block the file for good.
            EXPECT_TRUE(wrote);
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_EQ(contents(path), "new");
            EXPECT_EQ(modeOf(path), 0600u);
        } else {
            EXPECT_FALSE(wrote);
            EXPECT_TRUE(QFileInfo(path).isSymLink());
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    }
}

TEST_P(PrivateFileWriters, AMissingFolderFailsAndCreatesNothing)
{
    const Writer& w = GetParam();
    const QString inside = dir.path() + QStringLiteral("/absent/file");
    EXPECT_FALSE(w.write(inside, "x"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/absent")));
}

// Sizes around the read's step and its buffer's edge, each read whole, and refused
// once it holds one byte more than allowed.
TEST(PrivateFileRead, ReadsTheWholeFileAndRefusesOneByteBeyondTheLimit)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/файл.bin");
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(16383), qsizetype(16384), qsizetype(16385),
                                 qsizetype(262144 + 300)}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide 16384: byte 0 is 17 and byte
        // 16384 is 20. A block read twice or put in the wrong place therefore shows.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + 17) % 251);
        plant(path, bytes);
        // The limit is inclusive: a file of exactly that size is read.
        EXPECT_EQ(PrivateFile::read(path, size), bytes) << size;
        EXPECT_EQ(PrivateFile::read(path, size + 100000), bytes) << size;
        // An empty file has no smaller limit to try.
        if (size == 0)
            continue;
        try {
            PrivateFile::read(path, size - 1);
            ADD_FAILURE() << "a file beyond the limit was read: " << size;
        } catch (const PrivateFileError& e) {
            EXPECT_EQ(e.code(), EFBIG) << size;
        }
    }
}

// A file whose size the system does not know ahead (it says 0) is still read to its end.
TEST(PrivateFileRead, AFileThatReportsNoSizeIsReadToItsEnd)
{
    QFile own(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    const QByteArray expected = own.readAll();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(PrivateFile::read(QStringLiteral("/proc/self/cmdline"), 1 << 20), expected);
}

// Only nothing at the path is no file; anything else there is read or refused as a read would.
TEST(PrivateFileRead, NothingAtThePathIsNoFileAndAnythingElseIsReadOrRefused)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/файл.bin");
    plant(file, "bytes");
    ASSERT_TRUE(QFile::link(file, dir.path() + QStringLiteral("/link")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    struct Case {
        const char* name;
        QString path;
        // Empty both for nothing at the path and for a refusal; the next field tells the two
        // apart.
        std::optional<QByteArray> bytes;
        int refusal; // the errno of the refusal, 0 when read
    };
    const Case cases[] = {
        {"a file", file, QByteArray("bytes"), 0},
        {"nothing", dir.path() + QStringLiteral("/absent"), std::nullopt, 0},
        {"nothing in a missing folder", dir.path() + QStringLiteral("/absent/file"), std::nullopt, 0},
        {"a link", dir.path() + QStringLiteral("/link"), std::nullopt, ELOOP},
        {"a folder", dir.path() + QStringLiteral("/folder"), std::nullopt, EINVAL},
        {"below a file", file + QStringLiteral("/inner"), std::nullopt, ENOTDIR},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(PrivateFile::readIfPresent(c.path, 1024), c.bytes) << c.name;
            // Needed because a wrong empty result would equal the expected bytes of a refused
            // case. An unexpected refusal fails in the handler instead, where its code is compared
            // with 0.
            EXPECT_EQ(c.refusal, 0) << c.name << " was not refused";
        } catch (const PrivateFileError& e) {
            EXPECT_EQ(e.code(), c.refusal) << c.name;
        }
    }
    try {
        // The file holds five bytes, one more than allowed here.
        PrivateFile::readIfPresent(file, 4);
        ADD_FAILURE() << "a file beyond the limit was read";
    } catch (const PrivateFileError& e) {
        EXPECT_EQ(e.code(), EFBIG);
    }
}

// The name becomes the end of the test's name, as in ANewFileIsPrivate/newFile, so it must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Both, PrivateFileWriters, ::testing::ValuesIn(writers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt
