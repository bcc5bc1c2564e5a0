/*
 * Builds a scrolling form over one settings port: chips for how far the tree is visible, a
 * background picture with its buttons, and a slider that lightens it. User input goes to the port,
 * and the port's prefsChanged and isBusyChanged signals come back through refresh and refreshBusy,
 * which bring the widgets in line with it. The slider takes a longer route: each move is previewed
 * at once, but saving waits for the mouse release or for a pause after keyboard or wheel moves.
 * While the port is busy the form is disabled under a spinner, except during a drag.
 */
#include "FamilySettingsView/FamilySettingsView.h"

#include "FamilySettingsView/FlowGridLayout.h"
#include "FamilySettingsView/TreeBackgroundPreview.h"
#include "PaneNavigation/PaneScaffold.h"
#include "TreeForms/TreeChoiceChip.h"
#include "Trees/FamilySettingsPort.h"
#include "Trees/TreeText.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/ImagePicker.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// Screen readers meet this label as a heading without children, named by its own text.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setAccessibleLeaf(label, QAccessible::Heading);
    label->setAccessibleName(text);
    const ViewTheme& theme = ViewTheme::current();
    followTextStyle(label, KitTextStyle::headline);
    setTextColor(label, theme.colors().text);
    return label;
}

// Word wrap lets the column get narrower than the sentence; the label grows in height instead.
QLabel* hint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    const ViewTheme& theme = ViewTheme::current();
    followTextStyle(label, KitTextStyle::footnote);
    setTextColor(label, theme.colors().textSecondary);
    return label;
}

// The pick button: "photo" and the title in onPrimary on a primary capsule.
class CapsuleButton final : public QAbstractButton {
public:
    CapsuleButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The theme decides the font and the text scale, and sizeHint is computed from both.
        // updateGeometry makes the layout ask for the size again; update alone would repaint the
        // new font in the old space.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
            updateGeometry();
            update();
        });
    }
    // The symbol is set in the title's font: as large as its letters, at the text scale.
    static double symbolBox()
    {
        return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(titleFont(), this);
        // The width is 14 before the symbol, 6 between symbol and title, 14 after the title, and 2
        // spare so that rounding does not cut the title. A title 100.4 wide with a box of 17 gives
        // 118 + 36 = 154, which leaves 154 - 17 - 34 = 103 for the text.
        return {int(std::ceil(metrics.horizontalAdvance(text()) + symbolBox())) + 6 + 28 + 2,
                std::max(32, int(std::ceil(metrics.height())) + 12)};
    }
    // As the painter draws it: the theme's font over the widget's own.
    QFont titleFont() const
    {
        return ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold).resolve(QWidget::font());
    }
    // A narrow pane squeezes the row rather than scroll sideways; the title is cut.
    QSize minimumSizeHint() const override { return {int(symbolBox()) + 28, 32}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ViewTheme& theme = ViewTheme::current();
        // A plain button: held down it looks as at rest; only a disabled one is faded.
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        QPainterPath capsule;
        // A radius of half the height turns both ends into semicircles at any text scale.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, theme.colors().primary);
        if (hasFocus()) {
            painter.setPen(QPen(theme.colors().text, 1.5));
            painter.drawPath(capsule);
        }
        const double box = symbolBox();
        KitIcons::paint(painter, QStringLiteral("photo"), QRectF(14, (height() - box) / 2, box, box),
                        theme.colors().onPrimary);
        painter.setFont(titleFont());
        painter.setPen(theme.colors().onPrimary);
        // The 34 is the two insets of 14 plus the gap of 6. At the minimum width, about the box
        // plus 28, the remainder is negative, so it is held at 0 and only the symbol has room.
        const QRectF label(14 + box + 6, 0, std::max(0.0, width() - box - 34), height());
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(painter.font()).elidedText(text(), Qt::ElideRight, int(label.width())));
    }
};

// The default-picture button: an underlined title, its rectangle the click area.
class UnderlinedButton final : public QAbstractButton {
public:
    UnderlinedButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font(), this);
        // The title gets 18 of room beyond its own width, while paintEvent starts cutting at the
        // width less 8, so at its preferred size the title is drawn whole.
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 16 + 2,
                std::max(32, int(std::ceil(metrics.height())) + 8)};
    }
    QSize minimumSizeHint() const override { return {32, 32}; }
    // As the painter draws it: the theme's font over the widget's own.
    QFont font() const
    {
        // This method hides QWidget::font(), so the base call has to be qualified; a plain font()
        // here would call itself without end.
        QFont f = ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold).resolve(QWidget::font());
        f.setUnderline(true);
        return f;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        painter.setFont(font());
        painter.setPen(ViewTheme::current().colors().text);
        painter.drawText(rect(), Qt::AlignCenter,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, std::max(0, width() - 8)));
        if (hasFocus()) {
            painter.setPen(QPen(ViewTheme::current().colors().primary, 1));
            // Moving the frame in by half a pixel puts the 1-wide line on pixel centres and keeps
            // it inside the widget.
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

} // namespace

