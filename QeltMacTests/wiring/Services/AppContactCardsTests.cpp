// The feed's contact cards of vCard files, over media files of the test's own.

#include "ChatAttachments/AppContactCards.h"

#include "Harness/SignalWait.h"
#include "Harness/TestTask.h"
#include "MediaCache/MediaFiles.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Files under "/uploads/" of a folder of the test's; every fetch is counted.
class FolderFiles final : public MediaFiles {
public:
    QTemporaryDir folder;
    QStringList fetched;
    QStringList keptFetched; // whole, into the media files
    std::optional<QUrl> address(const QString& text) const override
    {
        return text.startsWith(u"/uploads/") ? std::optional(QUrl(QStringLiteral("https://media.test") + text))
                                             : std::nullopt;
    }
    QCoro::Task<QString> file(QUrl address) override
    {
        keptFetched << address.path();
        co_return folder.filePath(address.fileName());
    }
    QCoro::Task<std::optional<QString>> cachedFile(QUrl) override { co_return std::nullopt; }
    QCoro::Task<QImage> image(QUrl, int) override { co_return QImage(); }
    QCoro::Task<QImage> localImage(QString, int) override { co_return QImage(); }
    QCoro::Task<bool> store(QString, QUrl) override { co_return false; }
    void prefetch(QUrl) override {}
    // Read on a worker, as the real one; a file missing from the folder is a failed download.
    QCoro::Task<bool> readOnce(QUrl address, qint64, QString, std::function<void(const QString&)> read) override
    {
        fetched << address.path();
        const QString path = folder.filePath(address.fileName());
        auto reading = awaitOnWorker(worker, [path, read] {
            if (!QFile::exists(path))
                return false;
            read(path);
            return true;
        });
        co_return co_await std::move(reading);
    }
    SerialQueue worker{QStringLiteral("folder-files")};
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

Attachment vcard(const QString& name)
{
    Attachment a;
    a.kind = QStringLiteral("file");
    a.name = name;
    a.url = QStringLiteral("/uploads/") + name;
    return a;
}

const QByteArray annaCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Анна Смирнова\r\nTEL:+7 900 111-22-33\r\nEND:VCARD\r\n";

} // namespace

TEST(AppContactCards, AVCardFileShowsItsContactOnceReadAndForItsSignInOnly)
{
    FolderFiles files;
    files.put(QStringLiteral("anna.vcf"), annaCard);
    std::optional<QString> owner = QStringLiteral("u1");
    AppContactCards cards(files, [&] { return owner; });
    QSignalSpy arrived(&cards, &FeedContactCards::changed);

    const Attachment file = vcard(QStringLiteral("anna.vcf"));
    // Not read yet: the feed shows the file, then the card once it came.
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return arrived.count() == 1; }));
    const std::optional<ContactCard110> card = FeedContactCards::of(file, &cards);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->name, QStringLiteral("Анна Смирнова"));
    EXPECT_EQ(card->phones, QStringList{QStringLiteral("+7 900 111-22-33")});
    // Kept: no second fetch.
    EXPECT_EQ(files.fetched.size(), 1);
    EXPECT_TRUE(files.keptFetched.isEmpty()) << "read once, not kept among the media files";

    // Another sign-in reads for itself.
    owner = QStringLiteral("u2");
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return arrived.count() == 2; }));
    EXPECT_EQ(files.fetched.size(), 2);
    // Nobody signed in: nothing shows.
    owner.reset();
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
}

TEST(AppContactCards, AFileWithoutACardIsToldUnreadAndIsNotFetchedAgainAtOnce)
{
    FolderFiles files;
    files.put(QStringLiteral("notes.vcf"), "just some notes\n");
    AppContactCards cards(files, [] { return std::optional<QString>(QStringLiteral("u1")); });
    QSignalSpy told(&cards, &FeedContactCards::changed);
    const Attachment file = vcard(QStringLiteral("notes.vcf"));
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    EXPECT_TRUE(FeedContactCards::shows(file, &cards)) << "a contact tile while it is read";
    EXPECT_FALSE(FeedContactCards::failedToRead(file, &cards));
    ASSERT_TRUE(waitUntil([&] { return files.fetched.size() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    EXPECT_TRUE(FeedContactCards::failedToRead(file, &cards));
    EXPECT_EQ(told.count(), 1) << "the tile redraws to say so";
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    QTest::qWait(100);
    EXPECT_EQ(files.fetched.size(), 1);

    // A contact sent with its own fields needs no file at all, nor a source.
    Attachment own;
    own.kind = QStringLiteral("file");
    own.contactName = QStringLiteral("Сергей");
    own.contactPhones = QStringList{QStringLiteral("+7 900 000-00-01")};
    ASSERT_TRUE(FeedContactCards::of(own, nullptr));
    EXPECT_EQ(FeedContactCards::of(own, nullptr)->name, QStringLiteral("Сергей"));
    EXPECT_EQ(FeedContactCards::of(vcard(QStringLiteral("anna.vcf")), nullptr), std::nullopt);
}

TEST(AppContactCards, AnEndedSignInTakesItsCardsAlongAndItsReadsStillRunning)
{
    FolderFiles files;
    files.put(QStringLiteral("anna.vcf"), annaCard);
    AppContactCards cards(files, [] { return std::optional<QString>(QStringLiteral("u1")); });
    QSignalSpy told(&cards, &FeedContactCards::changed);
    const Attachment file = vcard(QStringLiteral("anna.vcf"));

    // A read under way when the sign-in ends is neither shown nor told as failed.
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    cards.endSignIn();
    QTest::qWait(150);
    EXPECT_EQ(told.count(), 0);
    EXPECT_FALSE(FeedContactCards::failedToRead(file, &cards));

    // The same user signed in again reads for this sign-in, once for every bubble.
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return told.count() == 1; }));
    ASSERT_TRUE(FeedContactCards::of(file, &cards));
    EXPECT_EQ(files.fetched.size(), 2);

    // Signed out and in again: nothing of before is shown until it is read anew.
    cards.endSignIn();
    EXPECT_EQ(FeedContactCards::of(file, &cards), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return told.count() == 2; }));
    EXPECT_EQ(files.fetched.size(), 3);
}

TEST(AppContactCards, ACardNotUploadedYetIsReadFromThisComputerWithoutAFetch)
{
    FolderFiles files;
    files.put(QStringLiteral("anna.vcf"), annaCard);
    AppContactCards cards(files, [] { return std::optional<QString>(QStringLiteral("u1")); });
    QSignalSpy told(&cards, &FeedContactCards::changed);
    // A message still sending, or failed to send, holds the picked file itself.
    Attachment local;
    local.kind = QStringLiteral("file");
    local.name = QStringLiteral("anna.vcf");
    local.url = Attachment::localFilePrefix + files.folder.filePath(QStringLiteral("anna.vcf"));

    EXPECT_EQ(FeedContactCards::of(local, &cards), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return told.count() == 1; }));
    const std::optional<ContactCard110> card = FeedContactCards::of(local, &cards);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->name, QStringLiteral("Анна Смирнова"));
    EXPECT_FALSE(FeedContactCards::failedToRead(local, &cards));
    EXPECT_TRUE(files.fetched.isEmpty()) << "nothing asked of the media files";
}
