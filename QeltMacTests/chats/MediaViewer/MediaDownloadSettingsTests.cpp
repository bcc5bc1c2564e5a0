/*
 * Checks the page of auto-download rules against the settings that it edits, over in-memory
 * defaults. The controls are found by position: each network profile has three switch rows and one
 * size picker. Changes are followed both ways: clicks and keys on the page must reach the policy,
 * and a rule set on the settings must show on the page. The tests of layout and tab order need a
 * real window and wait for it first.
 */
#include "MediaViewer/MediaDownloadSettings.h"
#include "ViewKit/ViewTheme.h"

#include "Settings/MediaAutoDownloadSettings090.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/HubKit.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Kind = MediaAutoDownloadKind090;
using Profile = MediaAutoDownloadProfile090;

// The order of the members matters: the settings are built on the defaults and the page on the
// settings, so each is there before its user and outlives it.
struct Page {
    UserDefaults defaults{UserDefaults::inMemory};
    MediaAutoDownloadSettings090 settings{defaults};
    MediaDownloadSettings page{settings};

    // The rows in page order: per profile "Автозагрузка", "Фото", "Голосовые сообщения".
    QList<HubToggleRow*> toggles() const { return page.findChildren<HubToggleRow*>(); }
    // The rows form one flat list with three per profile, so the photo row of roaming, the third
    // profile, is 2 * 3 + 1 = 7. This holds only while the profiles' values follow the page order.
    HubToggleRow* toggle(Profile profile, int row) const { return toggles().at(int(profile) * 3 + row); }
    // With one picker per profile, the profile alone is the index.
    QComboBox* limit(Profile profile) const { return page.findChildren<QComboBox*>().at(int(profile)); }
    static bool isOn(HubToggleRow* row) { return row->toggle()->isChecked(); }
};

TEST(MediaDownloadSettings, ShowsEachProfilesRuleWithTheFixedTexts)
{
    Page p;
    // Three profiles with three rows each. It is asserted because toggle() would otherwise reach
    // past the end of the list.
    ASSERT_EQ(p.toggles().size(), 9);
    QStringList titles;
    for (HubToggleRow* row : p.toggles())
        titles << row->titleLabel()->text();
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"Автозагрузка", "Фото", "Голосовые сообщения"}));
    QStringList headers;
    for (HubSection* section : p.page.findChildren<HubSection*>())
        headers << section->header()->text();
    EXPECT_EQ(headers, (QStringList{"Wi-Fi", "Сотовая или платная сеть", "Роуминг"}));
    QStringList options;
    for (int i = 0; i < p.limit(Profile::wifi)->count(); ++i)
        options << p.limit(Profile::wifi)->itemText(i);
    EXPECT_EQ(options, (QStringList{"1 МиБ", "5 МиБ", "10 МиБ", "25 МиБ"}));
    // The defaults: Wi-Fi and mobile on, roaming off; 10, 5 and 5 MiB.
    EXPECT_TRUE(Page::isOn(p.toggle(Profile::wifi, 0)));
    EXPECT_FALSE(Page::isOn(p.toggle(Profile::roaming, 0)));
    EXPECT_EQ(p.limit(Profile::wifi)->currentText(), QStringLiteral("10 МиБ"));
    EXPECT_EQ(p.limit(Profile::mobile)->currentText(), QStringLiteral("5 МиБ"));
    // The note under the sections: caption in the secondary colour.
    const QLabel* note = p.page.findChild<QLabel*>("mediaDownloadNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), MediaDownloadSettings::kNote);
    const ViewTheme& theme = ViewTheme::current();
    // QFontInfo gives the size really used, so two fonts that were asked for in different ways can
    // still be compared.
    EXPECT_EQ(QFontInfo(note->font()).pixelSize(), QFontInfo(theme.styleFont(KitTextStyle::caption)).pixelSize());
    EXPECT_EQ(note->palette().color(QPalette::WindowText), theme.colors().textSecondary);
}

// The size row lines up with the switch rows of its section: its title starts where
// theirs do and its picker ends where their switches end.
TEST(MediaDownloadSettings, TheLimitRowLinesUpWithTheSwitchRows)
{
    Page p;
    p.page.resize(720, 900);
    p.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
    HubToggleRow* voice = p.toggle(Profile::wifi, 2);
    QComboBox* picker = p.limit(Profile::wifi);
    const QLabel* label = qobject_cast<const QLabel*>(picker->parentWidget()->findChild<QLabel*>());
    ASSERT_TRUE(label);
    // The compared widgets have different parents, so their own x() values have different origins.
    // Mapping them to the page gives them a common one.
    const auto left = [&](const QWidget* w) { return w->mapTo(&p.page, QPoint(0, 0)).x(); };
    EXPECT_EQ(left(label), left(voice->titleLabel()));
    // Right edges are compared as left edge plus width, since the picker and the switch differ in
    // width.
    EXPECT_EQ(left(picker) + picker->width(), left(voice->toggle()) + voice->toggle()->width());
}

