#include "Shell/QtTranslations.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTranslator>

namespace qelt {

namespace {
Q_LOGGING_CATEGORY(lcTranslations, "ru.soluvan.qelt.translations")
} // namespace

QList<QTranslator*> installQtTranslations(QCoreApplication& app)
{
    QList<QTranslator*> installed;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // "qt" is the catalogue that loads the modules' own (qtbase, qtmultimedia, ...).
    auto* translator = new QTranslator(&app);
    if (translator->load(russian, QStringLiteral("qt"), QStringLiteral("_"), folder)
        && QCoreApplication::installTranslator(translator)) {
        installed.append(translator);
    } else {
        delete translator;
        qCWarning(lcTranslations) << "Qt's Russian translations are not installed in" << folder;
    }
    return installed;
}

} // namespace qelt
