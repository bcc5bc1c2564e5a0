#pragma once
// Rings that pulse out of an avatar while an invitation rings: two rings half a period
// apart, each growing from the avatar's edge by `spread` of its radius and fading out.
// Under reduce motion one still ring; inactive, none. The decorated content is a child
// centred in the halo, which is larger than it by the rings' reach.

#include <QtWidgets/QWidget>

#include <vector>

namespace qelt {

class PendingHalo final : public QWidget {
    Q_OBJECT
public:
    static constexpr double ringWidth = 2;
    static constexpr double stillProgress = 0.35;

    PendingHalo(double radius, double spread, double period, QWidget* parent = nullptr);

    // Takes the content as a child and keeps it centred.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    // The progress of each ring drawn at a time of the animation clock (0 at the
    // avatar's edge, 1 at full spread).
    std::vector<double> rings(double now) const;
    // The ring at a progress: its radius and opacity.
    double ringRadius(double progress) const { return m_radius * (1 + m_spread * progress); }
    static double ringOpacity(double progress) { return (1 - progress) * 0.5; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void fitSize();

    double m_radius;
    double m_spread;
    double m_period;
    bool m_active = false;
    QWidget* m_content = nullptr;
};

} // namespace qelt
