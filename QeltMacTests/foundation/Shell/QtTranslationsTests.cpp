/*
 * Installing the Qt translators on the running application should turn the words Qt itself
 * supplies into Russian. The translators go in before the dialog or model is made, and the tests
 * then read the texts back from it. Both tests use the one application object, so each takes its
 * translators out again and deletes them at the end.
 */
#include "Shell/QtTranslations.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// findChildren searches the whole tree below the widget, so labels nested in inner layouts and
// frames count too.
QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// Qt's own panel says "Папка" and "Отмена" where it said "Look in" and "Cancel": the
// catalogues of the translations package (scripts/packages.txt) are there and loaded.
TEST(QtTranslations, QtsOwnFilePanelSpeaksRussian)
{
    const QList<QTranslator*> installed = installQtTranslations(*QCoreApplication::instance());
    ASSERT_FALSE(installed.isEmpty()) << "Qt's Russian catalogues are missing";
    {
        QFileDialog dialog(nullptr, QStringLiteral("Файл"));
        // Makes Qt build the panel from its own widgets, which findChild can reach; a platform
        // dialog would have none to read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        const QStringList labels = labelTexts(dialog);
        EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join(u'|').toStdString();
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        ASSERT_TRUE(buttons->button(QDialogButtonBox::Cancel));
        // The ampersand that marks a shortcut letter is dropped first, so "&Отмена" and "Отмена"
        // compare equal.
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Отмена"));
        ASSERT_TRUE(buttons->button(QDialogButtonBox::Open));
        EXPECT_NE(buttons->button(QDialogButtonBox::Open)->text().remove(u'&'), QStringLiteral("Open"));
    }
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// Qt's panel names a folder's kind in Russian too, a word its Russian catalogue lacks.
TEST(QtTranslations, ThePanelsListNamesAFoldersKindInRussian)
{
    const QList<QTranslator*> installed = installQtTranslations(*QCoreApplication::instance());
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Фото")));
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(folder.path());
    // The model reads the folder in the background and adds rows through the event loop, so events
    // are pumped until a row appears or five seconds pass.
    QDeadlineTimer patience(5000);
    while (model.rowCount(root) == 0 && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model.rowCount(root), 1);
    // Column 2 is the model's type column, after name and size.
    EXPECT_EQ(model.index(0, 2, root).data().toString(), QStringLiteral("Папка"));
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}
