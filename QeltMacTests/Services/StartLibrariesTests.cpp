// What the program loads to start: its codecs come later, from the codec module and on the
// first H.264 call video, so that each start does not load and search FFmpeg's libraries.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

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

    // The module the media area loads on first use is built beside the program.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(QStringLiteral(QELT_APP_BINARY)).dir().filePath(
        QStringLiteral("libqelt-codecs.so"))));
}
