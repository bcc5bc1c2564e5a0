#pragma once
// The brand mark (a white tree on a round gradient badge) drawn from shapes at any
// size, and the header that stacks it over the product name and a subtitle.

#include "ViewKit/PaintCache.h"

#include <QtCore/QFuture>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QPainter;

namespace qelt {

class BraskLogo : public QWidget {
    Q_OBJECT
public:
    // Absent badge colours follow the theme's primary and secondary.
    BraskLogo(double size, std::optional<QColor> background1, std::optional<QColor> background2, QColor foreground,
              QWidget* parent = nullptr);

    // Draws the mark into the square (0, 0, width, width) of the painter.
    static void drawMark(QPainter& painter, double width, const QColor& background1, const QColor& background2,
                         const QColor& foreground);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    std::optional<QColor> m_background1;
    std::optional<QColor> m_background2;
    QColor m_foreground;
    struct Face {
        QRgb one, two;
        friend bool operator==(const Face&, const Face&) = default;
    };
    PaintCache::Kept<Face> m_face;
    // The face drawn on a worker as the logo is made, for its first paint.
    QFuture<QImage> m_ahead;
    Face m_aheadFace{};
};

class BrandHeader : public QWidget {
    Q_OBJECT
public:
    explicit BrandHeader(const QString& subtitle, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return m_name; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    void restyle();

    QLabel* m_name;
    QLabel* m_subtitle;
};

} // namespace qelt
