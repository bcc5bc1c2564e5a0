/*
 * Puts a green PNG on a test server and follows it from a message's attachment through the feed's
 * open request into the viewer window, then closes that window through the link. The feed's signal
 * carries the message and an attachment index, and openMediaOf ties it to the viewer. The viewer
 * gets its pictures from the file service, which keeps its cache under the temporary home.
 */
#include "Services/MediaViewerLink.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FixedChatRoom.h"
#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Media/MediaFileCache.h"
#include "MediaViewer/ZoomImageView.h"

#include <QtCore/QBuffer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qelt {

TEST(MediaViewerLink, APhotoTheFeedOpensShowsInTheViewerAndTheSignOutClosesIt)
{
    test::TempHome home;
    test::TestServer server;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The path stored here must match the photo's url below, or the viewer finds no picture to
    // show.
    server.control("POST", QStringLiteral("/api/__media/files"),
                   {{"path", "/uploads/chat/p.png"}, {"base64", QString::fromLatin1(bytes.toBase64())}});
    QNetworkAccessManager network;
    MediaFileService::Options options;
    options.server = server.url(QStringLiteral("/"));
    MediaFileService files(network, std::make_shared<MediaFileCache>(home.cacheHome() + "/media", 1 << 24), {},
                           options);
    MediaViewerWindow viewer(files);

    FixedChatRoom room;
    ChatMessage m;
    m.id = QStringLiteral("m");
    m.chatId = QStringLiteral("c");
    m.senderId = QStringLiteral("peer");
    Attachment file, photo;
    file.url = QStringLiteral("/uploads/chat/a.pdf");
    photo.kind = QStringLiteral("image");
    photo.url = QStringLiteral("/uploads/chat/p.png");
    // The order fixes the indexes used below: 0 is the PDF, 1 is the photo.
    m.attachments = {file, photo};
    room.setMessages({m});
    ChatFeedView feed(&room);
    openMediaOf(feed, viewer, QStringLiteral("me"));

    Q_EMIT feed.mediaOpenRequested(m, 0); // a file: not the viewer's
    EXPECT_EQ(viewer.window(), nullptr);
    Q_EMIT feed.mediaOpenRequested(m, 1);
    ASSERT_NE(viewer.window(), nullptr);
    // The window is there as soon as the signal returns, but the picture has to be fetched first,
    // so only the picture is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.view()->shows() == MediaViewerView::Shows::picture; }, 10000));
    EXPECT_EQ(viewer.view()->picture()->image().pixelColor(5, 5), QColor(Qt::green));

    MediaViewerLink link;
    // Attached when the window is already open, so closing has to work on a viewer that the link
    // did not open itself.
    link.attach(&viewer, &files);
    link.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.window() == nullptr; }, 3000));
}

} // namespace qelt
