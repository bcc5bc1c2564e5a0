/*
 * Checks how a file's kind is told from its name, and which staged files removeUnreferencedTemp
 * deletes. The second part uses SendingRoom, whose sendMedia makes a message naming a chosen file
 * appear, so the clean-up has a real reference to find.
 */
#include "ChatMedia/MediaKind.h"

#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "MediaSendFakes.h"
#include "Media/TempMedia.h"

#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(MediaKind, FromTheNameInAnyLetterCase)
{
    const struct {
        const char* name;
        MediaKind kind;
    } cases[] = {
        {"/nowhere/IMG_0001.JPG", MediaKind::photo}, {"/nowhere/a.heic", MediaKind::photo},
        {"/nowhere/a.png", MediaKind::photo},        {"/nowhere/a.pdf", MediaKind::file},
        {"/nowhere/logo.svg", MediaKind::file},      {"/nowhere/clip.MOV", MediaKind::video},
        {"/nowhere/clip.mp4", MediaKind::video},     {"/nowhere/song.mp3", MediaKind::file},
        {"/nowhere/README", MediaKind::file},        {"/nowhere/архив.zip", MediaKind::file},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mediaKind(QUrl::fromLocalFile(QString::fromUtf8(c.name))), c.kind) << c.name;
}

class UnreferencedTemp : public TempHomeTest {};

TEST_F(UnreferencedTemp, KeepsWhatAMessageNamesAndNeverTouchesFilesOutside)
{
    // Spaces and Cyrillic: the message's address escapes nothing of them, a url's text would.
    const QUrl named = stagingURL("моё фото 1.jpg");
    const QUrl unnamed = stagingURL("другое фото.jpg");
    // Has the same file name as the referenced staged file but lies outside the staging folder, so
    // it must survive for its place.
    const QString outside = home.path() + "/моё фото 1.jpg";
    for (const QString& path : {named.toLocalFile(), unnamed.toLocalFile(), outside})
        ASSERT_TRUE(writePrivateFile(path, "x"));

    SendingRoom room;
    // Must be set before the send: the room adds the message at the end of sendMedia, even for an
    // empty list.
    room.keepReferenced = named.toLocalFile();
    runTask(room.sendMedia({})); // now a message names it

    runTask(removeUnreferencedTemp({}, &room));
    runTask(removeUnreferencedTemp({named, unnamed, QUrl::fromLocalFile(outside)}, &room));
    EXPECT_TRUE(QFileInfo::exists(named.toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(unnamed.toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(outside));

    // A chat without messages: everything inside goes.
    SendingRoom empty;
    // The same file that was kept above now goes, since this room has no message naming it.
    runTask(removeUnreferencedTemp({named}, &empty));
    EXPECT_FALSE(QFileInfo::exists(named.toLocalFile()));
}
