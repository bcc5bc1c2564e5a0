/*
 * Checks how the text scale setting reads, stores and announces its step through a UserDefaults
 * store. Most cases use an in-memory store, and the last one uses two stores on one file to stand
 * for two processes. A value takes one of two paths: set() snaps it, writes it back and signals a
 * change, while start-up and reload() read the stored text and leave it untouched.
 */
#include "Settings/UserDefaults.h"
#include "Shell/TextScaleSetting.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;

TEST(TextScaleSetting, StartsFromTheStoredStepOrTheDefault)
{
    // Stored text has to name an exact step. "1.2" is a valid number but starts at 1.0, although
    // set(1.2) would snap it to 1.15.
    const std::pair<std::optional<QString>, double> cases[] = {
        {std::nullopt, 1.0},
        {QStringLiteral("1.15"), 1.15},
        {QStringLiteral("1.2"), 1.0},
        {QStringLiteral("0x1"), 1.0},
        {QStringLiteral("huge"), 1.0},
    };
    for (const auto& [stored, expected] : cases) {
        UserDefaults defaults(UserDefaults::inMemory);
        if (stored)
            defaults.set(TextScale::storageKey, *stored);
        TextScaleSetting setting(defaults);
        EXPECT_EQ(setting.scale().value, expected);
        // An invalid value stays until the next set.
        EXPECT_EQ(defaults.string(TextScale::storageKey), stored);
    }
}

TEST(TextScaleSetting, SetSnapsStoresAndPublishesOnlyAChange)
{
    UserDefaults defaults(UserDefaults::inMemory);
    TextScaleSetting setting(defaults);
    QSignalSpy spy(&setting, &TextScaleSetting::scaleChanged);
    setting.set(1.2);
    EXPECT_EQ(setting.scale().value, 1.15);
    EXPECT_EQ(defaults.string(TextScale::storageKey), QStringLiteral("1.15"));
    // 1.1 also snaps to 1.15, the step already in force, so the count stays at 1. The later 0.9
    // and 1.5 bring it to 3.
    setting.set(1.1);
    EXPECT_EQ(spy.count(), 1);
    setting.set(0.5);
    EXPECT_EQ(defaults.string(TextScale::storageKey), QStringLiteral("0.9"));
    setting.set(2.0);
    EXPECT_EQ(setting.scale().value, 1.5);
    EXPECT_EQ(spy.count(), 3);
}

TEST(TextScaleSetting, ReloadFollowsAnotherWriterWithoutWritingBack)
{
    UserDefaults defaults(UserDefaults::inMemory);
    TextScaleSetting setting(defaults);
    QSignalSpy spy(&setting, &TextScaleSetting::scaleChanged);
    defaults.set(TextScale::storageKey, QStringLiteral("1.3"));
    setting.reload();
    EXPECT_EQ(setting.scale().value, 1.3);
    // Unreadable text at reload keeps the current 1.3, whereas at start the same kind of text
    // gives 1.0.
    defaults.set(TextScale::storageKey, QStringLiteral("nonsense"));
    setting.reload();
    setting.reload();
    EXPECT_EQ(setting.scale().value, 1.3);
    EXPECT_EQ(defaults.string(TextScale::storageKey), QStringLiteral("nonsense"));
    EXPECT_EQ(spy.count(), 1);
}

TEST(TextScaleSetting, FollowsAWriteOfAnotherProcessThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs/defaults.json"));
    UserDefaults ours(path);
    TextScaleSetting setting(ours);
    QSignalSpy spy(&setting, &TextScaleSetting::scaleChanged);
    {
        // The second store writes its change out with flush() and is gone before the wait, so the
        // signal can come only through the file.
        UserDefaults theirs(path);
        theirs.set(TextScale::storageKey, QStringLiteral("1.5"));
        theirs.flush();
    }
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(setting.scale().value, 1.5);
}
