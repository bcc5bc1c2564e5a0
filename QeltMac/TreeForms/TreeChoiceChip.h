#pragma once
// A capsule choice button of the tree screens: a check mark and a semibold title when
// selected, on a stronger capsule; at least 32 high, the whole offered width with `fill`.

#include <QtWidgets/QAbstractButton>

#include <functional>

namespace qelt {

class TreeChoiceChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 32;

    TreeChoiceChip(const QString& title, bool selected, bool fill, std::function<void()> action,
                   QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    bool fills() const { return m_fill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_fill;
};

} // namespace qelt
