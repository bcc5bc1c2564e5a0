/*
 * Checks small pieces of the shell that do not depend on each other, so the tests share no state
 * and may run in any order. Where a result would depend on the machine, the input is handed in
 * instead: a kernel string, a pair of clocks, a flag that turns logind off. Several tests are
 * tables of inputs with the results expected, and the odd rows are the rules to keep.
 */
#include "Runtime/ClientIdentity.h"
#include "Shell/LauncherBadge.h"
#include "ViewKit/MediaToast.h"
#include "Login/RootView.h"
#include "Shell/WakeWatcher.h"

#include "Harness/LogCapture.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

TEST(ClientIdentity, TheUserAgentNamesTheVersionBuildAndSystemWithItsPatchNumber)
{
    EXPECT_EQ(ClientIdentity::userAgent(BuildInfo::from("2.4.1", "310"), "6.1.0"),
              QStringLiteral("QELT-Linux/2.4.1 (310; Linux 6.1.0)"));
    // An empty version and a build of one space both count as missing and are written as "?".
    EXPECT_EQ(ClientIdentity::userAgent(BuildInfo::from("", " "), "6.1.0"),
              QStringLiteral("QELT-Linux/? (?; Linux 6.1.0)"));
    const QString system = ClientIdentity::systemVersion();
    // The running kernel's version differs between machines, so only its form is checked: two
    // dots, that is, three numbers.
    EXPECT_EQ(system.count(u'.'), 2) << system.toStdString();
}

TEST(ClientIdentity, TheSystemVersionIsTheKernelsLeadingThreeNumbers)
{
    // Reading stops at the first part that does not begin with an ASCII digit, and missing parts
    // become 0: "5.15" gives 5.15.0, "6..1" gives 6.0.0. A fourth number is dropped. The digits
    // are kept as text, so "06.01" keeps its zeros.
    const std::vector<std::pair<QString, QString>> cases{
        {"6.1.0-18-amd64", "6.1.0"}, {"7.3.0-fc-v793", "7.3.0"}, {"6.1.2.3", "6.1.2"}, {"5.15", "5.15.0"},
        {"6", "6.0.0"},           {"6.1.x", "6.1.0"},        {"6..1", "6.0.0"},      {"06.01", "06.01.0"},
        {"v6.1", "0.0.0"},        {"", "0.0.0"},             {"٦.١", "0.0.0"}};
    for (const auto& [kernel, version] : cases)
        EXPECT_EQ(ClientIdentity::systemVersion(kernel), version) << kernel.toStdString();
}

TEST(ClientIdentity, TheRuntimeBuildIsADecimalIntegerOrZero)
{
    // A sign is allowed, but the whole text must be the number: spaces and line ends are not
    // trimmed, and digits of other scripts do not count. Twenty nines exceed the range of qint64
    // and give 0 rather than a clipped value. So 0 also means "no number".
    const std::vector<std::pair<QString, qint64>> cases{
        {"310", 310}, {"+7", 7}, {"-3", -3}, {"31a", 0}, {"", 0}, {"?", 0}, {"99999999999999999999", 0},
        {"+", 0},     {"+-3", 0}, {" 31", 0}, {"31\n", 0}, {"31\n\n", 0}, {"٣١", 0}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ClientIdentity::runtimeBuild(text), value) << text.toStdString();
}

TEST(ClientIdentity, TheRuntimeFolderIsNeverAFixedNameInTheSharedTemporaryFolder)
{
    EXPECT_EQ(ClientIdentity::runtimeDirectory(QStringLiteral("/c")), QStringLiteral("/c/mac-runtime071"));
    const QString fallback = ClientIdentity::runtimeDirectory(std::nullopt);
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/mac-runtime071")));
    // All users share /tmp, so a fixed name directly in it could already be another user's. A
    // folder in between with a name of its own would pass this check.
    EXPECT_FALSE(fallback.startsWith(QStringLiteral("/tmp/mac-runtime071")));
}

