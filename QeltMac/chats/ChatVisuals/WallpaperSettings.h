#pragma once
// The chat background's block of the appearance settings: the picker "Фон переписки",
// a live preview, the motion toggle and its strength, the autumn scene's three sliders
// (only while the autumn scene is chosen), the default button and a note. The toggle
// and the strength are linked through the store: off stores strength 0, on stores 60,
// a strength of 0 turns motion off. Main thread.

#include <QtWidgets/QWidget>

class QAbstractSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace qelt {

class LocalSettingsPort;
class MacWallpaper;
class ServerSettingsPort;
class SparkleClock;

class WallpaperSettings final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Фон переписки");
    static inline const QString kMotion = QStringLiteral("Движение фона");
    static inline const QString kStrength = QStringLiteral("Сила движения фона");
    static inline const QString kDensity = QStringLiteral("Густота листвы");
    static inline const QString kSpeed = QStringLiteral("Скорость падения");
    static inline const QString kLightening = QStringLiteral("Высветление фона");
    static inline const QString kDefaults = QStringLiteral("По умолчанию");
    static inline const QString kNote =
        QStringLiteral("На компьютере фон плавно следует указателю. При ограничении анимации он неподвижен.");
    static constexpr int previewHeight = 160;
    static constexpr double previewRadius = 14;
    // The sliders are continuous: their steps are tenths of the value they show.
    static constexpr int sliderSteps = 10;

    // The stores outlive it; no motion: the view kit's.
    WallpaperSettings(LocalSettingsPort& settings, ServerSettingsPort* server, QWidget* parent = nullptr);
    WallpaperSettings(LocalSettingsPort& settings, ServerSettingsPort* server, SparkleClock* motion,
                      QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    MacWallpaper* preview() const { return m_preview; }
    QCheckBox* motionToggle() const { return m_motion; }
    QSlider* strengthSlider() const { return m_strength; }
    QWidget* autumnRows() const { return m_autumn; }
    QSlider* densitySlider() const { return m_density; }
    QSlider* speedSlider() const { return m_speed; }
    QSlider* lighteningSlider() const { return m_lightening; }
    QPushButton* defaultsButton() const { return m_defaults; }
    QLabel* note() const { return m_note; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void storeAutumn();

    LocalSettingsPort& m_settings;
    QComboBox* m_picker = nullptr;
    MacWallpaper* m_preview = nullptr;
    QCheckBox* m_motion = nullptr;
    QSlider* m_strength = nullptr;
    QWidget* m_autumn = nullptr;
    QSlider* m_density = nullptr;
    QSlider* m_speed = nullptr;
    QSlider* m_lightening = nullptr;
    QPushButton* m_defaults = nullptr;
    QLabel* m_note = nullptr;
};

// The appearance page of the settings window as it stands: the block under its section
// heading, in a column that scrolls.
QWidget* wallpaperSettingsPage(LocalSettingsPort& settings, ServerSettingsPort* server, QWidget* parent);

} // namespace qelt
