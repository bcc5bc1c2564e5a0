/*
 * Drives the updater, its menu action and its settings page through a fake backend. A test changes
 * the backend's fields and then has it emit stateChanged, after which the action and page should
 * show the new state; clicks and triggers travel the other way and are recorded by the fake. An
 * updater made without a backend covers the packaged build, whose updates belong to the system.
 */
#include "Shell/AppUpdater.h"

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;

namespace {
// A feed-style updater whose state the test sets, as a framework would report it.
class FakeBackend : public UpdaterBackend {
public:
    bool checkable = false;
    std::optional<QDateTime> last;
    bool automatic = false;
    // Makes the backend refuse the setting: a request to switch on is recorded but not kept.
    bool keepsAutomaticOff = false;
    int checks = 0;
    int starts = 0;
    // The values asked for, in order, whether or not they were kept.
    QList<bool> written;

    void start() override { ++starts; }
    bool canCheck() const override { return checkable; }
    std::optional<QDateTime> lastCheck() const override { return last; }
    bool automaticChecks() const override { return automatic; }
    void setAutomaticChecks(bool on) override
    {
        written << on;
        automatic = keepsAutomaticOff ? false : on;
        // Sent even when the request was refused, so that a switch already flipped by the click
        // can return to the kept value.
        Q_EMIT stateChanged();
    }
    void checkForUpdates() override { ++checks; }
    bool managedBySystem() const override { return false; }
    // Setting a field tells nobody; this announces the change once the fields are as the test
    // wants them.
    void report() { Q_EMIT stateChanged(); }
};
} // namespace

TEST(AppUpdater, ChecksOnlyWhenTheBackendAllowsIt)
{
    auto owned = std::make_unique<FakeBackend>();
    // Taken before the move below, because the updater then owns the backend; the reference stays
    // valid while the updater lives.
    FakeBackend& backend = *owned;
    AppUpdater updater(std::move(owned));
    QAction* action = makeCheckForUpdatesAction(updater, &updater);
    EXPECT_FALSE(action->isEnabled());
    action->trigger();
    // A disabled QAction ignores trigger(), so the updater is also asked directly to prove that it
    // holds back by itself.
    updater.checkForUpdates();
    EXPECT_EQ(backend.checks, 0);
    backend.checkable = true;
    backend.report();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_EQ(backend.checks, 1);
    updater.start();
    // A repeated start must not reach the backend a second time.
    updater.start();
    EXPECT_EQ(backend.starts, 1);
}

TEST(AppUpdater, ThePageShowsTheLastCheckOnlyOnceThereIsOne)
{
    auto owned = std::make_unique<FakeBackend>();
    FakeBackend& backend = *owned;
    AppUpdater updater(std::move(owned));
    UpdateSettingsPage page(updater, QStringLiteral("1.4.0"), QStringLiteral("77"));
    // Child widgets report isVisible() as false until their window is shown, so the visibility
    // checks need this.
    page.show();
    EXPECT_EQ(page.versionLabel()->text(), QStringLiteral("VAMO 1.4.0 (77)"));
    EXPECT_FALSE(page.lastCheckRow()->isVisible());
    EXPECT_FALSE(page.checkButton()->isEnabled());
    EXPECT_FALSE(page.packagedNoteLabel()->isVisible());
    // The seconds, 33, match no other part of this date and time, so finding them in the row would
    // mean that seconds are displayed.
    backend.last = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 33), QTimeZone::utc());
    backend.checkable = true;
    backend.report();
    EXPECT_TRUE(page.lastCheckRow()->isVisible());
    EXPECT_TRUE(page.checkButton()->isEnabled());
    EXPECT_FALSE(page.lastCheckRow()->text().contains(QStringLiteral("33")));
}

TEST(AppUpdater, TheSwitchWritesEveryFlipAndShowsWhatTheBackendKeeps)
{
    auto owned = std::make_unique<FakeBackend>();
    FakeBackend& backend = *owned;
    backend.keepsAutomaticOff = true;
    AppUpdater updater(std::move(owned));
    UpdateSettingsPage page(updater, QStringLiteral("1.4.0"), QStringLiteral("77"));
    page.automaticSwitch()->click();
    EXPECT_FALSE(page.automaticSwitch()->isChecked());
    page.automaticSwitch()->click();
    // The first click asks for true, the backend keeps false and the switch falls back to off, so
    // the second click asks for true again. Had the switch stayed on, the second value would be
    // false.
    EXPECT_EQ(backend.written, (QList<bool>{true, true}));
    backend.keepsAutomaticOff = false;
    page.automaticSwitch()->click();
    EXPECT_TRUE(page.automaticSwitch()->isChecked());
    EXPECT_TRUE(updater.automaticChecksEnabled());
}

TEST(AppUpdater, APackagedBuildShowsItsVersionAndLeavesUpdatesToTheSystem)
{
    AppUpdater updater;
    // An empty version and build number are each shown as a question mark.
    UpdateSettingsPage page(updater, QString(), QString());
    page.show();
    EXPECT_TRUE(updater.managedBySystem());
    EXPECT_FALSE(updater.canCheck());
    EXPECT_EQ(page.versionLabel()->text(), QStringLiteral("VAMO ? (?)"));
    EXPECT_TRUE(page.packagedNoteLabel()->isVisible());
    EXPECT_FALSE(page.checkButton()->isEnabled());
    EXPECT_FALSE(page.automaticSwitch()->isEnabled());
}

TEST(AppUpdater, WordsTheLastCheckWithoutSeconds)
{
    const QDateTime at(QDate(2026, 3, 5), QTime(14, 7, 33), QTimeZone::utc());
    // One instant worded for three locales: the clock follows the locale, 14:07 or 2:07 PM, while
    // the day stays before the month even for the United States. The zone is passed in, so the
    // machine's own does not matter.
    EXPECT_EQ(AppUpdater::lastCheckText(at, QLocale(QLocale::Russian, QLocale::Russia), QTimeZone::utc()),
              QStringLiteral("5 мар. 2026, 14:07"));
    EXPECT_EQ(AppUpdater::lastCheckText(at, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
              QStringLiteral("5 Mar 2026, 2:07 PM"));
    EXPECT_EQ(AppUpdater::lastCheckText(at, QLocale::c(), QTimeZone::utc()), QStringLiteral("5 Mar 2026, 14:07"));
}
