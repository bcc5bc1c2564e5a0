#pragma once
// One round button of the call's control bar with its caption under it, drawn from plain
// values: the symbol, the texts, the lit and faint states and an optional fixed colour.
// It decides nothing about the call; its look is set again on every change. Main thread.

#include "CallViews/PressDimStyle.h"

#include <QtGui/QColor>

#include <functional>
#include <optional>

namespace qelt {

class CallControlButton final : public PressDimButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        QString label;
        std::optional<QString> spokenLabel;
        std::optional<QString> value;
        std::optional<QString> help;
        // Lit: a light circle under a dark symbol.
        bool active = false;
        // Drawn faint; it still takes clicks unless it is also disabled.
        bool dimmed = false;
        bool enabled = true;
        // A fixed circle colour that replaces the state's.
        std::optional<QColor> fill;
        double size = 56;
        // Before the text scale.
        double labelSize = 13;
        // A spinner replaces the symbol.
        bool busy = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    // The caption shrinks this far before it is cut.
    static constexpr double minimumCaptionScale = 0.7;
    static constexpr double spacing = 7;

    explicit CallControlButton(std::function<void()> action, QWidget* parent = nullptr);

    // Repaints only when the look changed.
    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    bool hovered() const { return m_hover; }

    QColor circleColor() const;
    QColor symbolColor() const;
    // The caption's size at full size: the label size times the text scale.
    double captionSize() const;
    QFont captionFont() const;
    // The caption's size as drawn in the current width: shrunk to fit, never below
    // `minimumCaptionScale` of the full size.
    double drawnCaptionSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Look m_look;
    std::function<void()> m_action;
    bool m_hover = false;
};

} // namespace qelt
