#pragma once
// Widget tests: the push buttons under a widget that the view kit does not paint, so that
// they show in the system style. Header only; for tests that link Qt Widgets.

#include <QtCore/QStringList>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

namespace qelt::test {

// Their texts (or object names, for a button without one); empty when every one is the kit's.
inline QStringList systemStyledButtons(const QWidget& root)
{
    QStringList found;
    for (const QPushButton* button : root.findChildren<QPushButton*>())
        if (!button->inherits("qelt::TextButton"))
            found << (button->text().isEmpty() ? button->objectName() : button->text());
    return found;
}

} // namespace qelt::test
