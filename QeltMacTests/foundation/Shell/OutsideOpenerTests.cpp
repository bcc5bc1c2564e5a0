// Handing an address to the desktop's opener: stand-in openers that fail as xdg-open
// does without any program for the address, that succeed, that linger, and none.

#include "Shell/OutsideOpener.h"

#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::runTask;

namespace {

// A script that writes its argument beside itself, then does `body`.
QString fakeOpener(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.argument\"\n" + body + "\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QByteArray argumentOf(const QString& opener)
{
    QFile file(opener + QStringLiteral(".argument"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not run)");
}

} // namespace

TEST(OutsideOpener, TellsWhetherTheOpenerTookTheAddress)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray body;
        bool opened;
    };
    const Case cases[] = {
        {"no program for the address", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", false},
        {"the opener fails otherwise", "exit 1", false},
        {"killed", "kill -9 $$", false},
        {"opened", "exit 0", true},
        // An opener that waits for the browser it started has taken the address.
        {"still running", "sleep 5", true},
    };
    const QUrl url(QStringLiteral("https://example.org/privacy?a=1&b=$(touch x)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString opener = fakeOpener(dir, QString::fromLatin1(c.name).replace(u' ', u'-'), c.body);
        EXPECT_EQ(runTask(OutsideOpener::open(url, opener, std::chrono::milliseconds(1500)), std::chrono::seconds(10)),
                  c.opened);
        EXPECT_EQ(argumentOf(opener), url.toString(QUrl::FullyEncoded).toUtf8());
    }
}

TEST(OutsideOpener, AFileGoesAsItsPathAndNoOpenerOrNoAddressIsAFailure)
{
    QTemporaryDir dir;
    const QString opener = fakeOpener(dir, QStringLiteral("opener"), "exit 0");
    const QString file = dir.filePath(QStringLiteral("отчёт за май.pdf"));
    EXPECT_TRUE(runTask(OutsideOpener::open(QUrl::fromLocalFile(file), opener), std::chrono::seconds(10)));
    EXPECT_EQ(QString::fromUtf8(argumentOf(opener)), file);

    EXPECT_FALSE(runTask(OutsideOpener::open(QUrl(QStringLiteral("https://example.org")), dir.filePath(QStringLiteral("missing"))),
                         std::chrono::seconds(10)));
    EXPECT_FALSE(runTask(OutsideOpener::open(QUrl(), opener), std::chrono::seconds(10)));
}
