#include "Shell/QtTranslations.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTranslator>

namespace qelt {

namespace {
Q_LOGGING_CATEGORY(lcTranslations, "ru.soluvan.qelt.translations")

// The few words of Qt's file panels that its Russian catalogue lacks (the kind column's).
class MissingQtWords final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* source;
            const char* russian;
        } words[] = {{"Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"}, {"Alias", "Ссылка"},
                     {"Unknown", "Неизвестно"}, {"File", "Файл"}, {"%1 File", "Файл %1"}};
        for (const auto& word : words)
            if (qstrcmp(sourceText, word.source) == 0)
                return QString::fromUtf8(word.russian);
        return {};
    }
};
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
    auto* words = new MissingQtWords(&app);
    QCoreApplication::installTranslator(words);
    installed.append(words);
    // The files' kinds (the MIME comments) follow the default locale's language.
    QLocale::setDefault(russian);
    return installed;
}

} // namespace qelt
