#pragma once
// The frames of the settings: the settings window's content (the compact hub while signed
// in, else the appearance group), the main window's settings pane and the appearance group.
// Main thread only.

#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace qelt {

class TextScaleSetting;
class ThemePort;

// The theme mode and the text size, for the settings window while nobody is signed in.
class AppearanceSection final : public QWidget {
    Q_OBJECT
public:
    static inline const QString themeLabel = QStringLiteral("Тема");
    // The menu's item of each mode, in the modes' order.
    static QString modeItem(int index);

    AppearanceSection(ThemePort& theme, TextScaleSetting& textScale, QWidget* parent = nullptr);

    QComboBox* modeMenu() const { return m_modes; }
    QSlider* sizeSlider() const { return m_slider; }
    QLabel* sizeLabel() const { return m_sizeLabel; }

private:
    void refresh();

    ThemePort& m_theme;
    TextScaleSetting& m_textScale;
    QComboBox* m_modes = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_sizeLabel = nullptr;
};

// The settings window's content: the hub while `showsHub`, built anew each time it comes
// back (so it starts on the appearance page), else the appearance group in a scroll area.
class SettingsWindow final : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 760;
    static constexpr int kMinHeight = 560;
    static constexpr int kIdealWidth = 860;
    static constexpr int kIdealHeight = 640;

    struct Links {
        std::function<bool()> showsHub;
        std::function<QWidget*(QWidget* parent)> makeHub;
        std::function<QWidget*(QWidget* parent)> makeAppearance;
        // Calls `changed` after each change of what `showsHub` reads, while `context` lives.
        std::function<void(QObject* context, std::function<void()> changed)> follow;
    };

    explicit SettingsWindow(Links links, QWidget* parent = nullptr);

    // Null while the appearance group is shown.
    QWidget* hub() const { return m_hub; }
    QWidget* appearance() const { return m_appearance; }
    QSize sizeHint() const override { return {kIdealWidth, kIdealHeight}; }
    QSize minimumSizeHint() const override { return {kMinWidth, kMinHeight}; }

private:
    void follow();

    Links m_links;
    QWidget* m_hub = nullptr;
    QWidget* m_appearance = nullptr;
};

} // namespace qelt
