/*
 * Works out the colours in force from a light and dark theme pair, an appearance setting, the
 * system's darkness and the time of day. Changes end in refreshPalette(), which announces a
 * palette only when it differs; a changed appearance also rearms the timer for the next scheduled
 * switch. A pair comes either from the user's choice, applied before the server is asked, or from
 * a reload of the server's list. Reloads suspend, so two counters tell them on resuming whether
 * their answer still counts.
 */
#include "Themes/ThemeController.h"

#include "Settings/UserDefaults.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QThread>

namespace qelt {

Q_LOGGING_CATEGORY(lcTheme, "ru.soluvan.qelt.theme")

ThemeController::Clock ThemeController::Clock::system()
{
    return Clock{[] { return QDateTime::currentDateTimeUtc(); }, [] { return QTimeZone::systemTimeZone(); }};
}

ThemeController::ThemeController(const Palette& initial, ThemeAPI* api, ThemeLocalStore* store,
                                 std::function<bool()> systemDarkProvider, QObject* parent)
    : ThemeController(initial, api, store, std::move(systemDarkProvider), Clock::system(), parent)
{
}

ThemeController::ThemeController(const Palette& initial, ThemeAPI* api, ThemeLocalStore* store,
                                 std::function<bool()> systemDarkProvider, Clock clock, QObject* parent)
    : ThemePort(parent)
    , m_api(api)
    , m_store(store)
    , m_systemDarkProvider(std::move(systemDarkProvider))
    , m_clock(std::move(clock))
    , m_palette(initial)
{
    m_systemDark = m_systemDarkProvider ? m_systemDarkProvider() : false;
    const auto storedPair = m_store ? m_store->pair() : std::nullopt;
    m_pair = storedPair.value_or(ThemePair::single(initial));
    if (const auto stored = m_store ? m_store->appearance() : std::nullopt) {
        m_appearance = *stored;
        m_appearanceChosen = true;
    } else {
        // With nothing stored, a dark starting palette keeps dark mode and any other follows the
        // system. m_appearanceChosen stays false, so the first theme restored from the server may
        // still settle the mode.
        m_appearance = Appearance{initial.isDark() ? ThemeMode::dark : ThemeMode::system, Appearance::defaultFrom(),
                                  Appearance::defaultTo()};
    }
    m_scheduleTimer.setSingleShot(true);
    connect(&m_scheduleTimer, &QTimer::timeout, this, &ThemeController::onScheduledSwitch);
    // Needs the pair and the appearance set above: together they may call for another palette than
    // the initial one.
    refreshPalette();
    rescheduleDarkSwitch();
}

ThemeController::~ThemeController() = default;

void ThemeController::refreshSystemDark()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_systemDarkProvider)
        m_systemDark = m_systemDarkProvider();
    refreshPalette();
    rescheduleDarkSwitch();
}

void ThemeController::refreshPalette()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool dark = m_appearance.isDark(m_systemDark, DayTime::fromDate(m_clock.now(), m_clock.zone()));
    const Palette& next = dark ? m_pair.dark : m_pair.light;
    if (next == m_palette)
        return;
    m_palette = next;
    Q_EMIT paletteChanged(m_palette);
}

void ThemeController::rescheduleDarkSwitch()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Stopped before the mode is looked at, so that leaving schedule mode leaves no switch armed.
    m_scheduleTimer.stop();
    m_scheduledDelayMs.reset();
    if (m_appearance.mode != ThemeMode::schedule)
        return;
    armSchedule();
}

// Arms a single switch; onScheduledSwitch() arms the one after it. A change 60,000 ms ahead gives
// a delay of 61,000, and one already past gives 1,000. Without a valid next change the timer stays
// idle until the next reschedule.
void ThemeController::armSchedule()
{
    const QDateTime now = m_clock.now();
    const QDateTime next = DarkSchedule::nextChange(now, m_appearance.from, m_appearance.to, m_clock.zone());
    if (!next.isValid())
        return;
    // A second past the switch, so the day time read then is already the new one.
    const qint64 delay = std::max<qint64>(0, now.msecsTo(next)) + 1000;
    m_scheduledDelayMs = delay;
    m_scheduleTimer.start(std::chrono::milliseconds(delay));
}

void ThemeController::onScheduledSwitch()
{
    m_scheduledDelayMs.reset();
    if (m_appearance.mode != ThemeMode::schedule)
        return;
    refreshPalette();
    armSchedule();
}

std::optional<qint64> ThemeController::scheduledDelayMsForTesting() const
{
    return m_scheduledDelayMs;
}

// The last step of every appearance change after construction. It does not write the store, so
// callers save first where saving is due. Listeners to appearanceChanged still find the old
// palette, as the refresh comes after the signal.
void ThemeController::applyAppearance(const Appearance& appearance)
{
    m_appearance = appearance;
    Q_EMIT appearanceChanged(m_appearance);
    refreshPalette();
    rescheduleDarkSwitch();
}

// The revision moves for every event, even one that leaves the pair alone. True means that a
// restore was started, not that it succeeded: reloadThemes() may still be waiting for the list.
bool ThemeController::handleThemeEvent(const ThemeEvent& event, const std::optional<QString>& userThemeId)
{
    Q_ASSERT(QThread::currentThread() == thread());
    ++m_themeListRevision;
    Q_EMIT themeListRevisionChanged(m_themeListRevision);
    const bool restore = ThemeRules::pairNeedsRestore(event, m_pair, userThemeId);
    if (restore)
        m_pendingReselect.emplace(reloadThemes(userThemeId));
    return restore;
}

