// The reply window of services without a text field in their notices.

#include "Notifications/ReplyWindow.h"
#include "Harness/KitButtons.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace qelt;

TEST(ReplyWindow, SendsTheTypedLineOnceAndCloses)
{
    QStringList sent;
    // Created without a parent and not deleted here: the window disposes of itself on closing, and
    // the QPointer turns null when that has happened.
    QPointer<ReplyWindow> window = new ReplyWindow(QStringLiteral("Семья"), [&sent](const QString& t) { sent << t; });
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Семья"));
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->field()->placeholderText(), QStringLiteral("Сообщение"));
    EXPECT_EQ(window->sendButton()->text(), QStringLiteral("Отправить"));
    EXPECT_EQ(test::systemStyledButtons(*window), QStringList{});
    EXPECT_TRUE(window->sendButton()->isDefault());

    // Blanks send nothing and keep the window.
    QTest::keyClicks(window->field(), QStringLiteral("   "));
    EXPECT_FALSE(window->sendButton()->isEnabled());
    // Return would press the default button, but it is disabled while the text is blank, so the
    // window stays open.
    QTest::keyClick(window->field(), Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_TRUE(window->isVisible());

    // setText() replaces the three blanks typed before, so the line sent is exactly this word.
    window->field()->setText(QStringLiteral("иду"));
    QTest::keyClick(window->field(), Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QStringLiteral("иду")});
    // deleteLater() only posts an event, and processEvents() does not deliver it here. Sending the
    // deferred deletions by hand makes the deletion visible at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(ReplyWindow, EscapeClosesWithoutSending)
{
    QStringList sent;
    QPointer<ReplyWindow> window = new ReplyWindow(QString(), [&sent](const QString& t) { sent << t; });
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ответ"));
    // The draft is not blank, so Return would have sent it. An empty list afterwards shows that
    // Escape drops the text.
    window->field()->setText(QStringLiteral("черновик"));
    QTest::keyClick(window->field(), Qt::Key_Escape);
    EXPECT_TRUE(sent.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}
