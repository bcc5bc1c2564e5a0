#pragma once
// What the chat-info panel's parts share: their sheets are presented over the panel's
// window and never close themselves (their end tells the part that opened them), and a
// card whose rows follow the store rebuilds them in a column of its own.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace qelt {

namespace InfoParts {

inline const QString cancelTitle = QStringLiteral("Отмена");

inline void present(QDialog* sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

inline void dismiss(QPointer<QDialog>& sheet)
{
    if (QDialog* shown = sheet.data()) {
        shown->hide();
        shown->deleteLater();
    }
    sheet = nullptr;
}

// A column of rows without spacing, for a card to fill and empty again.
inline QWidget* rowColumn()
{
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return rows;
}

inline void clearRows(QWidget* rows)
{
    QLayout* layout = rows->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace InfoParts

} // namespace qelt
