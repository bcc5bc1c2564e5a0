#pragma once
// The application's single source of the colours in force: the theme pair the user
// chose, the appearance setting and the palette that follows from the two now.
// Main thread only.

#include "Account/User.h"
#include "Appearance/Palette.h"
#include "Appearance/ThemeAppearance.h"
#include "Appearance/ServerTheme.h"
#include "Appearance/ThemePairs.h"
#include "Appearance/ThemeRules.h"
#include "Shell/ThemePort.h"
#include "Themes/AppearanceSync.h"
#include "Themes/ThemeAPI.h"
#include "Themes/ThemeLocalStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class UserDefaults;

class ThemeController : public ThemePort {
    Q_OBJECT
public:
    static inline const QString lastPaletteKey = QStringLiteral("qelt.last_palette");

    struct Selection {
        bool accepted = false;
        // Absent when the default theme was sent.
        std::optional<QString> themeId;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    // The clock and zone of the schedule; the system's by default. The zone is asked
    // each time: the device may have moved to another one since the start.
    struct Clock {
        std::function<QDateTime()> now;
        std::function<QTimeZone()> zone;
        static Clock system();
    };

    ThemeController(const Palette& initial, ThemeAPI* api, ThemeLocalStore* store,
                    std::function<bool()> systemDarkProvider, QObject* parent = nullptr);
    ThemeController(const Palette& initial, ThemeAPI* api, ThemeLocalStore* store,
                    std::function<bool()> systemDarkProvider, Clock clock, QObject* parent = nullptr);
    ~ThemeController() override;

    const Palette& palette() const override { return m_palette; }
    const ThemePair& pair() const override { return m_pair; }
    const Appearance& appearance() const override { return m_appearance; }
    int themeListRevision() const override { return m_themeListRevision; }
    bool appearanceChosen() const { return m_appearanceChosen; }

    // The signed-in account's sync; none while nobody is signed in.
    void setSync(AppearanceSync* sync) { m_sync = sync; }
    bool systemDark() const { return m_systemDark; }
    // On activation: asks the system again, then refreshes and reschedules.
    void refreshSystemDark();

    bool handleThemeEvent(const ThemeEvent& event, const std::optional<QString>& userThemeId);
    void signedIn(const std::optional<User>& user);
    // The account's choice goes with it: the device's own colours (the built-in pair,
    // following the system) until the next account's choice is restored.
    void signedOut();
    QCoro::Task<void> reloadThemes(std::optional<QString> userThemeId);
    QCoro::Task<Selection> selectGroup(ThemeGroup group, QList<ServerTheme> themes);
    void setAppearanceKind(ThemeMode mode) override;
    void setSchedule(std::optional<DayTime> from, std::optional<DayTime> to) override;

    void refreshPalette();
    void rescheduleDarkSwitch();

    static std::optional<Palette> loadLastPalette(const UserDefaults& defaults);
    static void saveLastPalette(const Palette& palette, UserDefaults& defaults);

    // Tests: the delay the schedule timer was armed with, and its firing.
    std::optional<qint64> scheduledDelayMsForTesting() const;
    void fireScheduledSwitchForTesting() { onScheduledSwitch(); }

private:
    void applyAppearance(const Appearance& appearance);
    void chooseAppearance(const Appearance& appearance);
    void adoptServerAppearance(bool dark);
    void publishPair(const ThemePair& pair);
    void onScheduledSwitch();
    void armSchedule();

    ThemeAPI* m_api;
    ThemeLocalStore* m_store;
    AppearanceSync* m_sync = nullptr;
    std::function<bool()> m_systemDarkProvider;
    Clock m_clock;
    bool m_systemDark = false;
    Palette m_palette;
    ThemePair m_pair;
    Appearance m_appearance;
    int m_themeListRevision = 0;
    bool m_appearanceChosen = false;
    quint64 m_changeCount = 0;
    // Counts started reloads: only the latest one may apply its answer, so an older
    // fetch that happens to finish first cannot win over a newer one.
    quint64 m_reloadTicket = 0;
    std::optional<QCoro::Task<void>> m_pendingReselect;
    QTimer m_scheduleTimer;
    std::optional<qint64> m_scheduledDelayMs;
};

} // namespace qelt
