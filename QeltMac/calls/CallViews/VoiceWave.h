#pragma once
// The voice row's marks: the live voice wave of a participant who speaks unmuted, the
// quiet dashed line in its place otherwise, and the muted mark. Painted, no widget per bar.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

namespace qelt {

class VoiceWave final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize frame{44, 20};
    static constexpr double glide = 0.25;
    static constexpr double swingPeriod = 0.9;

    explicit VoiceWave(double level = 0, QColor color = Qt::white, QWidget* parent = nullptr);

    double level() const { return m_level; }
    // The first change after the wave started shows at once; later ones glide over
    // 0.25 s from wherever the bars are.
    void setLevel(double level);
    // Starts over with unset endpoints (a participant who speaks again).
    void restart(double level);
    // The level drawn at a time of the animation clock.
    double displayedLevel(double now) const;
    // Bar heights as fractions of the height at that time, as painted.
    std::array<double, 5> bars(double now) const;
    // The plain opaque colour the wave stands on, if any: the wave then paints it itself,
    // and what lies beneath is not repainted with every frame of the bars.
    void setBackdrop(std::optional<QColor> backdrop);
    std::optional<QColor> backdrop() const { return m_backdrop; }

    QSize sizeHint() const override { return frame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    double m_level;
    QColor m_color;
    std::optional<QColor> m_backdrop;
    std::optional<double> m_from, m_to;
    double m_since = -1e300;
};

// A dashed line across the full width, 2 high.
class QuietLine final : public QWidget {
    Q_OBJECT
public:
    explicit QuietLine(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 2}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The crossed microphone on a dark disc, 28 across; takes no clicks.
class MutedIcon final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 28;
    explicit MutedIcon(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qelt