// Gives the nearest multiple of kStep. With a step of 0.05, for example, 0.12 is 2.4 steps, rounds
// to 2 and comes back as 0.10.
double FamilySettingsView::snapped(double value)
{
    return std::round(value / kStep) * kStep; // std::round takes halves away from zero
}

// The maker is called once and must return a port, since refresh dereferences it before the
// constructor ends. The picker may be null. Past the initialiser list only m_picker is usable, as
// the parameter has been moved from.
FamilySettingsView::FamilySettingsView(PortMaker makePort, const QString& familyName, PaneNavigator* navigator,
                                       std::unique_ptr<ImagePicker> picker, QWidget* parent)
    : QWidget(parent), m_port(makePort()), m_picker(std::move(picker))
{
    // Created without a parent: the layout of the centring widget adopts it further down, and the
    // scroll area then takes over the centring widget.
    auto* column = new QWidget;
    m_column = column;
    column->setMaximumWidth(600);
    column->installEventFilter(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(0);
    v->addWidget(heading(TreeText::visibilitySection, column));
    v->addSpacing(4);
    v->addWidget(hint(TreeText::visibilityHint, column));
    v->addSpacing(10);
    auto* chips = new QWidget(column);
    auto* grid = new FlowGridLayout(120, 8, 8, chips);
    for (const qint64 depth : FamilyPrefs::visibilityChoices) {
        // The chip keeps this callback, so it goes through a guarded pointer and does nothing once
        // the page is gone. It only informs the port; the selected look is set in refresh.
        QPointer<FamilySettingsView> self(this);
        auto* chip = new TreeChoiceChip(TreeText::kolenLabel(depth), false, true, [self, depth] {
            if (self)
                self->m_port->setVisibility(depth);
        }, chips);
        grid->addWidget(chip);
        // The order must stay that of visibilityChoices, because refresh matches chip i with
        // choice i.
        m_chips.push_back(chip);
    }
    v->addWidget(chips);
    v->addSpacing(28);
    v->addWidget(heading(TreeText::backgroundSection, column));
    v->addSpacing(8);
    m_preview = new TreeBackgroundPreview(column);
    v->addWidget(m_preview);
    v->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    m_buttons = buttons;
    buttons->setSpacing(8);
    m_pick = new CapsuleButton(TreeText::pickBackground, column);
    m_default = new UnderlinedButton(TreeText::defaultFoliage, column);
    // Preferred lets the layout squeeze a button below its size hint, down to its minimum, while
    // the height stays fixed.
    m_pick->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_default->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buttons->addWidget(m_pick);
    buttons->addWidget(m_default);
    // Takes up the spare width so the buttons stay at the left. It must remain the last item,
    // because arrangeButtons removes the last one when it stacks the buttons.
    buttons->addStretch(1);
    v->addLayout(buttons);
    v->addSpacing(28);
    v->addWidget(heading(TreeText::lightenSection, column));
    v->addSpacing(4);
    v->addWidget(hint(TreeText::lightenHint, column));
    v->addSpacing(6);
    auto* lighten = new QHBoxLayout;
    lighten->setSpacing(12);
    m_slider = new QSlider(Qt::Horizontal, column);
    m_slider->setMinimumWidth(60);
    // QSlider handles whole numbers only, so a position counts steps and the real value is the
    // position times kStep.
    m_slider->setRange(0, FamilyPrefs::lightenDivisions);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(TreeText::lightenSection);
    // Its value is spoken as the percentage the label beside it shows.
    setAccessibleSliderValue(m_slider, [port = std::weak_ptr<FamilySettingsPort>(m_port)](int) {
        // The page's members are destroyed before its child widgets, so the slider can outlive
        // m_port for a moment. The weak pointer then yields an empty text, and it also keeps the
        // slider from prolonging the port's life.
        const std::shared_ptr<FamilySettingsPort> held = port.lock();
        return held ? held->prefs().lightenLabel() : QString();
    });
    m_percent = new QLabel(column);
    // The slider says the value; the label beside it would say it twice.
    setAccessibleElement(m_percent, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    // A fixed minimum keeps the slider from changing length as the number of digits changes.
    m_percent->setMinimumWidth(48);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    followTextStyle(m_percent, KitTextStyle::body, QFont::DemiBold);
    lighten->addWidget(m_slider, 1);
    lighten->addWidget(m_percent);
    v->addLayout(lighten);
    v->addStretch(1);

    auto* centring = new QWidget;
    auto* h = new QHBoxLayout(centring);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    // The column takes nearly all the width until it reaches its maximum of 600; beyond that the
    // side stretches share the rest. In a pane 1000 wide each side gets about 200.
    h->addWidget(column, 100);
    h->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Nothing can be reached by scrolling sideways, so the content has to fit: the hints wrap, and
    // the buttons shrink or stack.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(centring);
    // The spinner stands over the scroll view's middle, not the page's (the header is above it).
    m_scroll->installEventFilter(this);

    auto* frame = new PaneScaffold(navigator, TreeText::settingsTitle(familyName), std::nullopt, nullptr, m_scroll, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // A child of the page and not of the scrolled content, so it neither scrolls away nor gets
    // disabled along with the form.
    m_spinner = new KitSpinner(24, this);
    m_spinner->hide();
    m_toast = new Toast(this);
    // The toast is the context object of the connection, so the captured pointer cannot be used
    // after the toast is deleted.
    connect(m_port.get(), &FamilySettingsPort::notice, m_toast, [toast = m_toast](const QString& text) { toast->setMessage(text); });

    connect(m_pick, &QAbstractButton::clicked, this, &FamilySettingsView::pickPicture);
    if (m_picker) {
        // The preview is left alone here; it changes in refresh, from what the port then holds.
        connect(m_picker.get(), &ImagePicker::picked, this, [this](const QString& path) { m_port->setBackground(path); });
        connect(m_picker.get(), &ImagePicker::failed, m_toast,
                [toast = m_toast](const QString& reason) { toast->setMessage(TreeText::uploadFailed(reason)); });
    }
    connect(m_default, &QAbstractButton::clicked, this,
            [this] { m_port->clearBackground(); });
    // The flag is set before refreshBusy so that a busy port does not disable the slider in the
    // user's hand. Stopping the timer and clearing m_dragged keep an earlier keyboard move from
    // being saved in the middle of the drag.
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        m_sliding = true;
        m_dragged.reset();
        m_keyCommit.stop();
        refreshBusy();
    });
    connect(m_slider, &QSlider::valueChanged, this, &FamilySettingsView::sliderMoved);
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_sliding = false;
        // A press without a move leaves m_dragged empty, and the port's current value is committed
        // instead. The flag is already down by now, so refreshBusy can block the form again if the
        // port is busy.
        const double value = m_dragged.value_or(m_port->prefs().bgLighten);
        m_dragged.reset();
        refreshBusy();
        commitLighten(value);
    });
    // Each start of a single-shot timer begins the wait anew, so a run of key presses ends in one
    // save after the last of them.
    m_keyCommit.setSingleShot(true);
    m_keyCommit.setInterval(kKeyCommitMs);
    // The value is taken out of m_dragged before it is committed, so the same move cannot be saved
    // a second time.
    connect(&m_keyCommit, &QTimer::timeout, this, [this] {
        if (m_dragged)
            commitLighten(*std::exchange(m_dragged, std::nullopt));
    });
    connect(m_port.get(), &FamilySettingsPort::prefsChanged, this, &FamilySettingsView::refresh);
    connect(m_port.get(), &FamilySettingsPort::isBusyChanged, this, &FamilySettingsView::refreshBusy);
    // The signals report later changes only, so the first state has to be fetched by hand.
    refresh();
    refreshBusy();
}

