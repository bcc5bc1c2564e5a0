#pragma once
// How the program shows itself when it starts and when a later launch hands over: the
// share program starts it with "--background --share-job" or, when it runs, hands over
// "--share-job" alone; neither may take the desktop's focus, and a share job, which needs
// no window, never shows one: the tray, or the next launch from the desktop, brings the
// program up.

#include <QtCore/QStringList>

namespace qelt {

struct StartMode {
    static inline const QString backgroundFlag = QStringLiteral("--background");
    static inline const QString shareJobFlag = QStringLiteral("--share-job");

    // Before the tray exists: the window shows unless started in the background or
    // waiting in the tray since the desktop session began.
    static bool showsWindowAtStart(const QStringList& arguments, bool waitsInTray)
    {
        return !arguments.contains(backgroundFlag) && !waitsInTray;
    }
    // Once the tray is known: a background start with no tray icon shows the window, as
    // nothing else could bring it up, unless it only sends a share job (a later launch
    // hands over to it and shows it).
    static bool showsWindowWithoutTray(const QStringList& arguments, bool trayShown)
    {
        return arguments.contains(backgroundFlag) && !arguments.contains(shareJobFlag) && !trayShown;
    }
    // A hand-over that only brings a share job: imported without raising a window.
    static bool importsOnly(const QStringList& handedOver) { return handedOver.contains(shareJobFlag); }

    StartMode() = delete;
};

} // namespace qelt
