#pragma once
// The link from a tree view to its canvas, and the floating panel of three buttons (zoom
// in, zoom out, fit the tree) that acts on the canvas through it. The shortcuts
// Ctrl+= (and Ctrl++), Ctrl+− and Ctrl+0 work anywhere in the window while the tree view that hosts
// it is shown.

#include "TreeCanvas/TreeCanvasView.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <array>

class QAbstractButton;

namespace qelt {

struct TreeCanvasControl {
    QPointer<TreeCanvasView> view;
};

class TreeZoomControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 34;
    static constexpr int buttonHeight = 32;
    static constexpr int dividerWidth = 22;
    static constexpr int cornerPadding = 14;
    static constexpr double fitPadding = 24;
    // The shadow's room around the panel (radius 4, offset 2 down).
    static constexpr int shadowMargin = 8;

    static inline const QString zoomInText = QStringLiteral("Приблизить (Ctrl+=)");
    static inline const QString zoomOutText = QStringLiteral("Отдалить (Ctrl+−)");
    static inline const QString fitText = QStringLiteral("Вписать древо в окно (Ctrl+0)");

    // The shortcuts go on `host` (the tree view) and its children.
    TreeZoomControls(const TreeCanvasControl& control, QWidget* host);

    void zoomIn();
    void zoomOut();
    void fit();
    // Places the panel in the host's bottom-right corner, 14 points in.
    void place();

    QAbstractButton* button(int i) const { return m_buttons[size_t(i)]; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TreeCanvasControl& m_control;
    std::array<QAbstractButton*, 3> m_buttons{};
    QImage m_shadow;
};

} // namespace qelt
