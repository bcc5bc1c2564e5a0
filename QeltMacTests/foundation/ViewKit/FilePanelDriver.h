#pragma once
// Drives a file panel of Qt's own widgets the way a user does: a typed path and Enter,
// files clicked in the list and the confirm button, or a double click on a file. Every
// way ends in the panel's own accept, as on screen. Needs Qt6::Test.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt::test {

enum class PanelChoice { typedPathAndEnter, clickedAndConfirmed, doubleClicked };

inline const char* name(PanelChoice how)
{
    switch (how) {
    case PanelChoice::typedPathAndEnter: return "typed path and Enter";
    case PanelChoice::clickedAndConfirmed: return "clicked and confirmed";
    case PanelChoice::doubleClicked: return "double click";
    }
    return "";
}

// The panel's list row of a file, once the panel's folder listing (made on a thread of its
// own) has it; invalid after about ten seconds without.
inline QModelIndex panelRow(QFileDialog& dialog, const QString& path)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!model || !list)
        return {};
    for (int i = 0; i < 1000; ++i) {
        const QModelIndex row = model->index(path);
        if (row.isValid() && row.parent() == list->rootIndex() && !list->visualRect(row).isEmpty())
            return row;
        QTest::qWait(10);
    }
    return {};
}

// Chooses the files, all of one folder, in the shown panel. A double click takes one file.
inline void chooseInPanel(QFileDialog& dialog, const QStringList& paths, PanelChoice how)
{
    ASSERT_FALSE(paths.isEmpty());
    ASSERT_TRUE(dialog.isVisible());
    const QString folder = QFileInfo(paths.front()).absolutePath();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit) << "not a panel of Qt's widgets";
    switch (how) {
    case PanelChoice::typedPathAndEnter: {
        // The text as typed (set at once: the completer's popup would take the Enter of
        // keys typed one by one), then Enter in the field.
        edit->setFocus();
        QString typed;
        if (paths.size() == 1) {
            typed = paths.front();
        } else {
            dialog.setDirectory(folder);
            QStringList quoted;
            for (const QString& path : paths)
                quoted << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
            typed = quoted.join(QLatin1Char(' '));
        }
        edit->setText(typed);
        Q_EMIT edit->textEdited(typed);
        QTest::keyClick(edit, Qt::Key_Return);
        break;
    }
    case PanelChoice::clickedAndConfirmed: {
        dialog.setDirectory(folder);
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_TRUE(list);
        bool first = true;
        for (const QString& path : paths) {
            const QModelIndex row = panelRow(dialog, path);
            ASSERT_TRUE(row.isValid()) << path.toStdString();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              list->visualRect(row).center());
            first = false;
        }
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(buttons);
        QPushButton* confirm = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(confirm);
        ASSERT_TRUE(confirm->isEnabled());
        QTest::mouseClick(confirm, Qt::LeftButton);
        break;
    }
    case PanelChoice::doubleClicked: {
        ASSERT_EQ(paths.size(), 1);
        dialog.setDirectory(folder);
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_TRUE(list);
        const QModelIndex row = panelRow(dialog, paths.front());
        ASSERT_TRUE(row.isValid()) << paths.front().toStdString();
        const QPoint at = list->visualRect(row).center();
        QPointer<QWidget> viewport = list->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        // A double click ends with the button let go. QTest holds it down after its
        // double click until a release, and every later move in the program would then
        // drag instead of moving the pointer.
        if (viewport)
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        break;
    }
    }
}

// The one file panel open over `window` (a child dialog), or null.
inline QFileDialog* openPanel(QWidget& window)
{
    for (QFileDialog* dialog : window.findChildren<QFileDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace qelt::test
