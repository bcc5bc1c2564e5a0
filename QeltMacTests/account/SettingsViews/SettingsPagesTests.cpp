/*
 * Drives the settings pages as live widgets and checks both what they show and what reaches the
 * stores behind them. The events page runs on in-memory defaults, while the status and legal pages
 * talk to a test server whose answers can be forced and whose requests are counted per path. Saves
 * and metadata arrive asynchronously, so the tests spin the Qt event loop with qWaitFor until a
 * toast or a store value appears, for up to ten seconds.
 */
#include "SettingsViews/SettingsPages.h"

#include "Account/LegalStore.h"
#include "Account/LegalTexts.h"
#include "Account/LocalSettingsStore.h"
#include "Account/ProfileFixture.h"
#include "Account/ServerSettingsStore.h"
#include "Account/SettingsTexts.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Shell/AppUpdater.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/Toast.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

TEST(EventsSettingsPage, TheDaysWriteThroughAndFollowTheStore)
{
    // Each object is built on the one before it, so the declaration order matters: locals are
    // destroyed in reverse, and the page goes first.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    EventsSettingsPage page(store, nullptr);
    EXPECT_EQ(page.valueLabel()->text(), QStringLiteral("14 дн."));
    EXPECT_EQ(page.slider()->value(), 14);
    // Ends on 7, not 60, so that the store write below has to move the slider to reach 60.
    for (const auto& [position, shown] : {std::pair{1, "1 дн."}, std::pair{60, "60 дн."}, std::pair{7, "7 дн."}}) {
        page.slider()->setValue(position);
        EXPECT_EQ(store.eventBadgeDays(), position);
        EXPECT_EQ(page.valueLabel()->text(), QString::fromUtf8(shown));
    }
    store.setEventBadgeDays(90); // clamped by the store
    EXPECT_EQ(page.slider()->value(), 60);
    EXPECT_EQ(page.valueLabel()->text(), QStringLiteral("60 дн."));
}

TEST(StatusSettingsPage, ThePhotoToastNamesTheSecondsInRussian)
{
    // The noun follows the last digit, except in the teens: 1 and 21 take the singular, 3 the form
    // for two to four, and 11 the plural although it ends in 1.
    const std::pair<int, const char*> cases[] = {{1, "Показ фото: 1 секунда"},
                                                 {3, "Показ фото: 3 секунды"},
                                                 {11, "Показ фото: 11 секунд"},
                                                 {21, "Показ фото: 21 секунда"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(StatusSettingsPage::photoToast(n), QString::fromUtf8(text));
}

class StatusPageTest : public ClientTest {
protected:
    void SetUp() override { signIn(QStringLiteral("u1")); }
    // Initialised while the fixture is constructed, before SetUp signs in, so the base class must
    // have its client ready by the end of its own constructor.
    ServerSettingsStore store{*client, RoutedEvents()};
};

TEST_F(StatusPageTest, ADraftIsSavedAtTheEndOfAnEditAndAFailureRollsBack)
{
    StatusSettingsPage page(store, nullptr);
    page.show();
    EXPECT_EQ(page.photoValue()->text(), QStringLiteral("5 с"));
    EXPECT_EQ(page.lifetime()->currentText(), QStringLiteral("Сутки"));

    page.slider()->setValue(9);
    EXPECT_EQ(page.draft(), 9);
    EXPECT_EQ(page.photoValue()->text(), QStringLiteral("9 с"));
    EXPECT_EQ(requestCount(QStringLiteral("/api/settings/status-photo-seconds")), 0); // nothing while dragging
    // Sends the draft of 9. The toast appears only with the answer, and by then the draft is empty
    // again and the store holds the value.
    page.finishEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.toast()->message().has_value(); }, 10000));
    EXPECT_EQ(page.toast()->message(), QStringLiteral("Показ фото: 9 секунд"));
    EXPECT_EQ(page.draft(), std::nullopt);
    EXPECT_EQ(store.statusPhotoSeconds(), 9);

    // Holds for the save of 20 only: the keyboard step at the end expects its own save to succeed
    // without this being lifted.
    server->force(QStringLiteral("/api/settings/status-photo-seconds"),
                  TestServer::Answer(400, R"({"message":"Нет прав"})"));
    // The wait below accepts any message, so the toast of the previous save has to be cleared or
    // it would end the wait before the new answer came.
    page.toast()->setMessage(std::nullopt);
    page.slider()->setValue(20);
    page.finishEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.toast()->message().has_value(); }, 10000));
    EXPECT_EQ(page.toast()->message(), QStringLiteral("Не сохранилось: Нет прав"));
    EXPECT_EQ(page.slider()->value(), 9); // back to the server's value
    EXPECT_EQ(page.photoValue()->text(), QStringLiteral("9 с"));

    // A keyboard change ends its edit once the keys rest.
    page.toast()->setMessage(std::nullopt);
    page.slider()->setFocus();
    // One step up from the 9 that the rollback restored gives 10. finishEdit is not called here;
    // the page has to end the edit itself.
    page.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(page.draft(), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.toast()->message().has_value(); }, 10000));
    EXPECT_EQ(store.statusPhotoSeconds(), 10);
}

