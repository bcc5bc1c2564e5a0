#pragma once
// A flat tool button (auto-raised) drawn by the style, by default without the arrow a
// button with a menu gets, whose keyboard focus is the accent outline inside its bounds: the style
// raises a focused flat button as a hovered one, so the keys' place looked like the
// pointer's. Drawn so without a style sheet, whose style the start would make for it.

#include <QtWidgets/QToolButton>

namespace qelt {

class KitToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit KitToolButton(QWidget* parent = nullptr);
    // Whether a button with a menu keeps the style's arrow (off by default).
    void setMenuArrow(bool shown);
    // A plain button: its content alone, with no plate under the pointer or while held down.
    void setPlain(bool plain);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_menuArrow = false;
    bool m_plain = false;
};

} // namespace qelt
