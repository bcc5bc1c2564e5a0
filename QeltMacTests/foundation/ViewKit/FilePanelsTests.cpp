/*
 * Resolves the start folder for file panels from a user-dirs.dirs file written into a temporary
 * home, then builds an open panel on that folder and reads its state back. The home object has to
 * exist before startFolder or makeOpenPanel is called, since the expected paths lie under it. The
 * picture filter is checked apart, as plain strings.
 */
#include "ViewKit/FilePanels.h"

#include "Harness/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QFileDialog>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// ASSERT_TRUE returns from this helper alone: a failed open is recorded, but the calling test runs
// on without the file.
void writeUserDirs(const TempHome& home, const QByteArray& lines)
{
    // QFile does not create parent folders, so the config folder is made first.
    QDir().mkpath(home.configHome());
    QFile file(home.configHome() + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
}

} // namespace

// Panels open in the user's own folders (their XDG names), the home folder when one is
// missing, never the folder the program was started from.
TEST(FilePanels, PanelsOpenInTheUsersFolders)
{
    TempHome home;
    writeUserDirs(home, "XDG_PICTURES_DIR=\"$HOME/Картинки\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
    QDir(home.path()).mkdir(QStringLiteral("Картинки"));
    EXPECT_EQ(startFolder(FileFolder::pictures), home.path() + QStringLiteral("/Картинки"));
    // "Документы" was never made.
    EXPECT_EQ(startFolder(FileFolder::documents), QDir::homePath());
    // The config file stays as it was; making the folder is enough to change the answer.
    QDir(home.path()).mkdir(QStringLiteral("Документы"));
    EXPECT_EQ(startFolder(FileFolder::documents), home.path() + QStringLiteral("/Документы"));

    QFileDialog* panel = makeOpenPanel(nullptr, QStringLiteral("Файл"), FileFolder::pictures, QStringLiteral("Выбрать"));
    EXPECT_EQ(panel->directory().absolutePath(), home.path() + QStringLiteral("/Картинки"));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Выбрать"));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_DeleteOnClose));
    // The panel was never closed, so WA_DeleteOnClose has not freed it.
    delete panel;
}

TEST(FilePanels, ThePictureFilterNamesEveryReadableFormatButSVG)
{
    const QString filter = pictureNameFilter();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Изображения (")));
    for (const char* glob : {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp"})
        EXPECT_TRUE(filter.contains(QLatin1String(glob))) << glob;
    EXPECT_FALSE(filter.contains(QLatin1String("svg")));
    // A count of exactly 1 also rules out a suffix listed twice.
    EXPECT_EQ(pictureSuffixes().count(QStringLiteral("png")), 1);
}
