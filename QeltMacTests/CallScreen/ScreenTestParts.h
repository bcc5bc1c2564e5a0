#pragma once
// What the call screen's view tests share: a layer that asks for a height, as the other
// views' layers do, and a count of the paints a widget gets.

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace qelt {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

class LayerBlock final : public QWidget {
public:
    explicit LayerBlock(int height, const QString& name = {}) : m_height(height) { setObjectName(name); }
    QSize sizeHint() const override { return {300, m_height}; }

private:
    const int m_height;
};

} // namespace qelt
