// Web and mail addresses that the program opens, through a stand-in opener that fails as
// xdg-open does when no program can open them ("no method available", exit 3).

#include "Services/OutsideLinks.h"
#include "ViewKit/MediaToast.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDesktopServices>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Writes the body as a shell script named "opener" in the directory and returns its path. One
// directory holds one opener, as a second call would overwrite the first.
QString opener(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("opener"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body + "\n");
    // Closed before use: the buffered text reaches the disk, and Linux will not execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Searches the window's children at any depth. A message box without this window as an ancestor is
// not counted.
QList<QMessageBox*> notices(QWidget& window) { return window.findChildren<QMessageBox*>(); }

} // namespace

TEST(OutsideLinks, AnAddressNothingCanOpenIsToldInTheChatAroundTheFocusElseOverTheWindow)
{
    QTemporaryDir dir;
    // The shell puts the address in place of $1 on the error output, then ends with status 3.
    OutsideLinks links(opener(dir, "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3"));
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList toasts;
    MediaToast::set(&window, [&](const QString& text) { toasts << text; });
    QSignalSpy answered(&links, &OutsideLinks::answered);

    const QUrl support(QStringLiteral("https://example.org/support"));
    // True although the opener will fail: the outcome comes later, as the second argument of the
    // answered signal.
    EXPECT_TRUE(QDesktopServices::openUrl(support));
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_FALSE(answered.takeFirst().at(1).toBool());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Не удалось открыть ссылку в браузере. Адрес: https://example.org/support")});
    EXPECT_TRUE(notices(window).isEmpty());

    // Where no chat is around the focus, as in the settings window: a notice over the window.
    MediaToast::set(&window, {});
    const QUrl mail(QStringLiteral("mailto:help@example.org"));
    EXPECT_TRUE(QDesktopServices::openUrl(mail));
    ASSERT_TRUE(answered.wait(5000));
    ASSERT_EQ(notices(window).size(), 1);
    EXPECT_EQ(notices(window).front()->text(), OutsideLinks::failedText(mail));
    // Still the one toast of the first address, so the second was told by the notice alone.
    EXPECT_EQ(toasts.size(), 1);
}

TEST(OutsideLinks, AnAddressTheOpenerTookIsNotTold)
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    OutsideLinks links(opener(dir, "exit 0"));
    QSignalSpy answered(&links, &OutsideLinks::answered);
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.org/privacy"))));
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_TRUE(answered.takeFirst().at(1).toBool());
    // This window has no toast receiver, so by the rule of the test above a failure would have
    // appeared here as a message box.
    EXPECT_TRUE(notices(window).isEmpty());
}
