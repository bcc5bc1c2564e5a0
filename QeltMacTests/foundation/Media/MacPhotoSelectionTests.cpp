#include "Media/MacPhotoSelection.h"

#include "Harness/TempHome.h"
#include "Media/TempMedia.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(MacPhotoSelection, APickedItemBecomesAPrivateCopyUnderANewName)
{
    TempHome home;
    const QString picked = home.path() + QStringLiteral("/Отпуск.HEIC");
    {
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture bytes");
    }
    const std::optional<MacPhotoSelection> copy = MacPhotoSelection::importFile(QUrl::fromLocalFile(picked));
    ASSERT_TRUE(copy);
    const QString path = copy->url.toLocalFile();
    EXPECT_TRUE(isInTempMedia(path));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}\\.HEIC$")).match(QFileInfo(path).fileName()).hasMatch())
        << path.toStdString();
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "picture bytes");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_TRUE(QFileInfo::exists(picked)) << "the user's file stays";
    EXPECT_NE(MacPhotoSelection::importFile(QUrl::fromLocalFile(picked))->url, copy->url);
}

TEST(MacPhotoSelection, EmptyMissingFoldersAndTooLargeItemsAreRefused)
{
    TempHome home;
    const QString empty = home.path() + QStringLiteral("/empty.jpg");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString large = home.path() + QStringLiteral("/large.mp4");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MacPhotoSelection::maxBytes + 1)); // sparse
    }
    const struct {
        const char* name;
        QUrl url;
        bool taken;
    } cases[] = {
        {"empty", QUrl::fromLocalFile(empty), false},
        {"missing", QUrl::fromLocalFile(home.path() + QStringLiteral("/нет.jpg")), false},
        {"folder", QUrl::fromLocalFile(home.path()), false},
        {"one byte over 512 MiB", QUrl::fromLocalFile(large), false},
        {"remote", QUrl(QStringLiteral("https://example.org/a.jpg")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MacPhotoSelection> copy = MacPhotoSelection::importFile(c.url);
        EXPECT_EQ(copy.has_value(), c.taken);
    }
}
