/*
 * Paints a capsule button whose checked state shows a selection that its owner decides. A click
 * flips the state in the base class, the handler flips it back and runs the action, and the owner
 * then calls setSelected() if the choice really changed. sizeHint() and paintEvent() share the
 * same allowances for the check mark and the padding, so a change to one needs the other.
 */
#include "TreeForms/TreeChoiceChip.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace qelt {

TreeChoiceChip::TreeChoiceChip(const QString& title, bool selected, bool fill, std::function<void()> action,
                               QWidget* parent)
    : QAbstractButton(parent), m_fill(fill)
{
    setText(title);
    setAccessibleName(title);
    // Checkable, so that a screen reader reads the selection; a click is the action's,
    // and the selection follows the store, not the click.
    setCheckable(true);
    // Changing the state from code emits toggled but not clicked, so neither this nor
    // setSelected() runs the action.
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // Must come before the action, which may set the selection right away; undoing afterwards
        // would reverse the owner's answer.
        setChecked(!isChecked()); // undo the toggle: the owner sets the selection
        if (action)
            action();
    });
}

QSize TreeChoiceChip::sizeHint() const
{
    const ViewTheme& theme = ViewTheme::current();
    // Measured semibold even when unselected, although the title is then painted in the style's
    // own weight.
    const QFontMetrics metrics(theme.styleFont(KitTextStyle::subheadline, QFont::DemiBold));
    const int mark = isChecked() ? int(KitIcons::boxFor(13)) + 6 : 0;
    // The 28 is 14 of padding on each side. A text height of 16 gives 30 and is raised to 32; one
    // of 20 gives 34.
    return {metrics.horizontalAdvance(text()) + mark + 28, std::max(kMinHeight, metrics.height() + 14)};
}

QSize TreeChoiceChip::minimumSizeHint() const
{
    // Lets a tight layout squeeze the chip below its title's width; the painting then shortens the
    // title.
    return {kMinHeight, kMinHeight};
}

void TreeChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewTheme& theme = ViewTheme::current();
    const auto& colors = theme.colors();
    const bool selected = isChecked();
    if (!isEnabled())
        painter.setOpacity(0.5);
    else if (isDown())
        painter.setOpacity(0.7);
    // The half-pixel inset centres a line of width 1 on the outermost pixels, where it would
    // otherwise blur or be cut off.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    QColor fill = colors.primary;
    fill.setAlphaF(selected ? 0.22 : 0.08);
    painter.fillPath(path, fill);
    QColor edge = colors.primary;
    edge.setAlphaF(selected ? 0.9 : 0.25);
    painter.setPen(QPen(edge, selected ? 1.5 : 1));
    painter.drawPath(path);
    // The focus ring follows the same path as the edge and covers it with a wider line.
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 2));
        painter.drawPath(path);
    }

    const QFont font = theme.styleFont(KitTextStyle::subheadline, selected ? std::optional(QFont::DemiBold) : std::nullopt);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const double box = KitIcons::boxFor(13);
    const double content = metrics.horizontalAdvance(text()) + (selected ? box + 6 : 0);
    // Centres the mark and title together but keeps 14 free on the left: at a width of 100,
    // content of 60 starts at 20, while content of 90 would start at 5 and is moved to 14.
    double x = std::max(14.0, (width() - content) / 2);
    if (selected) {
        KitIcons::paint(painter, QStringLiteral("checkmark"), QRectF(x, (height() - box) / 2, box, box),
                        colors.primary);
        x += box + 6;
    }
    painter.setPen(colors.text);
    painter.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, int(width() - x - 8)));
}

} // namespace qelt
