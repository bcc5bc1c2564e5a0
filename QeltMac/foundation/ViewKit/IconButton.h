#pragma once
// The count capsule and the borderless 30 x 30 icon button of pane headers.

#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace qelt {

class CountBadge : public QWidget {
    Q_OBJECT
public:
    // Absent colours follow the theme's primary and onPrimary.
    CountBadge(const QString& text, double size, std::optional<QColor> fill = std::nullopt,
               std::optional<QColor> foreground = std::nullopt, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // A caller that passes theme colours hands the new ones over when the theme changes.
    void setColors(std::optional<QColor> fill, std::optional<QColor> foreground);

    // Padded text, at least 18 wide; height is the line height plus 3.
    static QSizeF sizeFor(const QString& text, const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QFont badgeFont() const;
    // The face of a badge of `size`: bold, at the text scale. Rows that paint a counter of
    // their own take it from here.
    static QFont fontFor(double size);
    QColor fillColor() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refit();

    struct Face {
        QRgb fill, ink;
        friend bool operator==(const Face&, const Face&) = default;
    };

    QString m_text;
    double m_size;
    std::optional<QColor> m_fill;
    std::optional<QColor> m_foreground;
    PaintCache::Kept<Face> m_face;
};

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 30;

    IconButton(const QString& systemImage, const QString& help, double size, std::optional<QString> badge,
               std::function<void()> action, QWidget* parent = nullptr);
    ~IconButton() override;

    bool isHovered() const { return m_hovered; }
    // The tooltip and what a screen reader says.
    void setHelp(const QString& help);
    // Absent: none is drawn.
    CountBadge* badge() const { return m_badge; }
    void setBadge(std::optional<QString> badge);
    const QString& systemImage() const { return m_systemImage; }
    // A button that changes what it does (play, pause) changes its symbol.
    void setSystemImage(const QString& systemImage);
    // On a surface of its own (a dark sheet) the symbol takes that surface's colour;
    // none follows the theme's text.
    void setSymbolColor(std::optional<QColor> color);
    const std::optional<QColor>& symbolColor() const { return m_symbolColor; }
    // The whole button drawn fainter (a call to a blocked person); it still takes clicks.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    double symbolSize() const { return m_size; }
    // A menu's label drawn as this button sets its symbol in a font size, which grows with the
    // text; the kit's own buttons keep theirs.
    void setFollowsTextScale(bool follows);
    // The symbol's side as the next paint draws it.
    double symbolBox() const;
    KitIcons::Weight weight() const { return m_weight; }
    void setWeight(KitIcons::Weight weight);
    // The symbol as the button's next paint draws it, for KitIcons::drawAhead.
    KitIcons::Ahead iconAhead() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeBadge();
    QColor symbolInk() const;

    QString m_systemImage;
    double m_size;
    std::function<void()> m_action;
    QPointer<CountBadge> m_badge;
    bool m_hovered = false;
    std::optional<QColor> m_symbolColor;
    double m_opacity = 1;
    KitIcons::Weight m_weight = KitIcons::Weight::regular;
    bool m_followsTextScale = false;
};

} // namespace qelt