// Defined here because destroying the unique_ptr needs the complete ImagePicker type, which this
// file includes.
FamilySettingsView::~FamilySettingsView() = default;

// This is the centring widget inside the scroll area. Disabling it leaves the scaffold around it,
// with its header, enabled.
QWidget* FamilySettingsView::content() const
{
    return m_scroll->widget();
}

void FamilySettingsView::refresh()
{
    const FamilyPrefs& prefs = m_port->prefs();
    for (size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(FamilyPrefs::visibilityChoices[i] == prefs.visibilityKolen);
    m_preview->setPicture(prefs.bgUrl);
    m_preview->setVeil(prefs.overlayAlpha());
    // Must come before arrangeButtons, which counts the default button's width only when it is not
    // hidden.
    m_default->setVisible(prefs.bgUrl.has_value());
    arrangeButtons();
    // During a drag the handle belongs to the user, so only the texts and the preview follow the
    // port.
    if (!m_slider->isSliderDown()) {
        // Without the blocker setValue would emit valueChanged, and sliderMoved would treat the
        // port's own value as a user move and start the timer that saves it.
        const QSignalBlocker quiet(m_slider);
        // Rounded and not truncated, because the division can fall just short: with a step of
        // 0.05, 0.15 / 0.05 comes out slightly under 3 and would be cut to 2.
        m_slider->setValue(int(std::lround(prefs.lightenForSlider() / kStep)));
    }
    m_percent->setText(prefs.lightenLabel());
    m_slider->setAccessibleDescription(prefs.lightenLabel());
}

void FamilySettingsView::refreshBusy()
{
    // Disabling the slider under the mouse would break off the drag, so blocking waits until the
    // release handler calls this again.
    const bool blocked = m_port->isBusy() && !m_sliding;
    m_spinner->setVisible(blocked);
    if (blocked)
        m_spinner->raise();
    content()->setEnabled(!blocked);
}

// Only watches: the result comes from the base class, so the column and the scroll area still get
// their events.
bool FamilySettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_column && event->type() == QEvent::Resize)
        arrangeButtons();
    // Move matters as well as resize, since the scroll area can shift inside the page while the
    // page keeps its size.
    if (watched == m_scroll && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeSpinner();
    return QWidget::eventFilter(watched, event);
}

