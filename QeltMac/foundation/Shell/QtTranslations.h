#pragma once
// Qt's own texts in the interface (the file panels' "Look in" and "Open", the standard
// buttons, the text fields' context menus) in Russian, as the rest of the interface,
// whatever the system's language. The catalogues come with Qt's translations package.

#include <QtCore/QList>

class QCoreApplication;
class QTranslator;

namespace qelt {

// Installs Qt's Russian catalogues into the application; answers the translators put in
// (owned by the application), none when the catalogues are not installed.
QList<QTranslator*> installQtTranslations(QCoreApplication& app);

} // namespace qelt
