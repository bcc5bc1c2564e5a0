#include "ChatPane/ChatPane.h"

#include "../ChatMedia/MediaSendFakes.h"
#include "ChatMedia/ChatMediaController.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using namespace qelt::test;

class ChatPaneMedia : public TempHomeTest {
protected:
    QString file(const QString& name)
    {
        const QString path = home.path() + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("data");
        return path;
    }
};

// The chat closes while its send waits before a video: the video and the file after it
// still reach the chat, which closes and goes only then.
TEST_F(ChatPaneMedia, ClosingTheChatMidSendLosesNothing)
{
    auto* room = new SendingRoom;
    auto pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), room);
    room->setParent(pane.get()); // the pane owns its room, as in the app
    QPointer<SendingRoom> alive(room);
    bool closed = false;
    QStringList sentBeforeClose;
    pane->setOnClose([&] {
        closed = true;
        if (alive)
            sentBeforeClose = alive->log;
    });
    ChatMediaController* media = pane->media();
    ASSERT_TRUE(media);
    auto preparation = std::make_shared<ScriptedPreparation>(&room->log);
    preparation->gate = std::make_shared<QPromise<void>>();
    preparation->gate->start();
    media->setPreparation(preparation);
    runTask(media->add({QUrl::fromLocalFile(file("clip.mp4")), QUrl::fromLocalFile(file("notes.txt"))}, false));
    media->sendDraft();
    ASSERT_EQ(room->log, QStringList{"pause 350"});

    QPointer<ChatMediaController> mediaAlive(media);
    pane.reset();
    EXPECT_TRUE(alive);
    EXPECT_TRUE(mediaAlive);
    EXPECT_FALSE(closed);

    preparation->gate->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    EXPECT_EQ(sentBeforeClose, (QStringList{"pause 350", "prepare clip.mp4 limit=24117248 owner=chat",
                                      "video clip.mp4 name=clip.mp4 640x360 4200ms", "file notes.txt name=notes.txt"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive && !mediaAlive; }));
}

// Without a send running the pane closes its chat at once, as before.
TEST_F(ChatPaneMedia, APaneWithoutASendClosesAtOnce)
{
    auto* room = new SendingRoom;
    auto pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), room);
    room->setParent(pane.get());
    bool closed = false;
    pane->setOnClose([&closed] { closed = true; });
    QPointer<SendingRoom> alive(room);
    pane.reset();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(alive);
}

} // namespace
} // namespace qelt