// Puts the two buttons side by side if their preferred widths fit, otherwise one above the other.
// With hints of 150 and 120 and a spacing of 8 they want 278: a column of 600 offers 552 and keeps
// the row, one of 300 offers 252 and stacks them.
void FamilySettingsView::arrangeButtons()
{
    if (!m_pick || !m_default || !m_column->layout())
        return;
    const QMargins margins = m_column->layout()->contentsMargins();
    const int room = m_column->width() - margins.left() - margins.right();
    int wanted = m_pick->sizeHint().width();
    // isHidden is true only for an explicit hide. isVisible would also be false while the page has
    // not been shown yet, and the button would be left out of the sum.
    if (!m_default->isHidden())
        wanted += m_buttons->spacing() + m_default->sizeHint().width();
    const bool stacked = room < wanted;
    // The stretch is removed once when stacking and added once when going back, so repeating the
    // same arrangement would delete a button's layout item or pile up stretches.
    if (stacked == m_buttonsStacked)
        return;
    m_buttonsStacked = stacked;
    if (stacked) {
        // takeAt hands the item over to the caller, hence the delete.
        delete m_buttons->takeAt(m_buttons->count() - 1); // the row's stretch
        m_buttons->setDirection(QBoxLayout::TopToBottom);
        // Left alignment keeps each stacked button at its own width; without it both would be
        // drawn out to the width of the column.
        m_buttons->setAlignment(m_pick, Qt::AlignLeft);
        m_buttons->setAlignment(m_default, Qt::AlignLeft);
    } else {
        m_buttons->setDirection(QBoxLayout::LeftToRight);
        m_buttons->setAlignment(m_pick, {});
        m_buttons->setAlignment(m_default, {});
        m_buttons->addStretch(1);
    }
}

void FamilySettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

void FamilySettingsView::placeSpinner()
{
    if (!m_spinner || !m_scroll)
        return;
    const QSize side = m_spinner->sizeHint().isValid() ? m_spinner->sizeHint() : QSize(24, 24);
    // The spinner is placed in page coordinates, so the scroll area's corner is mapped to the page
    // first. An area of 400 by 300 at (0, 50) has its centre at (199, 199), which puts a spinner
    // of 24 at (187, 187).
    const QRect area(m_scroll->mapTo(this, QPoint(0, 0)), m_scroll->size());
    m_spinner->setGeometry(QRect(area.center() - QPoint(side.width() / 2, side.height() / 2), side));
}

// Runs for drags, keys and the wheel alike. m_dragged carries the latest value to whichever
// commits it, the release handler or the key timer.
void FamilySettingsView::sliderMoved(int position)
{
    const double value = snapped(position * kStep);
    m_dragged = value;
    m_port->previewLighten(value);
    // A keyboard or wheel move has no release: it is saved after a pause.
    if (!m_slider->isSliderDown())
        m_keyCommit.start();
}

void FamilySettingsView::commitLighten(double value) { m_port->commitLighten(value); }

// The chosen path comes back through the picked signal connected in the constructor. Without a
// picker a click does nothing.
void FamilySettingsView::pickPicture()
{
    if (m_picker)
        m_picker->pick(window(), FamilySettingsPort::backgroundMaxSide);
}

} // namespace qelt
