#pragma once
// A capsule of a choice among a few (a filter row, an audience, a gender): its title on
// the surface, or on the selection colour with a primary outline while selected. Its
// owner decides what a click selects; the pill never changes it itself.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractButton>

namespace qelt {

struct KitColors;

class SocialPill final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kPadding = 12;

    // How a pill in one state is drawn.
    struct Look {
        QColor text;
        QColor fill;
        QColor outline;
        double outlineWidth = 0;
        QFont::Weight weight = QFont::Normal;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(bool selected, const KitColors& colors);

    explicit SocialPill(const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The title as drawn: one line, elided to the room inside the padding.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QFont font(bool selected) const;

    bool m_selected = false;
};

} // namespace qelt
