/*
 * Shows the theme and text size controls and decides whether the settings window holds them or the
 * full hub. AppearanceSection writes the user's choices to its two stores and redraws from their
 * change signals, so a change made elsewhere appears too. SettingsWindow asks its Links which view
 * is due, at construction and after each reported change, and builds views when first needed. The
 * appearance view is kept once built, while the hub is discarded whenever the window leaves it.
 */
#include "SettingsViews/SettingsViews.h"

#include "Account/SettingsTexts.h"
#include "Appearance/TextScale.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemePort.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SettingsGroup.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

// MARK: AppearanceSection

QString AppearanceSection::modeItem(int index)
{
    // The index must lie within allCases, as the lookup is unchecked. Menu positions and array
    // positions are the same, which the handler and refresh() rely on.
    switch (allCases<ThemeMode>[std::size_t(index)]) {
    case ThemeMode::system: return QStringLiteral("Как в системе");
    case ThemeMode::light: return QStringLiteral("Всегда светлая");
    case ThemeMode::dark: return QStringLiteral("Всегда тёмная");
    case ThemeMode::schedule: return QStringLiteral("По расписанию");
    }
    return {};
}

AppearanceSection::AppearanceSection(ThemePort& theme, TextScaleSetting& textScale, QWidget* parent)
    : QWidget(parent), m_theme(theme), m_textScale(textScale)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = new SettingsGroup(SettingsTexts::appearance, this);
    column->addWidget(group);
    column->addStretch(1);

    // The labelled menu as one control, at most 320 wide, label included.
    auto* picker = new QWidget(group->card());
    picker->setObjectName(QStringLiteral("themePicker"));
    picker->setMaximumWidth(320);
    auto* modeRow = new QHBoxLayout(picker);
    modeRow->setContentsMargins(0, 0, 0, 0);
    auto* modeLabel = new QLabel(themeLabel, picker);
    m_modes = new QComboBox(picker);
    for (int i = 0; i < int(allCases<ThemeMode>.size()); ++i)
        m_modes->addItem(modeItem(i));
    modeRow->addWidget(modeLabel);
    modeRow->addWidget(m_modes, 1);
    group->addRow(picker);
    // activated is sent for user choices alone, so setCurrentIndex() in refresh() does not write
    // the mode back and the menu needs no signal blocker.
    connect(m_modes, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(allCases<ThemeMode>.size()))
            m_theme.setAppearanceKind(allCases<ThemeMode>[std::size_t(index)]);
    });

    auto* sizeRow = new QHBoxLayout;
    auto* sizeTitle = new QLabel(SettingsTexts::textSize, group->card());
    m_slider = new QSlider(Qt::Horizontal, group->card());
    m_slider->setObjectName(QStringLiteral("textSizeSlider"));
    // Makes a screen reader say the size's label instead of the bare step number.
    setAccessibleSliderValue(m_slider, [](int index) { return TextScale::fromIndex(index).label(); });
    // The slider holds an index into the list of sizes, not a scale: five sizes would give
    // positions 0 to 4.
    m_slider->setRange(0, int(TextScale::values().size()) - 1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(180);
    m_sizeLabel = new QLabel(group->card());
    // A fixed width keeps the row still while labels of different lengths take turns.
    m_sizeLabel->setFixedWidth(110);
    m_sizeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sizeRow->addWidget(sizeTitle);
    sizeRow->addWidget(m_slider);
    sizeRow->addWidget(m_sizeLabel);
    sizeRow->addStretch(1);
    group->addRow(sizeRow);
    // Stores the scale and leaves the label alone; scaleChanged then runs refresh(), which sets
    // it.
    connect(m_slider, &QSlider::valueChanged, this, [this](int index) {
        m_textScale.set(TextScale::fromIndex(index).value);
    });

    connect(&m_theme, &ThemePort::appearanceChanged, this, &AppearanceSection::refresh);
    connect(&m_textScale, &TextScaleSetting::scaleChanged, this, &AppearanceSection::refresh);
    refresh();
}

void AppearanceSection::refresh()
{
    const auto mode = std::find(allCases<ThemeMode>.begin(), allCases<ThemeMode>.end(), m_theme.appearance().mode);
    m_modes->setCurrentIndex(int(mode - allCases<ThemeMode>.begin()));
    // Keeps a scale that came from the store from being written to it again.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(m_textScale.scale().index());
    m_sizeLabel->setText(m_textScale.scale().label());
}

// MARK: SettingsWindow

SettingsWindow::SettingsWindow(Links links, QWidget* parent) : QStackedWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("settingsWindowContent"));
    setMinimumSize(kMinWidth, kMinHeight);
    // This reports later changes; the direct call after it sets up the first view.
    m_links.follow(this, [this] { follow(); });
    follow();
}

// Can run any number of times. While the hub is due, repeated calls keep the existing one with its
// state; a new one is made only after it was dropped below.
void SettingsWindow::follow()
{
    if (m_links.showsHub()) {
        if (!m_hub) {
            m_hub = m_links.makeHub(this);
            addWidget(m_hub);
        }
        setCurrentWidget(m_hub);
        return;
    }
    if (!m_appearance) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("settingsAppearanceScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* padded = new QWidget;
        auto* column = new QVBoxLayout(padded);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(m_links.makeAppearance(padded));
        scroll->setWidget(padded);
        m_appearance = scroll;
        addWidget(m_appearance);
    }
    // Switched before the hub is removed, so the stack does not pick a next page by itself.
    setCurrentWidget(m_appearance);
    // The next sign-in starts a fresh hub on its appearance page.
    if (QWidget* hub = std::exchange(m_hub, nullptr)) {
        // Removal leaves the hub a child of this window, hence the explicit hide. Deletion waits
        // for the event loop, because the change that led here may have started in a handler
        // inside the hub; m_hub is already null, so hub() no longer returns it.
        removeWidget(hub);
        hub->hide();
        hub->deleteLater();
    }
}

} // namespace qelt
