#pragma once
// A capsule choice button of the tree screens and person sheets: a check mark and a
// semibold title on a stronger capsule when selected; at least 32 high, as wide as its
// title plus 12 on each side, or the whole offered width with `fill`. A long title
// shrinks to three quarters of its size before it is cut.

#include <QtWidgets/QAbstractButton>

#include <functional>

namespace qelt {

class TreeChoiceChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 32;
    static constexpr int kPadding = 12;
    static constexpr int kMarkGap = 4;
    static constexpr double kMarkPoints = 11; // not scaled by the text scale
    static constexpr double kSmallestTitle = 0.75;

    TreeChoiceChip(const QString& title, bool selected, bool fill, std::function<void()> action,
                   QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    bool fills() const { return m_fill; }

    // The title's font at the chip's width: body, semibold when selected, shrunk down to
    // three quarters to fit; `elided` tells whether even that needs cutting.
    QFont titleFont(bool* elided = nullptr) const;
    static double markSide();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont baseFont() const;
    double room() const;

    bool m_fill;
};

} // namespace qelt
