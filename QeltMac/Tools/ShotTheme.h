#pragma once
// The theme of the screenshot programs, set up as the application sets up its own: the
// application's style, a theme controller over the built-in palettes, its bridge applied to the application
// (palette and body font, so that plain Qt widgets such as text fields and scroll bars
// turn dark too) and the view kit's theme following the bridge. Make it after the
// application object.

#include "Appearance/Palette.h"
#include "Appearance/ServerTheme.h"
#include "Appearance/ThemeAppearance.h"
#include "Appearance/ThemePairs.h"
#include "Settings/UserDefaults.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemeBridge.h"
#include "Themes/ThemeController.h"
#include "ViewKit/LazyStyleIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

namespace qelt {

class ShotTheme {
public:
    ShotTheme()
    {
        QApplication::setStyle(new LazyStyleIcons);
        m_bridge.applyToApplication();
        ViewTheme::current().follow(m_bridge);
    }
    ShotTheme(const ShotTheme&) = delete;
    ShotTheme& operator=(const ShotTheme&) = delete;

    // The built-in light or dark palette, as the appearance setting would choose it.
    void setDark(bool dark)
    {
        m_controller.setAppearanceKind(dark ? ThemeMode::dark : ThemeMode::light);
        QCoreApplication::processEvents();
    }

    // The pair of the theme's group, as choosing it on the appearance page would apply
    // it; false when the list has no such theme.
    bool setTheme(const QString& themeId, const QList<ServerTheme>& themes)
    {
        const auto group = ThemePairs::group(themeId, themes);
        if (!group)
            return false;
        // No theme service here: the choice applies at once and goes nowhere.
        auto choosing = m_controller.selectGroup(*group, themes);
        QCoreApplication::processEvents();
        return true;
    }

private:
    UserDefaults m_defaults{UserDefaults::inMemory};
    TextScaleSetting m_textScale{m_defaults};
    ThemeController m_controller{Palette::lightDefault(), nullptr, nullptr, [] { return false; }};
    ThemeBridge m_bridge{m_controller, m_textScale};
};

} // namespace qelt
