#pragma once
// How the call screen learns the height of its controls panel and of its stack of cards:
// each measured widget reports its own height after every layout pass (a resize, a show or
// a hide, once on screen); when several report to one key the largest wins, and with no report (nothing
// measured, or all hidden) the value is 0. `changed` comes only when the value moves.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <vector>

class QWidget;

namespace qelt {

class LayoutHeightKey : public QObject {
    Q_OBJECT
public:
    explicit LayoutHeightKey(QObject* parent = nullptr);

    void measure(QWidget* widget);
    double value() const { return m_value; }

Q_SIGNALS:
    void changed(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recompute();

    std::vector<QPointer<QWidget>> m_measured;
    double m_value = 0;
};

// Behind the call controls panel.
class PanelHeightKey final : public LayoutHeightKey {
    Q_OBJECT
public:
    using LayoutHeightKey::LayoutHeightKey;
};

// Behind the stack of cards at the bottom of the call screen.
class CardsHeightKey final : public LayoutHeightKey {
    Q_OBJECT
public:
    using LayoutHeightKey::LayoutHeightKey;
};

} // namespace qelt
