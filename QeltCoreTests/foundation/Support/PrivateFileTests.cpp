#include "Support/PrivateFile.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace qelt {
namespace {

unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
    bool replacesAFile;
    friend void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }
};

const Writer writers[] = {
    {"newFile", [](const QString& p, const QByteArray& b) { return writePrivateFile(p, b); }, false},
    {"replacement",
     [](const QString& p, const QByteArray& b) {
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
    QString path = dir.path() + QStringLiteral("/файл.bin");
    QString elsewhere = dir.path() + QStringLiteral("/elsewhere");

    QStringList leftovers() const
    {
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

INSTANTIATE_TEST_SUITE_P(Both, PrivateFileWriters, ::testing::ValuesIn(writers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt
