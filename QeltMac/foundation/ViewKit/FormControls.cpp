#include "ViewKit/FormControls.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimerEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

InputBox::InputBox(QWidget* parent) : InputBox(std::nullopt, nullptr, parent) {}

InputBox::InputBox(std::optional<QString> symbol, const std::optional<QString>* error, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_error(error)
{
}

void InputBox::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, colors.surface);
    painter.setPen(QPen(m_error && m_error->has_value() ? colors.danger : colors.inputBorder, 1));
    painter.drawPath(path);
    if (m_symbol) {
        const double side = symbolSide();
        KitIcons::paint(painter, *m_symbol, QRectF(10 + (symbolSlot() - side) / 2, (height() - side) / 2, side, side),
                        colors.textSecondary);
    }
}

double InputBox::symbolSide()
{
    // Body text's size, at the text scale.
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
}

int InputBox::symbolSlot()
{
    // 18 wide, wider only once the symbol no longer fits.
    return std::max(18, int(std::ceil(symbolSide())));
}

QWidget* InputBox::holding(QWidget* input, const QMargins& padding, QWidget* parent)
{
    auto* box = new InputBox(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(padding);
    input->setParent(box);
    clearInputFrame(input);
    row->addWidget(input);
    return box;
}

void InputBox::clearInputFrame(QWidget* input)
{
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The box draws the frame and the fill; an editor draws neither of its own.
    if (auto* line = qobject_cast<QLineEdit*>(input)) {
        line->setFrame(false);
        line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    } else if (auto* area = qobject_cast<QAbstractScrollArea*>(input)) {
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
        area->viewport()->setAutoFillBackground(false);
    } else {
        input->setAutoFillBackground(false);
    }
}

FormField::FormField(const QString& title, std::optional<QString> systemImage, QWidget* input, QWidget* parent)
    : QWidget(parent), m_input(input)
{
    // A symbol the icon set lacks takes no room.
    if (systemImage && KitIcons::resourceFor(*systemImage))
        m_systemImage = std::move(systemImage);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_title = new QLabel(title, this);
    // The title names the input for a screen reader; the label is not its sibling, so the
    // name is set as well as the buddy.
    m_title->setBuddy(input);
    if (input->accessibleName().isEmpty())
        input->setAccessibleName(title);
    column->addWidget(m_title);
    m_box = new InputBox(m_systemImage, &m_error, this);
    m_box->setFixedHeight(kBoxHeight);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(10 + (m_systemImage ? InputBox::symbolSlot() + 8 : 0), 0, 10, 0);
    row->setSpacing(8);
    input->setParent(m_box);
    // Any other editor keeps its own look, as before.
    if (qobject_cast<QLineEdit*>(input))
        InputBox::clearInputFrame(input);
    else {
        input->setAttribute(Qt::WA_MacShowFocusRect, false);
        input->setAutoFillBackground(false);
    }
    row->addWidget(input);
    column->addWidget(m_box);
    m_errorLabel = new QLabel(this);
    // An error may carry the server's own words.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &FormField::restyle);
    restyle();
}

void FormField::setError(const std::optional<QString>& error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    m_input->setAccessibleDescription(error.value_or(QString()));
    m_box->update();
}

void FormField::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_title->setFont(theme.styleFont(KitTextStyle::subheadline));
    setTextColor(m_title, theme.colors().textSecondary);
    m_input->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_input, theme.colors().text);
    m_errorLabel->setFont(theme.styleFont(KitTextStyle::footnote));
    setTextColor(m_errorLabel, theme.colors().danger);
    if (m_systemImage)
        m_box->layout()->setContentsMargins(10 + InputBox::symbolSlot() + 8, 0, 10, 0);
    m_box->update();
}

TextButton::TextButton(const QString& title, TextButtonLook look, QWidget* parent)
    : QPushButton(title, parent), m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The size hint is the title's in the text scale in force: a new scale lays it out again.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void TextButton::setLook(TextButtonLook look)
{
    m_look = look;
    update();
}

QSize TextButton::sizeHint() const
{
    if (m_look == TextButtonLook::link) {
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body));
        return {titleWidth(metrics) + 2 * kLinkInset, metrics.height() + 4};
    }
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
    const int symbol = icon().isNull() ? 0 : iconSize().width() + 6;
    return {titleWidth(metrics) + symbol + 28, std::max(kMinHeight, metrics.height() + 12)};
}

void TextButton::keyPressEvent(QKeyEvent* event)
{
    // In a dialog Qt decides which button Return presses (the default one); elsewhere a
    // plain push button drops it, so the focused one takes it.
    if (qobject_cast<QDialog*>(window()) || !clickOnReturn(*this, event))
        QPushButton::keyPressEvent(event);
}

void TextButton::setInkOverride(const QColor& ink)
{
    m_ink = ink;
    update();
}

QColor TextButton::linkColor()
{
    const Palette& palette = ViewTheme::current().colors().palette;
    return kitColor(Palette::readable(palette.primary.withAlpha(1), palette.card.withAlpha(1), 4.5));
}

QColor TextButton::paintFace(QPainter& painter) const
{
    const KitColors& colors = ViewTheme::current().colors();
    if (m_look == TextButtonLook::link) {
        // No plate: the title is the link.
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        const QColor ink = linkColor();
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(ink, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
        return isEnabled() && isDown() ? withOpacity(ink, 0.7) : ink;
    }
    QColor fill = colors.primary;
    QColor ink = colors.onPrimary;
    if (m_look == TextButtonLook::destructive) {
        fill = colors.danger;
        ink = colors.onDanger;
    } else if (m_look == TextButtonLook::secondary) {
        // Neutral, in the text's colour: a tint of the primary is unreadable on the dark palette.
        ink = m_ink.value_or(colors.text);
        fill = withOpacity(ink, 0.08);
    }
    const bool quiet = m_look == TextButtonLook::quiet || m_look == TextButtonLook::plain;
    if (m_look == TextButtonLook::quiet) {
        fill = Qt::transparent;
        // Pressed, the title darkens toward the text, as a link does.
        ink = isDown() ? colors.text : colors.textSecondary;
    } else if (m_look == TextButtonLook::plain) {
        fill = Qt::transparent;
        ink = isDown() ? colors.textSecondary : colors.text;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
    if (!quiet && shadesOnPointer() && (isDown() || underMouse()))
        painter.fillPath(path, withOpacity(colors.text, isDown() ? 0.16 : 0.06));
    // Reached by Tab: a ring inside the edge, in the ink so that it shows on every fill;
    // a click shows none, as Qt's styles do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(ink, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 6, 6);
    }
    return ink;
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor ink = paintFace(painter);
    const bool link = m_look == TextButtonLook::link;
    QFont font = ViewTheme::current().styleFont(KitTextStyle::body, link ? QFont::Normal : QFont::DemiBold);
    if (link && isEnabled() && underMouse())
        font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(ink);
    const int inset = link ? kLinkInset : 8;
    QRect textBox = rect().adjusted(inset, 0, -inset, 0);
    if (!icon().isNull()) {
        // The symbol before the title, the two centred together.
        const QSize side = iconSize();
        const int width = side.width() + 6 + titleWidth(QFontMetrics(font));
        const int left = std::max(textBox.left(), textBox.center().x() - width / 2);
        icon().paint(&painter, QRect(QPoint(left, (height() - side.height()) / 2), side));
        textBox.setLeft(left + side.width() + 6);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextHideMnemonic, text());
        return;
    }
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextHideMnemonic, text());
}

int TextButton::titleWidth(const QFontMetrics& metrics) const
{
    // The title is read as a push button reads it: "&&" is one "&", a lone "&" marks the key.
    const QString title = text();
    if (!title.contains(u'&'))
        return metrics.horizontalAdvance(title);
    QString shown;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == u'&' && ++i >= title.size())
            break;
        shown += title[i];
    }
    return metrics.horizontalAdvance(shown);
}

PrimaryButton::PrimaryButton(const QString& title, bool destructive, std::function<void()> action, QWidget* parent)
    : TextButton(title, destructive ? TextButtonLook::destructive : TextButtonLook::primary, parent)
{
    // Return presses it only while it has the focus, never as a dialog's default.
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        if (!m_loading && action)
            action();
    });
}

void PrimaryButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading && !m_spinTimer)
        m_spinTimer = startTimer(80);
    if (!loading && m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

QSize PrimaryButton::sizeHint() const
{
    // At least 34 high; only a taller line makes it taller, with no padding of its own.
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 24, std::max(kMinHeight, metrics.height())};
}

void PrimaryButton::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_spinTimer) {
        m_spinStep = (m_spinStep + 1) % 12;
        update();
    }
}

bool clickOnReturn(QAbstractButton& button, QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->modifiers() != Qt::NoModifier || !button.isEnabled())
        return false;
    event->accept();
    button.click();
    return true;
}

void PrimaryButton::keyPressEvent(QKeyEvent* event)
{
    // Without this a sheet's default button would take the Return meant for this one.
    if (!clickOnReturn(*this, event))
        QPushButton::keyPressEvent(event);
}

SpinnerSteps::SpinnerSteps(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        Q_EMIT stepped();
    });
}

void SpinnerSteps::setTurning(bool turning)
{
    if (turning == m_timer.isActive())
        return;
    if (turning)
        m_timer.start();
    else
        m_timer.stop();
}

void paintSpinner(QPainter& painter, const QPointF& centre, double inner, double outer, double width, int step,
                  const QColor& color)
{
    for (int i = 0; i < 12; ++i) {
        const double angle = (i * 30.0) * M_PI / 180.0;
        QColor spoke = color;
        spoke.setAlphaF(0.25 + 0.75 * double((i + 12 - step) % 12) / 11.0);
        painter.setPen(QPen(spoke, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * inner,
                         centre + QPointF(std::cos(angle), std::sin(angle)) * outer);
    }
}

void PrimaryButton::paintEvent(QPaintEvent* event)
{
    if (!m_loading) {
        TextButton::paintEvent(event);
        return;
    }
    // A small spinner of twelve spokes in place of the title, in the primary ink on either fill.
    QPainter painter(this);
    paintFace(painter);
    paintSpinner(painter, QRectF(rect()).center(), 3.5, 7, 1.6, m_spinStep, ViewTheme::current().colors().onPrimary);
}

} // namespace qelt
