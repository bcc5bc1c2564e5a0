/*
 * Builds the controls for the wallpaper settings and keeps them in step with the store in both
 * directions. A user's change is written straight to the store; the store's change signals lead to
 * refresh, which puts the stored values back into the controls with their signals blocked, so that
 * showing a value never writes it. The preview is a real wallpaper on the same store and follows
 * changes by itself. The sliders are finer than the whole percentages they store, and much of the
 * care here is about not disturbing a drag because of that.
 */
#include "ChatVisuals/WallpaperSettings.h"

#include "Account/LocalSettingsPort.h"
#include "ChatVisuals/MacWallpaper.h"
#include "Settings/ChatWallpaperChoice.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

namespace {

// The slider counts in fractions of a percent so that dragging looks smooth, while the keyboard
// step is one percent and the page step ten.
QSlider* percentSlider(const QString& accessibleName, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 100 * WallpaperSettings::sliderSteps);
    slider->setSingleStep(WallpaperSettings::sliderSteps);
    slider->setPageStep(10 * WallpaperSettings::sliderSteps);
    slider->setTracking(true);
    slider->setAccessibleName(accessibleName);
    return slider;
}

// The slider's value as the whole number it stores, truncated towards zero.
int storedValue(const QSlider* slider)
{
    // Integer division drops the fraction: with ten steps to a percent, position 457 would be
    // stored as 45.
    return std::clamp(slider->value() / WallpaperSettings::sliderSteps, 0, 100);
}

// Shows the stored value, leaving a slider that already stands on it where the user put it.
void showValue(QSlider* slider, int value)
{
    // A drag stores its value, the store signals, and refresh calls this while the mouse is still
    // down. Without the check a slider at 457, again with ten steps to a percent, would be pulled
    // back to 450 under the user's hand.
    if (storedValue(slider) == value)
        return;
    // For the autumn sliders an unblocked signal would run storeAutumn halfway through refresh,
    // and save one new value together with the other sliders' old ones.
    const QSignalBlocker quiet(slider);
    slider->setValue(value * WallpaperSettings::sliderSteps);
}

} // namespace

WallpaperSettings::WallpaperSettings(LocalSettingsPort& settings, ServerSettingsPort* server, QWidget* parent)
    : WallpaperSettings(settings, server, nullptr, parent)
{
}

// The settings are kept by reference and used from the connected lambdas, so they have to outlive
// this widget. `server` and `motion` are only handed on to the preview; a null `motion` lets it
// use the shared clock.
WallpaperSettings::WallpaperSettings(LocalSettingsPort& settings, ServerSettingsPort* server, SparkleClock* motion,
                                     QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("wallpaperSettings"));
    const KitColors& colors = ViewTheme::current().colors();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 8, 0, 8);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // A titled picker: its title beside the pop-up, in the body text.
    auto* title = kitLabel(kTitle, KitTextStyle::body, std::nullopt, colors.text, this);
    m_picker = new QComboBox(this);
    setAccessibleElement(m_picker, makeNamedComboAccessible);
    m_picker->setAccessibleName(kTitle);
    // Each item carries its enum value as data. Reading and selecting go by that value, so neither
    // depends on the order or the wording of the entries.
    for (ChatWallpaperChoice choice : allCases<ChatWallpaperChoice>)
        m_picker->addItem(qelt::title(choice), int(choice));
    title->setBuddy(m_picker);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->addWidget(title);
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    stack->addLayout(pickerRow);

    m_preview = motion ? new MacWallpaper(settings, server, *motion, this) : new MacWallpaper(settings, server, this);
    m_preview->setFixedHeight(previewHeight);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Installed before the layout first sizes the preview, so that its first Resize already sets
    // the rounded mask.
    m_preview->installEventFilter(this);
    stack->addWidget(m_preview);

    m_motion = new QCheckBox(kMotion, this);
    stack->addWidget(m_motion);
    m_strength = percentSlider(kStrength, this);
    stack->addWidget(m_strength);

    // The three autumn rows share one container, which lets refresh show or hide them in a single
    // call.
    m_autumn = new QWidget(this);
    auto* rows = new QVBoxLayout(m_autumn);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    // Builds a caption above a slider and returns the slider. The same text serves as the visible
    // label and as the slider's accessible name.
    const auto row = [&](const QString& text) {
        auto* block = new QWidget(m_autumn);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->setAlignment(Qt::AlignLeft);
        auto* label = kitLabel(text, KitTextStyle::caption, std::nullopt, colors.text, block);
        QSlider* slider = percentSlider(text, block);
        label->setBuddy(slider);
        column->addWidget(label);
        column->addWidget(slider);
        rows->addWidget(block);
        return slider;
    };
    m_density = row(kDensity);
    m_speed = row(kSpeed);
    m_lightening = row(kLightening);
    stack->addWidget(m_autumn);

    m_defaults = new QPushButton(kDefaults, this);
    stack->addWidget(m_defaults, 0, Qt::AlignLeft);
    m_note = kitLabel(kNote, KitTextStyle::caption, std::nullopt, colors.textSecondary, this);
    m_note->setWordWrap(true);
    stack->addWidget(m_note);

    // `activated` comes only from the user's choice, not from setCurrentIndex, so refresh can
    // select an entry without storing it.
    connect(m_picker, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QVariant raw = m_picker->itemData(index);
        if (raw.isValid())
            m_settings.setChatWallpaperChoice(ChatWallpaperChoice(raw.toInt()));
    });
    // `toggled` also fires for setChecked, which is why refresh blocks the box's signals while it
    // sets it.
    connect(m_motion, &QCheckBox::toggled, this, [this](bool on) { m_settings.setChatWallpaperMotion(on); });
    connect(m_strength, &QSlider::valueChanged, this,
            [this] { m_settings.setChatWallpaperParallaxStrength(storedValue(m_strength)); });
    for (QSlider* slider : {m_density, m_speed, m_lightening})
        connect(slider, &QSlider::valueChanged, this, &WallpaperSettings::storeAutumn);
    // Resets the strength alone. The slider is not touched here: it moves when the store's signal
    // brings refresh round.
    connect(m_defaults, &QPushButton::clicked, this,
            [this] { m_settings.setChatWallpaperParallaxStrength(WallpaperParallax::defaultStrength); });

    connect(&settings, &LocalSettingsPort::chatWallpaperChoiceChanged, this, [this] { refresh(); });
    connect(&settings, &LocalSettingsPort::chatWallpaperParallaxStrengthChanged, this, [this] { refresh(); });
    connect(&settings, &LocalSettingsPort::autumnAppearanceChanged, this, [this] { refresh(); });
    // The controls have no meaningful values until this first call. It runs after the connections
    // are made, so it too relies on the blocked signals.
    refresh();
}

