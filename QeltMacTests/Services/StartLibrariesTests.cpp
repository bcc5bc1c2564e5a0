// What the program loads to start: its codecs come later, from the codec module and on the
// first H.264 call video, and the web engine with the first video link opened, so that each
// start does not load and search their libraries.

#include "LinkCards/WebPlayerModule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

TEST(StartLibraries, TheProgramStartsWithoutFFmpegAndItsCodecModuleSitsBesideIt)
{
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    if (ldd.isEmpty())
        GTEST_SKIP() << "no ldd";
    QProcess listing;
    listing.start(ldd, {QStringLiteral(QELT_APP_BINARY)});
    ASSERT_TRUE(listing.waitForFinished(30'000));
    const QString loaded = QString::fromLocal8Bit(listing.readAllStandardOutput());
    ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Core"))) << loaded.toStdString();
    static const QRegularExpression ffmpeg(QStringLiteral("lib(avcodec|avformat|avutil|swscale|swresample)\\.so"));
    EXPECT_FALSE(loaded.contains(ffmpeg)) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains(QStringLiteral("libQt6WebEngine"))) << loaded.toStdString();

    // The modules loaded on first use are built beside the program.
    for (const char* module : {"libqelt-codecs.so", "libqelt-webplayer.so"})
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(QStringLiteral(QELT_APP_BINARY)).dir().filePath(
            QString::fromLatin1(module))))
            << module;
}

namespace {

// Before the application is made, as the program's main does: the web engine shares its
// contexts, draws through OpenGL, and as root runs only without Chromium's sandbox.
[[maybe_unused]] const bool engineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

bool mapped(const QString& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromLatin1(maps.readAll()).contains(library);
}

} // namespace

TEST(StartLibraries, TheWebEngineLoadsWithTheFirstVideoLinkOpenedAndItsSheetShows)
{
    ASSERT_FALSE(mapped(QStringLiteral("libQt6WebEngineCore"))) << "loaded before any video was opened";
    QWidget window;
    window.resize(800, 600);
    window.show();
    std::vector<QUrl> outside;
    const QUrl canonical(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    qelt::WebPlayerModule::open(QStringLiteral("dQw4w9WgXcQ"), canonical, &window,
                                [&](const QUrl& url) { outside.push_back(url); });
    EXPECT_TRUE(mapped(QStringLiteral("libQt6WebEngineCore")));
    EXPECT_TRUE(outside.empty()) << "played in the sheet, not sent to the browser";
    auto* sheet = window.findChild<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_GE(sheet->minimumWidth(), 520);
    sheet->reject();
}
