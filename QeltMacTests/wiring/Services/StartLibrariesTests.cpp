// What the program loads to start: its codecs come later, from the codec module and on the
// first H.264 call video, and the web engine only in the video player's own program, so
// that each start does not load and search their libraries.

#include "LinkCards/VideoPlayerProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

QString besideTheProgram(const char* file)
{
    return QFileInfo(QStringLiteral(QELT_APP_BINARY)).dir().filePath(QString::fromLatin1(file));
}

const QUrl canonical(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));

// The libraries the program's link brings, as ldd lists them; nothing when there is no ldd.
std::optional<QString> linkedLibraries()
{
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    if (ldd.isEmpty())
        return std::nullopt;
    QProcess listing;
    listing.start(ldd, {QStringLiteral(QELT_APP_BINARY)});
    if (!listing.waitForFinished(30'000))
        return QString();
    return QString::fromLocal8Bit(listing.readAllStandardOutput());
}

} // namespace

TEST(StartLibraries, TheProgramStartsWithoutFFmpegOrQtMultimediaAndItsModulesSitBesideIt)
{
    const std::optional<QString> listed = linkedLibraries();
    if (!listed)
        GTEST_SKIP() << "no ldd";
    const QString& loaded = *listed;
    ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Core"))) << loaded.toStdString();
    static const QRegularExpression ffmpeg(QStringLiteral("lib(avcodec|avformat|avutil|swscale|swresample)\\.so"));
    EXPECT_FALSE(loaded.contains(ffmpeg)) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains(QStringLiteral("libQt6WebEngine"))) << loaded.toStdString();
    // Qt Multimedia with PulseAudio and libsndfile's codecs come with the multimedia module.
    for (const char* library : {"libQt6Multimedia", "libpulse", "libsndfile", "libFLAC"})
        EXPECT_FALSE(loaded.contains(QString::fromLatin1(library))) << library;

    // The codec, call media and multimedia modules and the video player are built beside the program.
    for (const char* file : {"libqelt-codecs.so", "libqelt-callmedia.so", "libqelt-multimedia.so",
                             qelt::VideoPlayerProcess::programName})
        EXPECT_TRUE(QFileInfo::exists(besideTheProgram(file))) << file;
}

// The network monitor calls into the gio that Qt's network backend loads on the monitor's
// own thread: the program's link brings none of gio and the libraries gio needs, which the
// loader would otherwise map and bind before main().
TEST(StartLibraries, TheProgramLinksNoGioNorTheMountBlockDeviceAndSELinuxLibraries)
{
    const std::optional<QString> listed = linkedLibraries();
    if (!listed)
        GTEST_SKIP() << "no ldd";
    ASSERT_TRUE(listed->contains(QStringLiteral("libQt6Core"))) << listed->toStdString();
    for (const char* library : {"libgio-2.0", "libmount", "libblkid", "libselinux"})
        EXPECT_FALSE(listed->contains(QString::fromLatin1(library))) << library << " in " << listed->toStdString();
}

// libqrencode is opened at the first sign-in code the QR panel shows.
TEST(StartLibraries, TheProgramLinksNoQRCodeLibrary)
{
    const std::optional<QString> listed = linkedLibraries();
    if (!listed)
        GTEST_SKIP() << "no ldd";
    ASSERT_TRUE(listed->contains(QStringLiteral("libQt6Core"))) << listed->toStdString();
    EXPECT_FALSE(listed->contains(QStringLiteral("libqrencode"))) << listed->toStdString();
}

// The call media over WebRTC is a module the first call loads: the program itself holds
// none of the library, whose mapping and relocation every start would otherwise pay.
TEST(StartLibraries, TheProgramHoldsNoWebRTCCode)
{
    QFile program(QStringLiteral(QELT_APP_BINARY));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const uchar* bytes = program.map(0, program.size());
    ASSERT_NE(bytes, nullptr);
    // A symbol of the library's namespace, as the program's symbol table would name it.
    const QByteArrayView image(bytes, program.size());
    EXPECT_EQ(image.indexOf(QByteArrayView("_ZN6webrtc")), -1);
    EXPECT_EQ(image.indexOf(QByteArrayView("_ZN3rtc6Thread")), -1);
}

