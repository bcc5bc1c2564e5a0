/*
 * Paints a tree on a gradient badge and stacks that badge over a name and a subtitle. The logo's
 * constructor starts a drawing on a worker; the first paint takes the finished picture or draws
 * the mark itself, both through the same static routine. The picture is kept under the two badge
 * colours it was drawn with, since those may follow the theme. A theme change repaints the logo
 * with colours read afresh and makes the header restyle its labels.
 */
#include "ViewKit/BraskLogo.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

BraskLogo::BraskLogo(double size, std::optional<QColor> background1, std::optional<QColor> background2,
                     QColor foreground, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_background1(background1)
    , m_background2(background2)
    , m_foreground(foreground)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    // The brand's picture, read by its name.
    setAccessibleMaker("qelt::BraskLogo",
                       [](QWidget* w) -> QAccessibleInterface* { return new LeafAccessible(w, QAccessible::Graphic); });
    setAccessibleName(QStringLiteral("VAMO"));
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    // Drawing the mark was most of the start's first frame after the window's own fill: it
    // is drawn meanwhile on a worker, and a first paint that comes first draws it itself.
    const KitColors& colors = ViewTheme::current().colors();
    const QColor one = m_background1.value_or(colors.primary);
    const QColor two = m_background2.value_or(colors.secondary);
    m_aheadFace = Face{one.rgba(), two.rgba()};
    // The lambda copies the size and colours and never touches the widget, so the worker may still
    // be drawing after the logo is destroyed.
    m_ahead = KitIcons::renderAhead(QSizeF(size, size), devicePixelRatioF(), [size, one, two, foreground](QPainter& p) {
        drawMark(p, size, one, two, foreground);
    });
}

QSize BraskLogo::sizeHint() const
{
    // Rounded up so that a fractional size is not cut: 30.5 gives a side of 31, and paintEvent
    // then insets the mark by 0.25.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void BraskLogo::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    // The picture is stored under the colours it was drawn with, not the current ones, so a theme
    // change before the first paint does not pass an old picture off as a new one.
    if (m_ahead.isValid()) {
        if (m_ahead.isFinished())
            m_face.keep(m_ahead.result(), QSizeF(m_size, m_size), m_aheadFace);
        // Cleared whether or not the worker was done: an unfinished drawing is not waited for, and
        // its picture is dropped.
        m_ahead = {};
    }
    const QColor one = m_background1.value_or(colors.primary);
    const QColor two = m_background2.value_or(colors.secondary);
    // The size and the mark's own colour are the widget's for good; the theme's may change.
    m_face.draw(painter, QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size),
                Face{one.rgba(), two.rgba()}, [&](QPainter& p) { drawMark(p, m_size, one, two, m_foreground); });
}

// Lengths and pen widths are fractions of the width, so the mark scales as a whole. The painter is
// the caller's, hence the save and restore around the clip, the shift and the pens.
void BraskLogo::drawMark(QPainter& p, double width, const QColor& background1, const QColor& background2,
                         const QColor& foreground)
{
    const double s = width;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, s, s));
    QLinearGradient gradient(QPointF(0, 0), QPointF(s, s));
    gradient.setColorAt(0, background1);
    gradient.setColorAt(1, background2);
    p.fillPath(circle, gradient);
    p.setClipPath(circle);
    // The clip was set before this shift and stays on the badge; only the tree moves down. The
    // ground line at 0.56 thus lands at 0.76 of the height.
    p.translate(0, 0.2 * s);

    QColor faint = foreground;
    faint.setAlphaF(foreground.alphaF() * 0.5f);
    QPen ground(faint, 0.018 * s, Qt::SolidLine, Qt::FlatCap);
    p.setPen(ground);
    p.drawLine(QPointF(0.2 * s, 0.56 * s), QPointF(0.8 * s, 0.56 * s));

    QPen limb(foreground, 0.045 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    limb.setMiterLimit(10);
    p.setPen(limb);
    const QPointF fork(0.5 * s, 0.48 * s);
    const double branch = 0.18 * s;
    const double angle = 32.0 * M_PI / 180.0;
    p.drawLine(QPointF(0.5 * s, 0.56 * s), fork);
    p.drawLine(fork, QPointF(0.5 * s, 0.28 * s));
    // The angle is measured from straight up, hence sine for x and minus cosine for y. The tip,
    // near (0.595, 0.327) of the width, lies inside a crown disc of the same colour.
    p.drawLine(fork, fork + QPointF(branch * std::sin(angle), -branch * std::cos(angle)));
    p.drawLine(fork, fork + QPointF(-branch * std::sin(angle), -branch * std::cos(angle)));

    struct Disc {
        double x, y, r;
    };
    static constexpr Disc crown[] = {
        {0.5, 0.3, 0.185},   {0.34, 0.33, 0.135}, {0.66, 0.33, 0.135}, {0.39, 0.2, 0.135},
        {0.61, 0.2, 0.135},  {0.5, 0.145, 0.125}, {0.42, 0.39, 0.105}, {0.58, 0.39, 0.105},
    };
    p.setPen(Qt::NoPen);
    p.setBrush(foreground);
    for (const Disc& d : crown)
        p.drawEllipse(QPointF(d.x * s, d.y * s), d.r * s, d.r * s);

    QPen root(foreground, 0.03 * s, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    root.setMiterLimit(10);
    p.setPen(root);
    p.setBrush(Qt::NoBrush);
    struct Root {
        double degreesRight, length;
    };
    static constexpr Root roots[] = {{0, 0.16}, {35, 0.2}, {-35, 0.2}, {55, 0.16}, {-55, 0.16}};
    const QPointF foot(0.5 * s, 0.56 * s);
    for (const Root& r : roots) {
        const double a = r.degreesRight * M_PI / 180.0;
        const QPointF v(std::sin(a) * r.length * s, std::cos(a) * r.length * s);
        QPainterPath path(foot);
        // Control and end point lie on one ray from the foot, so the root is a straight stroke of
        // 1.1 times its length: at width 100, {35, 0.2} ends 12.6 right of the foot and 18 below
        // it.
        path.quadTo(foot + 0.6 * v, foot + 1.1 * v);
        p.drawPath(path);
    }
    p.restore();
}

BrandHeader::BrandHeader(const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_name(new QLabel(QStringLiteral("VAMO"), this))
    , m_subtitle(new QLabel(subtitle, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BraskLogo(84, std::nullopt, std::nullopt, Qt::white, this), 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_name->setTextFormat(Qt::PlainText);
    // No alignment here: the wrapped subtitle gets the header's whole width and centres its own
    // text in it.
    layout->addWidget(m_subtitle);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &BrandHeader::restyle);
}

void BrandHeader::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    QFont name = theme.sizeFont(28, QFont::ExtraBold);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_name->setFont(name);
    m_subtitle->setFont(theme.sizeFont(14, QFont::Normal));
    QPalette pal = m_name->palette();
    pal.setColor(QPalette::WindowText, theme.colors().text);
    m_name->setPalette(pal);
    // The label took a copy of the palette, so changing it here leaves the name's colour alone.
    pal.setColor(QPalette::WindowText, withOpacity(theme.colors().text, 0.6));
    m_subtitle->setPalette(pal);
}

} // namespace qelt
