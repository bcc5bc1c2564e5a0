#pragma once
// The names a program of the application goes by: "Qelt" for its folders (the user's
// settings, data and keyring entries are kept under it) and "VAMO" on screen, which the
// desktop shows for a window or a dialog without a title of its own and after the others'.

#include <QtCore/QString>

namespace qelt::AppNames {

inline const QString shown = QStringLiteral("VAMO");

// Names the application made; `desktopFile` is the launcher entry its windows belong to.
void apply(const QString& desktopFile);

} // namespace qelt::AppNames
