/*
 * Sets the process-wide Qt names; a QSettings made without arguments finds its storage by the
 * first two.
 */
#include "Shell/AppNames.h"

#include <QtGui/QGuiApplication>

namespace qelt {

void AppNames::apply(const QString& desktopFile)
{
    QGuiApplication::setApplicationName(QStringLiteral("Qelt"));
    QGuiApplication::setOrganizationName(QStringLiteral("Qelt"));
    QGuiApplication::setApplicationDisplayName(shown);
    QGuiApplication::setDesktopFileName(desktopFile);
}

} // namespace qelt