TEST_F(StatusPageTest, AnAnswerIsToldOnlyByThePageThatAskedAndReachesTheStoreAfterItCloses)
{
    StatusSettingsPage asking(store, nullptr);
    StatusSettingsPage other(store, nullptr);
    asking.show();
    other.show();
    asking.slider()->setValue(9);
    asking.finishEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking.toast()->message().has_value(); }, 10000));
    EXPECT_EQ(asking.toast()->message(), QStringLiteral("Показ фото: 9 секунд"));
    EXPECT_EQ(other.toast()->message(), std::nullopt);
    // The page that did not ask stays silent but still shows the new value, because both pages
    // follow the same store.
    EXPECT_EQ(other.photoValue()->text(), QStringLiteral("9 с"));

    {
        // The inner scope destroys the page right after the save starts, before the test spins the
        // event loop for the answer.
        StatusSettingsPage closing(store, nullptr);
        closing.show();
        closing.slider()->setValue(12);
        closing.finishEdit();
    }
    // The page's toast is gone with it, so the store is watched instead. 12 differs from the 9
    // saved earlier, so the old value cannot satisfy the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.statusPhotoSeconds() == 12; }, 10000));
    EXPECT_EQ(other.toast()->message(), std::nullopt);
}

TEST_F(StatusPageTest, ALifetimeOutsideTheChoicesHasItsOwnEntryAndAPickIsCommitted)
{
    store.apply(JSONValue::object({{QStringLiteral("statusTtlHours"), JSONValue(qint64(36))}}));
    StatusSettingsPage page(store, nullptr);
    page.show();
    // Seven regular choices plus one extra entry for 36 hours.
    ASSERT_EQ(page.lifetime()->count(), 8);
    EXPECT_EQ(page.lifetime()->currentText(), QStringLiteral("36 ч"));
    const int never = page.lifetime()->findText(QStringLiteral("Не исчезают"));
    page.lifetime()->setCurrentIndex(never);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the pick is
    // completed by hand.
    Q_EMIT page.lifetime()->activated(never);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.toast()->message().has_value(); }, 10000));
    EXPECT_EQ(page.toast()->message(), QStringLiteral("Статусы исчезают: Не исчезают"));
    // Never disappearing is stored as 0 hours. That is a regular choice, so the extra entry goes
    // and the count falls from 8 to 7.
    EXPECT_EQ(store.statusTtlHours(), 0);
    EXPECT_EQ(page.lifetime()->count(), 7);
    EXPECT_EQ(page.lifetime()->currentText(), QStringLiteral("Не исчезают"));
}

// The links: built-in until the server's metadata came, the server's after; the about page
// asks for the metadata once.
class LegalPagesTest : public ProfileTest {
protected:
    LegalStore legal{*client, session};
    std::vector<QUrl> opened;
    // The callback captures the fixture and records the URL instead of opening it, so the pages
    // holding it must not outlive the test.
    OpenURL open() { return [this](const QUrl& url) { opened.push_back(url); }; }
};

