/*
 * Checks that the settings host makes its window on the first show, hands back the same one while
 * it is open and makes another after a close. Without a page factory the window holds a pending
 * screen; with one it holds the factory's widget instead.
 */
#include "Services/FeatureLinks.h"
#include "Services/SettingsWindowHost.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

using namespace qelt;

TEST(SettingsWindowHost, OneWindowWhileOpenAndANewOneAfterItClosed)
{
    SettingsWindowHost host;
    EXPECT_EQ(host.window(), nullptr);
    host.show();
    QWidget* first = host.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isWindow());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), SettingsWindowHost::kTitle);
    auto* pending = first->findChild<PendingScreen*>();
    ASSERT_NE(pending, nullptr); // no settings pages yet
    EXPECT_EQ(pending->title(), SettingsWindowHost::kTitle);
    host.show();
    EXPECT_EQ(host.window(), first);

    first->close();
    // The closed window goes by a deferred delete, which waits for an event loop this test never
    // enters, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.window(), nullptr); // released when closed
    host.show();
    EXPECT_NE(host.window(), nullptr);
}

TEST(SettingsWindowHost, ShowsTheSettingsPagesWhenGiven)
{
    SettingsWindowHost host([](QWidget* parent) { return new QLabel(QStringLiteral("pages"), parent); });
    host.show();
    ASSERT_NE(host.window(), nullptr);
    EXPECT_EQ(host.window()->findChild<PendingScreen*>(), nullptr);
    EXPECT_NE(host.window()->findChild<QLabel*>(), nullptr);
}
