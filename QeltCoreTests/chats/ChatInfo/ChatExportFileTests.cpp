/*
 * Checks how a chat export is written to disk, using real files below a temporary directory. One
 * test follows two exports in a row and expects the newer to replace the older while unrelated
 * files stay. The other plants symbolic links and unsuitable names, and expects that nothing
 * outside the export folder is touched. Small helpers read, write and inspect files independently
 * of the code under test.
 */
#include "ChatInfo/ChatExportFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qelt {

namespace {

// Returns empty bytes both for an empty file and for one that cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    // Follows links, so it reports the target's mode. A failed lookup gives 0, which equals none
    // of the modes expected here.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(ChatExportFile, WritesOnlyTheNewestExportIntoAPrivateFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + u"/cache/chat_export"_qs;

    // Neither "cache" nor the folder inside it exists yet, so the write has to create both.
    const auto first = ChatExportFile::write(folder, u"VAMO — Семья — 2024-03-04.txt"_qs, u"первая\n"_qs);
    ASSERT_TRUE(first);
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    ASSERT_TRUE(put(folder + u"/заметки.md"_qs, "keep"));

    // The trailing slash is deliberate: the returned path must still contain a single separator.
    const auto second = ChatExportFile::write(folder + u'/', u"VAMO — Семья — 2024-03-05.txt"_qs, u"Привет 👋\n"_qs);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, folder + u"/VAMO — Семья — 2024-03-05.txt"_qs);
    EXPECT_EQ(readAll(*second), u"Привет 👋\n"_qs.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(*first));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/заметки.md"_qs));
}

TEST(ChatExportFile, NeverFollowsAPlantedLink)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString victim = root.path() + u"/victim"_qs;
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(put(victim + u"/VAMO — важное — 2020-01-01.txt"_qs, "victim"));
    // A mode other than 0700, so tightening the folder's permissions through the link would show
    // up below.
    ASSERT_TRUE(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);

    // The export folder itself is a link to someone's folder.
    const QString linked = root.path() + u"/chat_export"_qs;
    ASSERT_TRUE(QFile::link(victim, linked));
    EXPECT_EQ(ChatExportFile::write(linked, u"VAMO — x — 2024-03-05.txt"_qs, u"x"_qs), std::nullopt);
    EXPECT_EQ(readAll(victim + u"/VAMO — важное — 2020-01-01.txt"_qs), QByteArray("victim"));
    EXPECT_EQ(modeOf(victim), mode_t(0755));

    // A link inside the folder that looks like an old export is left alone, and so is its target.
    const QString folder = root.path() + u"/own"_qs;
    ASSERT_TRUE(ChatExportFile::write(folder, u"VAMO — a — 2024-03-05.txt"_qs, u"a"_qs));
    // The name fits the pattern of an export, so the clean-up after the next write has to tell
    // links from regular files and not go by name alone.
    ASSERT_TRUE(QFile::link(victim + u"/VAMO — важное — 2020-01-01.txt"_qs, folder + u"/VAMO — b — 2020-01-01.txt"_qs));
    ASSERT_TRUE(ChatExportFile::write(folder, u"VAMO — c — 2024-03-06.txt"_qs, u"c"_qs));
    EXPECT_EQ(readAll(victim + u"/VAMO — важное — 2020-01-01.txt"_qs), QByteArray("victim"));

    // Names that would leave the folder are refused, and so is an empty folder path.
    for (const QString& name : {u"../VAMO — x.txt"_qs, u".."_qs, u""_qs})
        EXPECT_EQ(ChatExportFile::write(folder, name, u"x"_qs), std::nullopt) << name.toStdString();
    EXPECT_EQ(ChatExportFile::write(u""_qs, u"VAMO — x — 2024-03-05.txt"_qs, u"x"_qs), std::nullopt);
}

} // namespace qelt
