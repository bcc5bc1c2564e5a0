#include "Shell/AppNames.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

using namespace qelt;

// "VAMO" is what the desktop shows for a window or dialog without a title, while the folders
// keep the name the user's settings and data are stored under.
TEST(AppNames, TheScreenSaysVamoAndTheFoldersKeepQelt)
{
    const QString name = QGuiApplication::applicationName();
    const QString organisation = QGuiApplication::organizationName();
    const QString shown = QGuiApplication::applicationDisplayName();
    const QString desktop = QGuiApplication::desktopFileName();
    const auto restore = qScopeGuard([&] {
        QGuiApplication::setApplicationName(name);
        QGuiApplication::setOrganizationName(organisation);
        QGuiApplication::setApplicationDisplayName(shown);
        QGuiApplication::setDesktopFileName(desktop);
    });

    AppNames::apply(QStringLiteral("qelt-share"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("VAMO"));
    EXPECT_EQ(QGuiApplication::applicationName(), QStringLiteral("Qelt"));
    EXPECT_EQ(QGuiApplication::organizationName(), QStringLiteral("Qelt"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("qelt-share"));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).endsWith(QStringLiteral("/Qelt/Qelt")));
}