// The lookup goes from the widget up through its parents to the nearest one with an action.
TEST(MediaToast, AViewGetsTheNearestChatsActionAndNothingOutsideEveryChat)
{
    QStringList shown;
    QWidget outside;
    QWidget chat;
    auto* bubble = new QWidget(&chat);
    auto* tile = new QWidget(bubble);
    // With no action set anywhere above, of() still gives something that can be called; it does
    // nothing.
    MediaToast::of(tile)(QStringLiteral("before"));
    MediaToast::of(&outside)(QStringLiteral("outside"));
    MediaToast::set(&chat, [&](const QString& text) { shown << QStringLiteral("chat: ") + text; });
    MediaToast::of(tile)(QStringLiteral("Не удалось сохранить файл"));
    // A nearer scope wins; replacing or removing it changes only what is inside it.
    MediaToast::set(bubble, [&](const QString& text) { shown << QStringLiteral("bubble: ") + text; });
    MediaToast::of(tile)(QStringLiteral("a"));
    MediaToast::set(bubble, [&](const QString& text) { shown << QStringLiteral("again: ") + text; });
    MediaToast::of(tile)(QStringLiteral("b"));
    MediaToast::of(&chat)(QStringLiteral("c"));
    // An empty action removes the bubble's scope, so the next call from the tile goes up to the
    // chat again and is not swallowed.
    MediaToast::set(bubble, {});
    MediaToast::of(tile)(QStringLiteral("d"));
    MediaToast::of(&outside)(QStringLiteral("outside"));
    // "before" and both "outside" texts are missing: they were called where no action was set.
    EXPECT_EQ(shown, (QStringList{"chat: Не удалось сохранить файл", "bubble: a", "again: b", "chat: c", "chat: d"}));
}

TEST(LauncherBadge, TextsAndSignalProperties)
{
    // The cap lies between 999, shown in full, and 1000, shown as "999+". Zero and negative counts
    // give no text.
    const std::vector<std::pair<qint64, QString>> texts{
        {-4, ""}, {0, ""}, {1, "1"}, {999, "999"}, {1000, "999+"}, {25000, "999+"}};
    for (const auto& [count, text] : texts)
        EXPECT_EQ(dockBadgeText(count), text) << count;
    EXPECT_EQ(LauncherBadge::properties(0)[QStringLiteral("count-visible")].toBool(), false);
    EXPECT_EQ(LauncherBadge::properties(3)[QStringLiteral("count-visible")].toBool(), true);
    EXPECT_EQ(LauncherBadge::properties(3)[QStringLiteral("count")].toLongLong(), 3);
    EXPECT_EQ(LauncherBadge("qelt.desktop").appURI(), QStringLiteral("application://qelt.desktop"));
}

TEST(WakeWatcher, WithoutLogindItSaysSoOnlyAtDebugLevel)
{
    test::LogCapture log("ru.soluvan.qelt.wake", true);
    // Both clocks stand still and logind is turned off, so the only thing to log is its absence.
    WakeWatcher watcher({[] { return qint64(0); }, [] { return qint64(0); }}, false);
    ASSERT_EQ(log.of(QtDebugMsg).size(), 1u);
    EXPECT_TRUE(log.of(QtDebugMsg)[0].contains(QStringLiteral("logind")));
    // One message in all categories of level together, so nothing was logged above debug.
    EXPECT_EQ(log.captured().size(), 1u);
}

TEST(WakeWatcher, AGapBetweenTheClocksIsAWakeAndSteadyClocksAreNot)
{
    // Both in nanoseconds. The first goes on during sleep, the second stops.
    qint64 boot = 1'000, mono = 1'000;
    WakeWatcher watcher({[&] { return boot; }, [&] { return mono; }}, false);
    QSignalSpy woke(&watcher, &WakeWatcher::woke);
    boot += 10'000'000'000, mono += 10'000'000'000; // ten seconds awake
    watcher.look();
    EXPECT_EQ(woke.count(), 0);
    boot += 3'600'000'000'000; // an hour asleep
    // The boot clock moved by 3600 seconds and this one by 1, which leaves a gap of 3599 seconds:
    // a wake.
    mono += 1'000'000'000;
    watcher.look();
    EXPECT_EQ(woke.count(), 1);
    // Neither clock has moved since, so the gap already reported is not reported again.
    watcher.look();
    EXPECT_EQ(woke.count(), 1);
}

TEST(RootPage, FollowsTheSessionAndItsEndNotice)
{
    using S = AuthSession::Status;
    struct Case {
        S status;
        std::optional<SessionEnd> notice;
        bool startProblem;
        RootPage page;
    };
    // Of the end notices only banned leads to a page of its own; expired and deleted go to the
    // sign-in page. A start problem wins over a signed-in session.
    for (const Case& c : std::vector<Case>{{S::unknown, std::nullopt, false, RootPage::waiting},
                                           {S::authenticated, std::nullopt, false, RootPage::main},
                                           {S::unauthenticated, std::nullopt, false, RootPage::signIn},
                                           {S::unauthenticated, SessionEnd::expired, false, RootPage::signIn},
                                           {S::unauthenticated, SessionEnd::deleted, false, RootPage::signIn},
                                           {S::unauthenticated, SessionEnd::banned, false, RootPage::blocked},
                                           {S::authenticated, std::nullopt, true, RootPage::startProblem}})
        EXPECT_EQ(rootPage(c.status, c.notice, c.startProblem), c.page);
}

} // namespace
