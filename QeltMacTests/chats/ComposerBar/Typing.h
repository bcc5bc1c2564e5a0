#pragma once
// Typing any text into a widget key by key, as a keyboard with that layout would: the
// test library's key clicks take ASCII only.

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace qelt::test {

inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace qelt::test