void ThemeController::signedIn(const std::optional<User>& user)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_sync)
        return;
    if (const auto adopted = m_sync->signedIn(user, m_appearance)) {
        m_appearanceChosen = true;
        applyAppearance(*adopted);
    }
}

void ThemeController::signedOut()
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_sync = nullptr;
    // A restore still on its way for the account lands nowhere.
    ++m_changeCount;
    ++m_reloadTicket;
    // An edit the account has not sent yet goes too: sent later it would come from the
    // device's colours, not the account's.
    if (m_store) {
        m_store->setPair(std::nullopt);
        m_store->setAppearance(std::nullopt);
        m_store->setAppearancePending(std::nullopt);
    }
    m_appearanceChosen = false;
    // Set directly, because publishPair() would write the built-in pair into the store just
    // cleared. applyAppearance() below then refreshes the palette once for both changes.
    m_pair = ThemePair::defaultPair();
    Q_EMIT pairChanged(m_pair);
    applyAppearance(Appearance{ThemeMode::system, Appearance::defaultFrom(), Appearance::defaultTo()});
}

QCoro::Task<void> ThemeController::reloadThemes(std::optional<QString> userThemeId)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_api)
        co_return;
    // The controller may be destroyed during the wait, so no member is touched afterwards until
    // this pointer is checked.
    QPointer<ThemeController> self(this);
    const quint64 changeCount = m_changeCount;
    const quint64 ticket = ++m_reloadTicket;
    QList<ServerTheme> themes;
    try {
        themes = co_await m_api->fetchThemes();
    } catch (...) {
        // A failed list leaves the pair as it is; nothing is reported.
        qCDebug(lcTheme) << "theme list not loaded";
        co_return;
    }
    if (!self)
        co_return;
    // A pair chosen or a sign-out during the wait moved the change count; a later reload moved the
    // ticket. With reloads 1 and 2 running, the first finds the ticket at 2 and drops its answer,
    // whichever finishes first.
    if (m_changeCount != changeCount || m_reloadTicket != ticket)
        co_return;
    const auto restored = ThemePairs::restored(themes, userThemeId);
    if (!restored)
        co_return;
    publishPair(restored->pair);
    adoptServerAppearance(restored->chosenIsDark);
}

// Moving the change count makes reloads already waiting drop their answers, so they cannot undo
// this pair.
void ThemeController::publishPair(const ThemePair& pair)
{
    ++m_changeCount;
    if (m_store)
        m_store->setPair(pair);
    m_pair = pair;
    Q_EMIT pairChanged(m_pair);
    refreshPalette();
}

// Acts only while no appearance is chosen, and then counts as the choice, so later reloads leave
// the mode alone. A light theme gives the system mode, not a fixed light one.
void ThemeController::adoptServerAppearance(bool dark)
{
    if (m_appearanceChosen)
        return;
    m_appearanceChosen = true;
    const Appearance appearance{dark ? ThemeMode::dark : ThemeMode::system, Appearance::defaultFrom(),
                                Appearance::defaultTo()};
    if (m_store)
        m_store->setAppearance(appearance);
    applyAppearance(appearance);
}

QCoro::Task<ThemeController::Selection> ThemeController::selectGroup(ThemeGroup group, QList<ServerTheme> themes)
{
    Q_ASSERT(QThread::currentThread() == thread());
    publishPair(ThemePairs::pair(group, themes));
    // Must follow publishPair(): the id depends on whether the palette is dark, and the new pair
    // has just refreshed it.
    const std::optional<QString> id = ThemePairs::themeIdToRemember(group, m_palette.isDark());
    if (!m_api)
        co_return Selection{false, id};
    try {
        co_await m_api->applyTheme(id.value_or(ServerTheme::applyDefaultId));
    } catch (...) {
        qCDebug(lcTheme) << "theme choice not sent";
        co_return Selection{false, id};
    }
    co_return Selection{true, id};
}

void ThemeController::setAppearanceKind(ThemeMode mode)
{
    Appearance next = m_appearance;
    next.mode = mode;
    chooseAppearance(next);
}

// Also switches to schedule mode. An absent end keeps its present value: with 22:00 to 07:00 in
// force, passing only a "to" of 06:00 gives 22:00 to 06:00.
void ThemeController::setSchedule(std::optional<DayTime> from, std::optional<DayTime> to)
{
    chooseAppearance(Appearance{ThemeMode::schedule, from.value_or(m_appearance.from), to.value_or(m_appearance.to)});
}

void ThemeController::chooseAppearance(const Appearance& next)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_appearanceChosen = true;
    // While a sync is set it alone is told of the change; the store is written directly only
    // without one.
    if (m_sync)
        m_sync->changed(next);
    else if (m_store)
        m_store->setAppearance(next);
    applyAppearance(next);
}

// A missing text and one that cannot be decoded both give none, so the caller needs a palette to
// fall back on.
std::optional<Palette> ThemeController::loadLastPalette(const UserDefaults& defaults)
{
    const auto text = defaults.string(lastPaletteKey);
    if (!text)
        return std::nullopt;
    try {
        return Palette::decoded(JSONValue::fromData(text->toUtf8()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ThemeController::saveLastPalette(const Palette& palette, UserDefaults& defaults)
{
    defaults.set(lastPaletteKey, QString::fromUtf8(PaletteJSON::storing(palette).toJSON().encoded()));
}

} // namespace qelt
