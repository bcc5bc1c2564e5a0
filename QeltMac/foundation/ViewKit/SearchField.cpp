/*
 * Builds one row of magnifier, borderless line edit and clear button inside a rounded box that the
 * widget paints itself. Each change of text first updates the clear button's visibility and then
 * goes out as textChanged; Return goes to the stored callback instead. The two icon boxes fix
 * their own size, so what changes that size or the button's square has to end in placeClearGlyph,
 * which sizes the button and centres its mark again.
 */
#include "ViewKit/SearchField.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace qelt {

namespace {

// A box that paints one tinted icon: 12 points at any text scale unless a screen asks for
// its symbols at a size of its own that follows the scale.
class IconGlyph : public QWidget {
public:
    IconGlyph(QString name, double pointSize, QWidget* parent)
        : QWidget(parent)
        , m_name(std::move(name))
        , m_points(pointSize)
    {
        // The clear mark lies on top of its button: presses must fall through to the button, and
        // those on the magnifier to the box.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        refit();
    }
    void setPoints(double points, bool followsTextScale)
    {
        m_points = points;
        m_scaled = followsTextScale;
        refit();
    }
    // The box at the text scale in force.
    void refit()
    {
        // At a text scale of 1.5, a 12-point symbol that follows the scale is boxed as an 18-point
        // one; otherwise it stays at 12.
        m_box = KitIcons::boxFor(m_points * (m_scaled ? ViewTheme::current().textScale() : 1.0));
        // Rounded up so that a fractional box is not cut off: a box of 15.4 gets a 16 by 16
        // widget, while painting still uses 15.4.
        setFixedSize(int(std::ceil(m_box)), int(std::ceil(m_box)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is read at each paint, so a change of theme needs only a repaint.
        KitIcons::paint(p, m_name, QRectF(0, 0, m_box, m_box), ViewTheme::current().colors().textSecondary);
    }

private:
    QString m_name;
    double m_points;
    bool m_scaled = false;
    double m_box = 0;
};

} // namespace

SearchField::SearchField(const QString& placeholder, std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new QToolButton(this))
    , m_onSubmit(std::move(onSubmit))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(6);
    m_symbol = new IconGlyph(QStringLiteral("magnifyingglass"), 12, this);
    row->addWidget(m_symbol);

    // Frame, background and focus ring are all turned off: the outline drawn in paintEvent is the
    // visible one.
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    // The hint it shows while empty is its name for a screen reader.
    m_edit->setAccessibleName(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // The only item with a stretch: it also takes the clear button's width while that is hidden.
    row->addWidget(m_edit, 1);

    m_clear->setAutoRaise(true);
    // Takes no focus by click or Tab, so the field keeps it while its text is cleared.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setToolTip(QStringLiteral("Очистить поиск"));
    m_clear->setAccessibleName(QStringLiteral("Очистить поиск"));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    // A child of the button in no layout: placeClearGlyph positions it by hand.
    m_clearGlyph = new IconGlyph(QStringLiteral("xmark.circle.fill"), 12, m_clear);
    placeClearGlyph();
    m_clear->setVisible(false);
    row->addWidget(m_clear);

    // Comes for typing and for text set by code alike, so the button follows both.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(showsClearButton(text));
        Q_EMIT textChanged(text);
    });
    // Clearing only empties the text: no submit, and no focus change unless asked.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Sends textChanged with the empty text, so the handler above hides this button and passes
        // the change on.
        m_edit->clear();
        if (m_clearDropsFocus)
            m_edit->clearFocus();
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &SearchField::restyle);
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString& text)
{
    // QLineEdit::setText moves the cursor to the end and drops the undo history even for equal
    // text, which would disturb typing when an owner writes back what textChanged gave it.
    if (text != m_edit->text())
        m_edit->setText(text);
}

void SearchField::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    // The casts rest on the constructor making both symbols as IconGlyph. They are refitted before
    // placeClearGlyph, which reads the clear mark's new size.
    static_cast<IconGlyph*>(m_symbol)->refit();
    static_cast<IconGlyph*>(m_clearGlyph)->refit();
    placeClearGlyph();
    m_edit->setFont(theme.styleFont(KitTextStyle::body));
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, theme.colors().text);
    pal.setColor(QPalette::PlaceholderText, theme.colors().textSecondary);
    m_edit->setPalette(pal);
    update();
}

void SearchField::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path: a border of 0.5 moves each edge in by 0.25, so the outline stays
    // within the widget.
    const double half = m_border / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setBrush(colors.surface);
    p.setPen(QPen(colors.inputBorder, m_border));
    p.drawRoundedRect(box, m_radius, m_radius);
}

void SearchField::mousePressEvent(QMouseEvent* event)
{
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void SearchField::setShape(int minHeight, double radius, double border, int clearSide, int leadingInset, int spacing)
{
    if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
        row->setContentsMargins(leadingInset, 0, 0, 0);
        row->setSpacing(spacing);
    }
    setMinimumHeight(minHeight);
    // setFixedHeight in the constructor pinned the maximum as well; lifting it lets a layout make
    // the box taller than minHeight.
    setMaximumHeight(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_radius = radius;
    m_border = border;
    m_clearSide = clearSide;
    placeClearGlyph();
    update();
}

void SearchField::setSymbolsAtBodySize()
{
    const double body = KitFonts::baseSize(KitTextStyle::body);
    // The scale is applied again at each refit, so a later change of text scale needs no second
    // call.
    static_cast<IconGlyph*>(m_symbol)->setPoints(body, true);
    static_cast<IconGlyph*>(m_clearGlyph)->setPoints(body, true);
    placeClearGlyph();
}

void SearchField::placeClearGlyph()
{
    const QSize glyph = m_clearGlyph->size();
    // With a side of 24 and a glyph of 16 the mark goes to (4, 4); with a side of 0 the button
    // shrinks to the glyph and the mark sits at (0, 0).
    const QSize side = m_clearSide > 0 ? QSize(m_clearSide, m_clearSide) : glyph;
    m_clear->setFixedSize(side);
    m_clearGlyph->move((side.width() - glyph.width()) / 2, (side.height() - glyph.height()) / 2);
}

void SearchField::hideSymbolFromReaders()
{
    setAccessibleHidden(m_symbol);
}

} // namespace qelt
