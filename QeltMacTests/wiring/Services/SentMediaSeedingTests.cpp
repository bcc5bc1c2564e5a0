/*
 * Checks that media the user has just sent is put into the media cache from the local file, under
 * the addresses the server gave it. One test covers the choice of addresses by attachment kind;
 * the other covers seeding itself, which goes ahead only if an admission object lets it. Both work
 * on a media service whose cache lies in a temporary folder.
 */
#include "ChatAttachments/SentMediaSeeding.h"

#include "Harness/TestTask.h"
#include "Media/MediaFileCache.h"
#include "MediaCache/MediaFileService.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// Members are destroyed in reverse order, so the file service goes before the network manager it
// refers to and the folder that holds its cache.
struct Seeding : ::testing::Test {
    QTemporaryDir folder;
    QNetworkAccessManager network;
    MediaFileService files{network,
                           std::make_shared<MediaFileCache>(folder.filePath(QStringLiteral("cache")), 1 << 20),
                           {},
                           MediaFileService::Options{QUrl(QStringLiteral("https://qelt.example")), {}}};

    static Attachment sent(const char* kind, const char* url, std::optional<QString> thumb = std::nullopt)
    {
        Attachment a;
        a.kind = QString::fromLatin1(kind);
        a.url = QString::fromLatin1(url);
        a.thumbUrl = std::move(thumb);
        return a;
    }
};

} // namespace

TEST_F(Seeding, PhotosGoUnderBothAddressesVideosAndVoiceUnderTheirsDocumentsNowhere)
{
    const auto at = [](const char* path) { return QUrl(QStringLiteral("https://qelt.example") + QLatin1String(path)); };
    struct Row {
        Attachment attachment;
        QList<QUrl> expected;
    } rows[] = {
        {sent("image", "/uploads/p.jpg", QStringLiteral("/uploads/p-thumb.jpg")),
         {at("/uploads/p.jpg"), at("/uploads/p-thumb.jpg")}},
        {sent("image", "/uploads/p.jpg"), {at("/uploads/p.jpg")}},
        {sent("image", "/uploads/p.jpg", QStringLiteral("https://evil.example/t.jpg")), {at("/uploads/p.jpg")}},
        {sent("video", "/uploads/v.mp4", QStringLiteral("/uploads/v.jpg")), {at("/uploads/v.mp4")}},
        {sent("audio", "/uploads/a.m4a"), {at("/uploads/a.m4a")}},
        {sent("file", "/uploads/d.pdf"), {}},
        {sent("image", "file:///home/user/p.jpg"), {}},
    };
    // In the third row the thumbnail on another host is left out while the photo's own address
    // stays. The last row's file: address gives no address at all.
    for (const Row& row : rows)
        EXPECT_EQ(sentMediaAddresses(files, row.attachment), row.expected) << row.attachment.url.toStdString();
}

TEST_F(Seeding, AnAdmissionThatRefusesLeavesTheCacheEmpty)
{
    const QString path = folder.filePath(QStringLiteral("sent.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();
    const Attachment video = sent("video", "/uploads/v.mp4");
    SentMediaAdmission084 refused; // no database to admit it: a send of an ended sign-in
    EXPECT_FALSE(test::runTask(seedSentMedia(files, path, video, refused)));
    EXPECT_FALSE(test::runTask(files.cachedFile(QUrl(QStringLiteral("https://qelt.example/uploads/v.mp4")))));

    // The same file and address are now admitted, which shows that the empty cache above came from
    // the refusal.
    SentMediaAdmission084 admitted;
    // The lambda captures nothing and takes publish by value, so the coroutine owns what it uses.
    // It publishes before it answers true.
    admitted.admitAwaited = [](SentMediaAdmission084::Publish publish) -> QCoro::Task<bool> {
        publish();
        co_return true;
    };
    EXPECT_TRUE(test::runTask(seedSentMedia(files, path, video, admitted)));
    EXPECT_TRUE(test::runTask(files.cachedFile(QUrl(QStringLiteral("https://qelt.example/uploads/v.mp4")))));
}

} // namespace qelt
