/*
 * Runs the viewer window, the file service and its cache against a test server, so a key press or
 * click goes through to a request and comes back as pixels, a hit count or a saved file. Each test
 * first puts PNG bytes on the server, builds the file service on a cache inside a temporary home,
 * then opens items made by photoAt. Loading is asynchronous, so the tests wait with qWaitFor for a
 * visible result. The server's hit counters, read near the end, show whether a picture came from
 * the cache or was downloaded again.
 */
#include "Media/MediaFileCache.h"
#include "MediaCache/MediaFileService.h"
#include "MediaViewer/MediaDownloads.h"
#include "MediaViewer/MediaViewerView.h"
#include "MediaViewer/MediaViewerWindow.h"
#include "MediaViewer/ViewerButton.h"
#include "MediaViewer/ZoomImageView.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QWheelEvent>
#include <QtNetwork/QNetworkAccessManager>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace qelt {

namespace {

// Encodes a one-colour picture in memory. PNG is lossless, so a test can compare a decoded pixel
// with the exact colour it put in.
QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The path serves both as the item's id and as the attachment's address, so two photos in one list
// need different paths. The message gets an id and a sender but no time; a test that depends on
// the date sets it itself.
ViewerItem photoAt(const QString& path)
{
    ViewerItem item;
    item.id = path;
    item.attachment.kind = QStringLiteral("image");
    item.attachment.url = path;
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.senderName = QStringLiteral("Ольга");
    item.message = message;
    return item;
}

} // namespace

TEST(MediaViewerAgainstTheServer, PhotosOpenWalkZoomAndCloseWithEscape)
{
    test::TempHome home;
    test::TestServer server;
    for (const auto& [path, colour] : {std::pair{"/uploads/chat/1.png", QColor(Qt::red)},
                                       std::pair{"/uploads/chat/2.png", QColor(Qt::blue)}}) {
        // Base64 lets the binary PNG travel as text in the control call. The path given here is
        // the one the viewer's item carries and the one the hit counter is read by later.
        server.control("POST", QStringLiteral("/api/__media/files"),
                       {{"path", QString::fromLatin1(path)},
                        {"base64", QString::fromLatin1(png({1600, 1200}, colour).toBase64())},
                        {"contentType", "image/png"}});
    }
    QNetworkAccessManager network;
    MediaFileService::Options options;
    options.server = server.url(QStringLiteral("/"));
    // The cache folder lies in the test's own temporary home, so no picture kept by another run
    // can replace a download and spoil the hit counts.
    MediaFileService files(network, std::make_shared<MediaFileCache>(home.cacheHome() + "/media", 1 << 26),
                           [] () -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t"); }, options);
    MediaViewerWindow viewer(files);
    viewer.show({photoAt("/uploads/chat/1.png"), photoAt("/uploads/chat/2.png"),
                 photoAt("file:///etc/passwd")},
                0);
    QWidget* window = viewer.window();
    ASSERT_NE(window, nullptr);
    window->resize(1000, 700);
    MediaViewerView* view = viewer.view();
    const auto showsPicture = [&] { return view->shows() == MediaViewerView::Shows::picture; };
    ASSERT_TRUE(QTest::qWaitFor(showsPicture, 10000)) << view->statusText().toStdString();
    EXPECT_EQ(view->picture()->image().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(view->positionText(), "1 из 3");

    QTest::keyClick(window, Qt::Key_Right);
    // The colour is part of the condition because "a picture is shown" cannot tell the blue photo
    // from the red one that was on screen a moment before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsPicture() && view->picture()->image().pixelColor(10, 10) == QColor(Qt::blue); },
                                10000));
    // The wheel zooms about the pointer.
    ZoomImageView* picture = view->picture();
    const qreal fit = picture->magnification();
    const QPointF at(picture->width() / 2.0, picture->height() / 2.0);
    // An angle delta of 240 is two notches of an ordinary wheel, at 120 a notch. The fitted
    // magnification is read beforehand, so the check asks for growth and not for a particular
    // factor.
    QWheelEvent wheel(at, picture->mapToGlobal(at), {}, {0, 240}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picture, &wheel);
    EXPECT_GT(picture->magnification(), fit);

    // A server's local address is refused, and nothing of the disk is read.
    QTest::keyClick(window, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shows() == MediaViewerView::Shows::failure; }, 10000));
    EXPECT_TRUE(view->statusText().startsWith(QStringLiteral("Не удалось загрузить фото")));

    // Walking back finds the pictures in the cache: each was fetched once.
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsPicture() && view->picture()->image().pixelColor(10, 10) == QColor(Qt::red); },
                                10000));
    const QJsonObject hits = server.control("GET", QStringLiteral("/api/__media/hits"));
    EXPECT_EQ(hits.value("/uploads/chat/1.png").toInt(), 1);
    EXPECT_EQ(hits.value("/uploads/chat/2.png").toInt(), 1);

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.window() == nullptr; }, 3000));
}

TEST(MediaViewerAgainstTheServer, SaveAsWritesTheServersFileUnderItsCleanName)
{
    test::TempHome home;
    test::TestServer server;
    const QByteArray bytes = png({64, 48}, Qt::green);
    server.control("POST", QStringLiteral("/api/__media/files"),
                   {{"path", "/uploads/chat/3.png"},
                    {"base64", QString::fromLatin1(bytes.toBase64())},
                    {"contentType", "image/png"}});
    QNetworkAccessManager network;
    MediaFileService::Options options;
    options.server = server.url(QStringLiteral("/"));
    MediaFileService files(network, std::make_shared<MediaFileCache>(home.cacheHome() + "/media", 1 << 26),
                           []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t"); }, options);
    QString suggested;
    MediaDownloads::Hooks hooks;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Картинки"));
    QDir().mkpath(folder);
    // Takes the place of the save dialog: it records the proposed name and answers with a path in
    // the test's folder. The lambda holds suggested and folder by reference, so both must outlive
    // the downloads object that calls it.
    hooks.ask = [&](QPointer<QWidget>, QString name) -> QCoro::Task<std::optional<QString>> {
        suggested = name;
        co_return std::optional<QString>(QDir(folder).filePath(name));
    };
    MediaDownloads downloads(files, nullptr, hooks, QTimeZone::utc());
    MediaViewerWindow viewer(files);
    viewer.setDownloads(&downloads);
    ViewerItem item = photoAt("/uploads/chat/3.png");
    // The time is in milliseconds since the epoch, and the downloads object was given UTC, so the
    // expected file name does not depend on the machine's time zone.
    item.message->createdAt = Date::fromMilliseconds(1'709'649'000'000); // 2024-03-05 14:30 UTC
    viewer.show({item}, 0);
    MediaViewerView* view = viewer.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shows() == MediaViewerView::Shows::picture; }, 10000));
    view->saveButton()->click();
    const QString saved = QDir(folder).filePath(QStringLiteral("VAMO_2024-03-05_14-30.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(saved); }, 10000)) << suggested.toStdString();
    EXPECT_EQ(suggested, u"VAMO_2024-03-05_14-30.png"_qs);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Equal bytes mean that the server's own file was written; encoding the shown picture again
    // need not give the same bytes.
    EXPECT_EQ(file.readAll(), bytes);
    // The picture shown was already in the cache: saving fetched nothing more.
    EXPECT_EQ(server.control("GET", QStringLiteral("/api/__media/hits")).value("/uploads/chat/3.png").toInt(), 1);
    EXPECT_FALSE(viewer.state().toast().has_value());
}

} // namespace qelt
