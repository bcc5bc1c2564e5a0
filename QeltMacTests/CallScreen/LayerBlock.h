#pragma once
// A layer of the call screen that asks for a height, as the other views' layers do.

#include <QtWidgets/QWidget>

namespace qelt {

class LayerBlock final : public QWidget {
public:
    explicit LayerBlock(int height, const QString& name = {}) : m_height(height) { setObjectName(name); }
    QSize sizeHint() const override { return {300, m_height}; }

private:
    const int m_height;
};

} // namespace qelt
