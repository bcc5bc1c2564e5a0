#pragma once
// The small picture of a person on the tree pages and in the person sheets: the photo
// when it loads, else a grey figure by gender, in a circle or a rounded square; and the
// drawing helpers the tree painters share (the figure, the cached placeholder, a photo
// filling a box, colours from 0xAARRGGBB). The widget is hidden from screen readers: the
// row that holds it speaks for the person.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

class QPainter;

namespace qelt {

class KinAvatar final : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 tileGrey = 0xFFCFCFCF;
    static constexpr quint32 figureGrey = 0xFF2B2B2B;
    static constexpr double squareCorner = 0.18;

    KinAvatar(QString gender, std::optional<QString> avatarUrl, double size, bool square, QWidget* parent = nullptr);

    const QString& gender() const { return m_gender; }
    double side() const { return m_size; }
    bool isSquare() const { return m_square; }
    // The photo once it arrived; null while loading, after a failure or without one.
    const QImage& photo() const { return m_photo; }

    // An sRGB colour of the 32-bit value 0xAARRGGBB.
    static QColor colorFromArgb(quint32 argb);
    // "female|520|false": the gender, the size in tenths rounded half away from zero, the shape.
    static QString placeholderKey(const QString& gender, double size, bool square);
    // The placeholder rendered at twice the size, cached per key; null for a size of 0.
    static QImage placeholderImage(const QString& gender, double size, bool square);
    // The tile and the figure for the gender into the w x w square at the box's corner.
    static void drawPlaceholder(QPainter& painter, const QRectF& box, const QString& gender, bool square);
    // The whole image scaled to cover the box, centred, not clipped.
    static void drawAspectFill(QPainter& painter, const QImage& image, const QRectF& box);
    // The avatar into a box of a painted row: the photo, or the placeholder, clipped.
    static void paint(QPainter& painter, const QRectF& box, const QString& gender, const QImage& photo, bool square);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_gender;
    double m_size;
    bool m_square;
    QImage m_photo;
};

} // namespace qelt