// The sliders that were not moved still stand on their stored values, because refresh keeps them
// there, so writing all three changes only the one the user dragged.
void WallpaperSettings::storeAutumn()
{
    // Each slider replaces its own field; all three are stored together.
    m_settings.setAutumnAppearance(
        AutumnAppearance::make(storedValue(m_density), storedValue(m_speed), storedValue(m_lightening)));
}

void WallpaperSettings::refresh()
{
    const ChatWallpaperChoice choice = m_settings.chatWallpaperChoice();
    {
        const QSignalBlocker quiet(m_picker);
        // findData gives -1 for a value that has no entry, and the picker then shows no selection.
        m_picker->setCurrentIndex(m_picker->findData(int(choice)));
    }
    {
        const QSignalBlocker quiet(m_motion);
        m_motion->setChecked(m_settings.chatWallpaperMotion());
    }
    showValue(m_strength, m_settings.chatWallpaperParallaxStrength());
    const AutumnAppearance autumn = m_settings.autumnAppearance();
    showValue(m_density, autumn.density);
    showValue(m_speed, autumn.speed);
    showValue(m_lightening, autumn.lightening);
    // Hiding the rows leaves their sliders' values alone, so the autumn settings are there again
    // when the scene is chosen once more.
    m_autumn->setVisible(choice == ChatWallpaperChoice::autumnLandscape);
}

bool WallpaperSettings::eventFilter(QObject* watched, QEvent* event)
{
    // The preview already has its new geometry when Resize arrives, so its rect can be used for
    // the mask. The mask has a fixed shape and has to be made again for each size.
    if (watched == m_preview && event->type() == QEvent::Resize) {
        // The preview is cut to a rounded rectangle.
        QPainterPath path;
        path.addRoundedRect(QRectF(m_preview->rect()), previewRadius, previewRadius);
        // The mask also clips the preview's child widgets, so the administrators' picture and the
        // autumn scene get the same rounded corners.
        m_preview->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    return QWidget::eventFilter(watched, event);
}

// Returns the scroll area, which belongs to `parent` and in turn owns the page and its contents.
// The caller keeps both stores alive for as long as the page exists.
QWidget* wallpaperSettingsPage(LocalSettingsPort& settings, ServerSettingsPort* server, QWidget* parent)
{
    QScrollArea* scroll = plainScrollArea(parent);
    scroll->setObjectName(QStringLiteral("appearancePage"));
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);
    column->addWidget(kitLabel(WallpaperSettings::kTitle, KitTextStyle::headline, std::nullopt,
                               ViewTheme::current().colors().text, page));
    column->addWidget(new WallpaperSettings(settings, server, page));
    // The stretch takes up the spare height, so the controls stay together at the top of a tall
    // page.
    column->addStretch();
    // Comes after the layout has been set and filled, as QScrollArea expects of the widget it is
    // given.
    scroll->setWidget(page);
    return scroll;
}

} // namespace qelt
