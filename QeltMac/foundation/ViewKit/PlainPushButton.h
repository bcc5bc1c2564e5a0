#pragma once
// A push button in the plain style: its title, icon or child labels alone, with no panel while
// it is held down (a flat push button shows the style's pressed panel then) and no press look
// of its own; disabled, it dims as its content does. Its keyboard focus is the kit's accent
// outline inside its bounds, as the plain tool button's is.

#include <QtWidgets/QPushButton>

namespace qelt {

class PlainPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlainPushButton(QWidget* parent = nullptr);
    explicit PlainPushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qelt