// A start looks each symbol up through the libraries in their load order: the ones most
// looked into lead, before the call libraries, which a start does not use.
TEST(StartLibraries, QtAndTheCLibrariesLeadTheProgramsSearchOrder)
{
    const std::optional<QString> listed = linkedLibraries();
    if (!listed)
        GTEST_SKIP() << "no ldd";
    // A sanitized build's runtime leads every program's list: it is no library of the program's.
    static const QStringList notThePrograms = {QStringLiteral("linux-vdso"), QStringLiteral("libasan"),
                                               QStringLiteral("libubsan")};
    QStringList order;
    for (const QString& line : listed->split(u'\n')) {
        const QString name = line.trimmed().section(u' ', 0, 0).section(u'.', 0, 0);
        if (!name.isEmpty() && !notThePrograms.contains(name))
            order << name;
    }
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), QStringLiteral("libQt6Core")) << order.join(u' ').toStdString();
    qsizetype firstCallLibrary = order.size();
    for (const char* call : {"libsrtp2", "libopus", "libvpx", "libpulse"})
        if (const qsizetype at = order.indexOf(QString::fromLatin1(call)); at >= 0)
            firstCallLibrary = std::min(firstCallLibrary, at);
    for (const char* lead : {"libQt6Core", "libc", "libstdc++", "libQt6Gui", "libQt6Widgets"}) {
        const qsizetype at = order.indexOf(QString::fromLatin1(lead));
        ASSERT_GE(at, 0) << lead;
        EXPECT_LT(at, firstCallLibrary) << lead << " in " << order.join(u' ').toStdString();
    }
}

TEST(StartLibraries, AVideoPlaysInThePlayerProgramUntilItsWindowHides)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWidget window;
    window.resize(800, 600);
    window.show();
    std::vector<QUrl> outside;
    QPointer<qelt::VideoPlayerProcess> player = qelt::VideoPlayerProcess::open(
        QStringLiteral("dQw4w9WgXcQ"), canonical, &window, [&](const QUrl& url) { outside.push_back(url); },
        besideTheProgram(qelt::VideoPlayerProcess::programName));
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->process()->waitForStarted(10'000));
    // Up with its page, not fallen over: it stays until told.
    EXPECT_FALSE(player->process()->waitForFinished(1500)) << "exit " << player->process()->exitCode();
    EXPECT_TRUE(outside.empty());
    QPointer<QProcess> process = player->process();
    window.hide();
    // Asked to leave, not waited for: it goes on the event loop's turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !process || process->state() == QProcess::NotRunning; }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player; }, 5000)) << "ended with its process";
}

TEST(StartLibraries, ThePlayerEndsWhenTheChatItWasOpenedFromGoes)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWidget window;
    window.resize(800, 600);
    auto* pane = new QWidget(&window);
    window.show();
    QPointer<qelt::VideoPlayerProcess> player = qelt::VideoPlayerProcess::open(
        QStringLiteral("dQw4w9WgXcQ"), canonical, pane, [](const QUrl&) {},
        besideTheProgram(qelt::VideoPlayerProcess::programName));
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->process()->waitForStarted(10'000));
    QPointer<QProcess> process = player->process();
    // Another chat opens: the pane goes, the window stays.
    delete pane;
    // Asked to leave, not waited for: it goes on the event loop's turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !process || process->state() == QProcess::NotRunning; }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player; }, 5000));
    EXPECT_TRUE(window.isVisible());
}

TEST(StartLibraries, APlayerProgramThatCannotStartSendsTheVideoToTheBrowser)
{
    QWidget window;
    std::vector<QUrl> outside;
    auto* player = qelt::VideoPlayerProcess::open(QStringLiteral("dQw4w9WgXcQ"), canonical, &window,
                                                  [&](const QUrl& url) { outside.push_back(url); },
                                                  QStringLiteral("/dev/null"));
    ASSERT_TRUE(player);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !outside.empty(); }, 5000));
    EXPECT_EQ(outside, std::vector<QUrl>{canonical});
}