TEST(MediaDownloadSettings, EachControlWritesOnlyItsFieldOfItsProfilesRule)
{
    Page p;
    // A copy of the whole policy, so that a control which touches another field or another profile
    // shows up in the comparisons.
    const MediaAutoDownloadPolicy090 before = p.settings.policy();
    // Off and on again: the kinds and the limit stay.
    p.toggle(Profile::wifi, 0)->toggle()->click();
    EXPECT_FALSE(p.settings.policy().wifi.isEnabled);
    EXPECT_EQ(p.settings.policy().wifi.kinds, before.wifi.kinds);
    EXPECT_EQ(p.settings.policy().wifi.limitMiB, before.wifi.limitMiB);
    p.toggle(Profile::wifi, 0)->toggle()->click();
    EXPECT_EQ(p.settings.policy(), before);

    // Row 1 is the photo row. Photo and voice are both set at first, so voice alone remains, and
    // this works although roaming itself is switched off.
    p.toggle(Profile::roaming, 1)->toggle()->click();
    EXPECT_EQ(p.settings.policy().roaming.kinds, (std::set<Kind>{Kind::voice}));
    EXPECT_EQ(p.settings.policy().wifi, before.wifi);
    EXPECT_EQ(p.settings.policy().mobile, before.mobile);
    p.toggle(Profile::roaming, 1)->toggle()->click();
    EXPECT_EQ(p.settings.policy(), before);

    QComboBox* picker = p.limit(Profile::mobile);
    // Setting the index from code does not emit activated(), which stands for a user's choice, so
    // the signal is sent by hand. Index 3 is the last option, 25 MiB.
    picker->setCurrentIndex(3);
    Q_EMIT picker->activated(3);
    EXPECT_EQ(p.settings.policy().mobile.limitMiB, 25);
    EXPECT_EQ(p.settings.policy().mobile.kinds, before.mobile.kinds);
    EXPECT_EQ(p.settings.policy().roaming, before.roaming);
}

TEST(MediaDownloadSettings, AChangeMadeElsewhereShowsAtOnce)
{
    Page p;
    // The rule reads: enabled, photos only, 1 MiB. The checks follow without a pass of the event
    // loop, so the page has to update during the call itself.
    p.settings.set(MediaAutoDownloadRule090{true, {Kind::photo}, 1}, Profile::roaming);
    EXPECT_TRUE(Page::isOn(p.toggle(Profile::roaming, 0)));
    EXPECT_TRUE(Page::isOn(p.toggle(Profile::roaming, 1)));
    EXPECT_FALSE(Page::isOn(p.toggle(Profile::roaming, 2)));
    EXPECT_EQ(p.limit(Profile::roaming)->currentText(), QStringLiteral("1 МиБ"));
}

TEST(MediaDownloadSettings, TabWalksEveryControlInPageOrderAndTheKeysChangeTheRule)
{
    Page p;
    p.page.resize(420, 900);
    p.page.show();
    p.page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.page));
    std::vector<QWidget*> expected;
    // For each profile its three switches and then its picker, which makes 3 * 4 = 12 stops in
    // all.
    for (Profile profile : allCases<Profile>) {
        for (int row = 0; row < 3; ++row)
            expected.push_back(p.toggle(profile, row)->toggle());
        expected.push_back(p.limit(profile));
    }
    expected.front()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The focus is noted before Tab is pressed, so the list begins with the first control;
        // where the last Tab leads is not recorded.
        visited.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);

    const MediaAutoDownloadPolicy090 before = p.settings.policy();
    // Space switches photos off and leaves voice, just as a click does.
    QTest::keyClick(p.toggle(Profile::wifi, 1)->toggle(), Qt::Key_Space);
    EXPECT_EQ(p.settings.policy().wifi.kinds, (std::set<Kind>{Kind::voice}));
    // Down moves the picker from 5 MiB to the next option, 10 MiB, and the key alone has to be
    // enough to store it.
    QTest::keyClick(p.limit(Profile::mobile), Qt::Key_Down);
    EXPECT_EQ(p.settings.policy().mobile.limitMiB, 10);
    EXPECT_EQ(p.settings.policy().roaming, before.roaming);
}

} // namespace