TEST_F(LegalPagesTest, TheRulesAndAboutPagesOpenTheLinksOfTheMoment)
{
    RulesPage rules(legal, nullptr, open());
    ASSERT_EQ(rules.pointLabels().size(), 5u);
    EXPECT_EQ(rules.pointLabels()[0]->text(), LegalTexts::rulesPoints[0].text);
    // Each point's symbol is the 16-point medium one in the primary colour.
    std::vector<const SymbolMark*> marks;
    // dynamic_cast selects by C++ type, which asks no Q_OBJECT of SymbolMark. The count check
    // below keeps the loop over the marks from passing on an empty list.
    for (const QWidget* child : rules.findChildren<QWidget*>())
        if (const auto* mark = dynamic_cast<const SymbolMark*>(child))
            marks.push_back(mark);
    ASSERT_EQ(marks.size(), LegalTexts::rulesPoints.size());
    for (const SymbolMark* mark : marks) {
        SCOPED_TRACE(mark->systemImage().toStdString());
        EXPECT_EQ(mark->weight(), KitIcons::Weight::medium);
        EXPECT_EQ(mark->color(), ViewTheme::current().colors().primary);
    }
    rules.links()->termsRow()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/api/legal/terms")); // the built-in one

    AppUpdater updater;
    // A baseline, so that only requests made from here on are judged.
    const int before = requestCount(QStringLiteral("/api/legal/meta"));
    {
        AboutPage about(updater, legal, QString(), QString(), nullptr, open());
        // An empty version and an empty build are each shown as a question mark.
        EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("VAMO для Linux · Версия ? (?)"));
        EXPECT_FALSE(about.checkButton()->isEnabled()); // a packaged build has nothing to check
        about.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return legal.meta().has_value(); }, 10000));
    }
    EXPECT_EQ(requestCount(QStringLiteral("/api/legal/meta")), before + 1);
    // This page was built before the metadata came, so the link must be looked up at the click,
    // not at construction.
    rules.links()->supportRow()->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], QUrl(legal.meta()->links.support));
    // Shown again with the metadata there: nothing is asked.
    AboutPage again(updater, legal, QStringLiteral("2.3"), QStringLiteral("145"), nullptr, open());
    again.show();
    // A request that must not happen cannot be waited for, so the event loop gets 50 ms in which a
    // stray one would show up.
    QTest::qWait(50);
    EXPECT_EQ(requestCount(QStringLiteral("/api/legal/meta")), before + 1);
    EXPECT_EQ(again.versionLabel()->text(), QStringLiteral("VAMO для Linux · Версия 2.3 (145)"));
    EXPECT_EQ(again.developerLabel()->text(), LegalTexts::developer(legal.developerName()));
}

// The points' symbols are set in the 16-point size font: they grow with the text scale, in
// a column never narrower than 24.
TEST_F(LegalPagesTest, TheRulesSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    RulesPage rules(legal, nullptr, open());
    std::vector<const SymbolMark*> marks;
    for (const QWidget* child : rules.findChildren<QWidget*>())
        if (const auto* mark = dynamic_cast<const SymbolMark*>(child))
            marks.push_back(mark);
    ASSERT_EQ(marks.size(), LegalTexts::rulesPoints.size());
    // The glyph is 16 times the scale and the width is the larger of that and 24: at 2.0 both are
    // 32, at 0.85 the glyph is 13.6 and the column stays at 24.
    struct Case {
        double scale;
        double glyph;
        int width;
    };
    for (const Case& c : {Case{1.0, 16, 24}, Case{1.5, 24, 24}, Case{2.0, 32, 32}, Case{0.85, 13.6, 24}}) {
        // The marks were collected once, so the existing widgets have to resize in place,
        // including back down from 2.0 to 0.85.
        theme.setTextScale(c.scale);
        for (const SymbolMark* mark : marks) {
            EXPECT_DOUBLE_EQ(mark->glyphSide(), c.glyph) << c.scale;
            EXPECT_EQ(mark->width(), c.width) << c.scale;
        }
    }
    theme.setTextScale(before);
}

} // namespace
