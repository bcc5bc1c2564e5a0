#include "ViewKit/SheetParts.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt::SheetParts {

QVBoxLayout* column(QDialog& sheet, const QString& title, QSize size)
{
    sheet.setWindowTitle(title);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedSize(size);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QHBoxLayout* header(QWidget& sheet, const QString& title, KitTextStyle style, std::optional<QFont::Weight> weight,
                    int padding)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(padding, padding, padding, padding);
    // The kit's buttons draw no frame margin of their own: the row keeps them apart.
    row->setSpacing(8);
    // Titles are often a chat's or a person's name, as the server gives it.
    auto* heading = kitLabel(title, style, weight, ViewTheme::current().colors().text, &sheet);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    heading->setTextFormat(Qt::PlainText);
    row->addWidget(heading);
    row->addStretch(1);
    return row;
}

QPushButton* button(QHBoxLayout* header, const QString& text, const QString& name, QWidget& sheet, TextButtonLook look)
{
    auto* button = new TextButton(text, look, &sheet);
    button->setObjectName(name);
    button->setAutoDefault(false);
    header->addWidget(button);
    return button;
}

} // namespace qelt::SheetParts
