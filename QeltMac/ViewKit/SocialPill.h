#pragma once
// A capsule of a choice among a few: its title on the surface, or in the primary colour
// while selected. Its owner decides what a click selects.

#include <QtWidgets/QAbstractButton>

namespace qelt {

class SocialPill final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    explicit SocialPill(const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool m_selected = false;
};

} // namespace qelt
