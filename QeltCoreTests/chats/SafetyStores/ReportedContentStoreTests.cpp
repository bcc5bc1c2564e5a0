// What the user reported, kept per owner in "reported.json", and the placeholder a
// reported message shows.

#include "SafetyStores/ReportedContentStore.h"
#include "SafetyStores/ReportedMessage.h"

#include "Harness/TestTask.h"

#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::runTask;

class ReportedContentStoreTest : public ::testing::Test {
protected:
    QString folderPath() const { return folder.filePath(QStringLiteral("safety")); }
    QString filePath() const { return folderPath() + QStringLiteral("/reported.json"); }
    void writeFile(const SafetyDiskFile::Payload& payload)
    {
        QDir().mkpath(folderPath());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SafetyDiskFile::encoded(payload));
    }
    ReportedContentStore& make()
    {
        store = std::make_unique<ReportedContentStore>(folderPath(), disk);
        return *store;
    }
    std::optional<SafetyDiskFile::Payload> fileNow()
    {
        runTask(store->settleDisk());
        return SafetyDiskFile{filePath()}.read();
    }
    static ReportTarget message(const QString& id) { return ReportTarget{ReportTargetType::message, id, {}, {}}; }

    QTemporaryDir folder;
    std::shared_ptr<SerialQueue> disk = std::make_shared<SerialQueue>(QStringLiteral("test.reported"));
    std::unique_ptr<ReportedContentStore> store;
};

TEST_F(ReportedContentStoreTest, TheThousandAndFirstKeyDropsTheOldest)
{
    ReportedContentStore& reported = make();
    reported.setUser(QStringLiteral("me"));
    for (int i = 0; i <= ReportedContentStore::maxKeys; ++i)
        reported.hide(message(QString::number(i)));
    const auto file = fileNow();
    ASSERT_EQ(reported.keys().size(), ReportedContentStore::maxKeys);
    EXPECT_EQ(reported.keys().first(), QStringLiteral("message:1"));
    EXPECT_EQ(reported.keys().last(), QStringLiteral("message:1000"));
    EXPECT_FALSE(reported.isHidden(ReportTargetType::message, QStringLiteral("0")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->userId, QStringLiteral("me"));
    EXPECT_EQ(file->values, reported.keys());
}

TEST_F(ReportedContentStoreTest, HidingAKeyAlreadyHeldWritesNothing)
{
    ReportedContentStore& reported = make();
    reported.setUser(QStringLiteral("me"));
    reported.hide(ReportTarget{ReportTargetType::user, QStringLiteral("u7"), {}, {}});
    ASSERT_TRUE(fileNow());
    QFile::remove(filePath());
    QSignalSpy changed(&reported, &ReportedContentStore::keysChanged);
    reported.hide(ReportTarget{ReportTargetType::user, QStringLiteral("u7"), QStringLiteral("u7"), {}});
    EXPECT_FALSE(fileNow());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(reported.isHidden(ReportTargetType::user, QStringLiteral("u7")));
}

TEST_F(ReportedContentStoreTest, OwnersDecideWhichKeysSurvive)
{
    struct Case {
        const char* name;
        std::optional<QString> fileOwner;
        std::optional<QString> signIn;
        QStringList kept;
        std::optional<QString> ownerAfter;
    };
    const QStringList keys{QStringLiteral("post:p1"), QStringLiteral("user:u2")};
    const std::vector<Case> cases{
        {"nobody signs in: the file stands", QStringLiteral("me"), std::nullopt, keys, QStringLiteral("me")},
        {"the same owner keeps them", QStringLiteral("me"), QStringLiteral("me"), keys, QStringLiteral("me")},
        {"another owner starts empty", QStringLiteral("me"), QStringLiteral("other"), {}, QStringLiteral("other")},
        {"keys without an owner go at the first binding", std::nullopt, QStringLiteral("me"), {},
         QStringLiteral("me")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        writeFile({c.fileOwner, keys, std::nullopt});
        ReportedContentStore& reported = make();
        // Told before the file was read: applied over it.
        reported.setUser(c.signIn);
        const auto file = fileNow();
        EXPECT_EQ(reported.keys(), c.kept);
        EXPECT_EQ(reported.userId(), c.ownerAfter);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->values, c.kept);
        EXPECT_EQ(file->userId, c.ownerAfter);
    }
}

TEST_F(ReportedContentStoreTest, AReportFiledBeforeTheFileWasReadJoinsItsKeys)
{
    writeFile({QStringLiteral("me"), {QStringLiteral("message:old")}, std::nullopt});
    ReportedContentStore& reported = make();
    reported.setUser(QStringLiteral("me"));
    reported.hide(message(QStringLiteral("new")));
    const auto file = fileNow();
    EXPECT_EQ(reported.keys(), (QStringList{"message:old", "message:new"}));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->values, reported.keys());
}

TEST_F(ReportedContentStoreTest, AWipeForgetsTheOwnerAndDeletesTheFile)
{
    ReportedContentStore& reported = make();
    reported.setUser(QStringLiteral("me"));
    reported.hide(message(QStringLiteral("m1")));
    ASSERT_TRUE(fileNow());
    reported.wipe();
    EXPECT_FALSE(fileNow());
    EXPECT_TRUE(reported.keys().isEmpty());
    EXPECT_EQ(reported.userId(), std::nullopt);
    // A sign-out binds its user again before it ends: still no file.
    reported.setUser(QStringLiteral("me"));
    EXPECT_FALSE(fileNow());
    EXPECT_EQ(reported.userId(), QStringLiteral("me"));
}

TEST(ReportedMessage, APlaceholderIsPlainTextKeepingWhoAndWhen)
{
    ChatMessage voice;
    voice.id = QStringLiteral("m1");
    voice.chatId = QStringLiteral("c1");
    voice.senderId = QStringLiteral("u2");
    voice.senderName = QStringLiteral("Сергей");
    voice.createdAt = Date::fromMilliseconds(1700000000000);
    voice.type = QStringLiteral("voice");
    voice.text = QStringLiteral("слушай");
    voice.attachments.push_back(Attachment{});
    voice.reactions[QStringLiteral("👍")] = QStringList{QStringLiteral("u3")};
    voice.replyToId = QStringLiteral("m0");
    voice.replyToText = QStringLiteral("что?");
    voice.replyToSender = QStringLiteral("Анна");
    voice.forwardedFrom = QStringLiteral("Ольга");
    voice.editedAt = voice.createdAt;
    const ChatMessage shown = reportedPlaceholder(voice);
    EXPECT_EQ(shown.text, QStringLiteral("Вы пожаловались на это сообщение"));
    EXPECT_EQ(shown.type, QStringLiteral("text"));
    EXPECT_TRUE(shown.attachments.empty());
    EXPECT_TRUE(shown.reactions.empty());
    EXPECT_EQ(shown.replyToId, std::nullopt);
    EXPECT_EQ(shown.replyToText, std::nullopt);
    EXPECT_EQ(shown.forwardedFrom, std::nullopt);
    EXPECT_EQ(shown.editedAt, std::nullopt);
    EXPECT_EQ(shown.id, voice.id);
    EXPECT_EQ(shown.senderId, voice.senderId);
    EXPECT_EQ(shown.senderName, voice.senderName);
    EXPECT_EQ(shown.createdAt, voice.createdAt);
}

} // namespace
} // namespace qelt
