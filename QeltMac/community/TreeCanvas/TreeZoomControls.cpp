/*
 * Lays three painted buttons over a corner of the host widget and passes their clicks, and the
 * same actions from shortcuts, to the canvas. The canvas is looked up through a guarded pointer at
 * each action, so with no canvas an action does nothing. The size, the layout, the painted panel
 * and its divider lines all derive from the same constants and must change together. A filter on
 * the host's events keeps the panel in its corner as the host is resized.
 */
#include "TreeCanvas/TreeZoomControls.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

class ZoomButton final : public QAbstractButton {
public:
    ZoomButton(const QString& symbol, const QString& text, QWidget* parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setToolTip(text);
        setAccessibleName(text);
        // Reached by Tab only: a click on the button leaves the keyboard focus where it was, for
        // instance on the canvas.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        setFixedSize(TreeZoomControls::buttonWidth, TreeZoomControls::buttonHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set in the system font of 14: it grows with the text scale inside the fixed frame.
        const double side = KitIcons::boxFor(14 * ViewTheme::current().textScale());
        const QRectF box(QPointF(width() * 0.5 - side * 0.5, height() * 0.5 - side * 0.5), QSizeF(side, side));
        KitIcons::paint(painter, m_symbol, box, ViewTheme::current().colors().text, KitIcons::Weight::semibold);
        // The button paints itself entirely, so the focus ring has to be drawn here too.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 6, 6);
        }
    }

private:
    QString m_symbol;
};

} // namespace

// Keeps a reference to the control, not a copy: it may be filled with a view later, but it must
// outlive this panel.
TreeZoomControls::TreeZoomControls(const TreeCanvasControl& control, QWidget* host) : QWidget(host), m_control(control)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    column->setSpacing(0);
    const struct {
        const char* symbol;
        const QString& text;
        void (TreeZoomControls::*action)();
    } rows[] = {{"plus", zoomInText, &TreeZoomControls::zoomIn},
                {"minus", zoomOutText, &TreeZoomControls::zoomOut},
                {"arrow.up.left.and.down.right.magnifyingglass", fitText, &TreeZoomControls::fit}};
    for (int i = 0; i < 3; ++i) {
        // Two gaps of 1 between three buttons make the extra 2 in sizeHint() and in the painted
        // panel's height.
        if (i > 0)
            column->addSpacing(1); // the divider, painted
        auto* button = new ZoomButton(QString::fromLatin1(rows[i].symbol), rows[i].text, this);
        connect(button, &QAbstractButton::clicked, this, rows[i].action);
        column->addWidget(button, 0, Qt::AlignHCenter);
        m_buttons[size_t(i)] = button;
    }
    const auto shortcut = [&](QKeySequence keys, void (TreeZoomControls::*action)()) {
        auto* s = new QShortcut(keys, host);
        // The whole window while the tree is shown: just opened, the focus is still on what opened it.
        s->setContext(Qt::WindowShortcut);
        // The shortcut belongs to the host, but the connection has the panel as its receiver, so
        // it ends with the panel.
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &TreeZoomControls::zoomIn);
    // Plus has a sequence of its own beside Equal, so that a keyboard or layout that reports
    // either key zooms in.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), &TreeZoomControls::zoomIn);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), &TreeZoomControls::zoomOut);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &TreeZoomControls::fit);
    host->installEventFilter(this);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    // No layout of the host manages the panel, so it takes its size and its position by itself,
    // here at the start and then on the host's resizes.
    resize(sizeHint());
    place();
}

QSize TreeZoomControls::sizeHint() const
{
    // With the present constants this is 34 + 16 = 50 wide and 96 + 2 + 16 = 114 high, the
    // shadow's room included.
    return {buttonWidth + 2 * shadowMargin, 3 * buttonHeight + 2 + 2 * shadowMargin};
}

void TreeZoomControls::zoomIn()
{
    if (m_control.view)
        m_control.view->zoomIn();
}

void TreeZoomControls::zoomOut()
{
    if (m_control.view)
        m_control.view->zoomOut();
}

void TreeZoomControls::fit()
{
    if (!m_control.view)
        return;
    // Without content bounds, as with an empty canvas, the zoom and offset stay as they are.
    if (const std::optional<QRectF> content = m_control.view->contentBounds())
        m_control.view->driver().fit(*content, fitPadding);
}

void TreeZoomControls::place()
{
    if (QWidget* host = parentWidget()) {
        const QSize size = sizeHint();
        // The shadow margin is added back so that the visible panel, not the widget, keeps the
        // corner padding. In a host 800 wide x is 800 − 14 − 50 + 8 = 744, and the panel's right
        // edge is at 744 + 8 + 34 = 786, which is 14 from the host's.
        move(host->width() - cornerPadding - size.width() + shadowMargin,
             host->height() - cornerPadding - size.height() + shadowMargin);
        // Keeps the panel above sibling widgets, such as a canvas added to the host later, each
        // time it is placed.
        raise();
    }
}

bool TreeZoomControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is only observed: the base's answer lets the host handle its resize as usual.
    return QWidget::eventFilter(watched, event);
}

void TreeZoomControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    const QRectF panel(shadowMargin, shadowMargin, buttonWidth, 3 * buttonHeight + 2);
    // The shadow: the panel in black at 0.15, blurred 4 and two points down, made once per size.
    if (m_shadow.size() != size()) {
        // The image starts out null, so the first paint builds it; later paints reuse it until the
        // widget's size differs.
        m_shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_shadow.fill(Qt::transparent);
        QPainter shade(&m_shadow);
        paintTextShadow(shade, panel, 4, QColor::fromRgbF(0, 0, 0, 0.15f), QPointF(0, 2),
                        [](QPainter& inner, const QRectF& at, const QColor& color) {
                            inner.setPen(Qt::NoPen);
                            inner.setBrush(color);
                            inner.drawRoundedRect(at, 10, 10);
                        });
    }
    painter.drawImage(0, 0, m_shadow);
    painter.setPen(QPen(colors.divider, 1));
    painter.setBrush(withOpacity(colors.surface, 0.94));
    // The half-point inset keeps the outline, 1 wide and centred on its path, within the panel's
    // bounds.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setPen(QPen(colors.divider, 1));
    for (int i = 1; i < 3; ++i) {
        // The middle of each gap between buttons: 8 + 32 + 0.5 = 40.5 for the first, and 8 + 64 +
        // 1 + 0.5 = 73.5 for the second.
        const double y = panel.top() + i * buttonHeight + (i - 1) + 0.5;
        const double x = panel.center().x() - dividerWidth * 0.5;
        painter.drawLine(QPointF(x, y), QPointF(x + dividerWidth, y));
    }
}

} // namespace qelt
