// The chat background's settings block: the picker, the preview, the linked toggle and
// strength slider, the autumn sliders and the default button.

#include "ChatVisuals/WallpaperSettings.h"

#include "WallpaperFixture.h"

#include "Harness/AccessibleTree.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// As a base, the fixture is built before the view and destroyed after it, so the store and the
// clock the view is given outlive it.
struct Block : WallpaperFixture {
    WallpaperSettings view{store, nullptr, &motion};

    Block()
    {
        view.resize(420, 600);
        view.show();
        QApplication::processEvents();
    }
    // Qt emits activated for a user's choice but not for setCurrentIndex, so a pick has to send it
    // by hand after moving the index.
    void pick(ChatWallpaperChoice choice)
    {
        const int index = view.picker()->findData(int(choice));
        view.picker()->setCurrentIndex(index);
        Q_EMIT view.picker()->activated(index);
    }
    // A drag of the slider to the value it shows.
    static void drag(QSlider* slider, double value) { slider->setValue(int(std::lround(value * 10))); }
};

} // namespace

TEST(WallpaperSettings, ThePickerListsTheFourBackgroundsInOrderAndStoresTheChoice)
{
    Block b;
    const QStringList titles{u"Фон темы"_qs, u"Фон из админки"_qs, u"Без рисунка"_qs, u"Осенние горы"_qs};
    ASSERT_EQ(b.view.picker()->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.view.picker()->itemText(i), titles[i]);
    EXPECT_EQ(b.view.picker()->currentText(), titles[0]);
    b.pick(ChatWallpaperChoice::plain);
    EXPECT_EQ(b.store.chatWallpaperChoice(), ChatWallpaperChoice::plain);
    // A change from elsewhere shows here, and in the preview.
    b.store.setChatWallpaperChoice(ChatWallpaperChoice::admin);
    // The store was changed directly here, with no pick, so the picker and the preview have to
    // follow the store itself.
    EXPECT_EQ(b.view.picker()->currentText(), titles[1]);
    EXPECT_EQ(b.view.preview()->choice(), ChatWallpaperChoice::admin);
    EXPECT_EQ(b.view.preview()->height(), 160);
    EXPECT_EQ(b.view.preview()->width(), b.view.width());
    EXPECT_EQ(b.view.strengthSlider()->accessibleName(), u"Сила движения фона"_qs);
}

TEST(WallpaperSettings, ThePickersTitleStandsBesideItInTheBodyText)
{
    Block b;
    const QLabel* title = nullptr;
    // The title is found by its text. Without a match the pointer stays null, and the assert below
    // stops the test before it is used.
    for (const QLabel* label : b.view.findChildren<QLabel*>())
        if (label->text() == u"Фон переписки"_qs)
            title = label;
    ASSERT_TRUE(title);
    const QComboBox* picker = b.view.picker();
    // The buddy link is what ties a label to its control in Qt, and assistive tools take the
    // control's name from it.
    EXPECT_EQ(title->buddy(), picker);
    EXPECT_LT(title->geometry().right(), picker->geometry().left());
    // Two heights of different parity cannot share a whole-pixel centre, hence the tolerance of 1.
    EXPECT_NEAR(title->geometry().center().y(), picker->geometry().center().y(), 1);
    EXPECT_EQ(title->font().weight(), ViewTheme::current().styleFont(KitTextStyle::body).weight());
    // The preview still spans the block under the row.
    EXPECT_GT(b.view.preview()->geometry().top(), picker->geometry().bottom());
}

// The picker is read by its label and its choice as its value, not by the choice alone.
TEST(WallpaperSettings, AScreenReaderReadsThePickerByItsLabelAndItsChoiceAsItsValue)
{
    Block b;
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(b.view.picker());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->role(), QAccessible::ComboBox);
    EXPECT_EQ(picker->text(QAccessible::Name), u"Фон переписки"_qs);
    EXPECT_EQ(picker->text(QAccessible::Value), u"Фон темы"_qs);
    b.pick(ChatWallpaperChoice::autumnLandscape);
    // The name must hold still while the value changes, even though both are read through the same
    // interface.
    EXPECT_EQ(picker->text(QAccessible::Name), u"Фон переписки"_qs);
    EXPECT_EQ(picker->text(QAccessible::Value), u"Осенние горы"_qs);
    ASSERT_TRUE(picker->actionInterface());
    EXPECT_TRUE(picker->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

TEST(WallpaperSettings, AScreenReaderFindsEveryControlNamedInEachScene)
{
    Block b;
    // The autumn scene brings its extra sliders into view and the theme scene hides them, so the
    // two together cover both sets of controls.
    for (const ChatWallpaperChoice choice : {ChatWallpaperChoice::theme, ChatWallpaperChoice::autumnLandscape}) {
        SCOPED_TRACE(int(choice));
        b.pick(choice);
        QApplication::processEvents();
        expectReadable(&b.view);
    }
}

TEST(WallpaperSettings, TheStrengthSliderStoresWholeValuesAndDrivesTheToggle)
{
    Block b;
    EXPECT_TRUE(b.view.motionToggle()->isChecked());
    // The slider counts in tenths: strength 60 stands at 600.
    EXPECT_EQ(b.view.strengthSlider()->value(), 600);
    // The drag puts the handle at 599. The stored whole value is cut down to 59, not rounded up to
    // 60.
    Block::drag(b.view.strengthSlider(), 59.9);
    EXPECT_EQ(b.store.chatWallpaperParallaxStrength(), 59);
    // The handle stays where it was dragged.
    EXPECT_EQ(b.view.strengthSlider()->value(), 599);
    Block::drag(b.view.strengthSlider(), 0);
    EXPECT_EQ(b.store.chatWallpaperParallaxStrength(), 0);
    EXPECT_FALSE(b.view.motionToggle()->isChecked());
    // The smallest whole strength is enough to switch the toggle on again, since it is off at 0
    // alone.
    Block::drag(b.view.strengthSlider(), 1);
    EXPECT_TRUE(b.view.motionToggle()->isChecked());
    b.view.defaultsButton()->click();
    EXPECT_EQ(b.store.chatWallpaperParallaxStrength(), 60);
    EXPECT_TRUE(b.view.motionToggle()->isChecked());
    EXPECT_EQ(b.view.strengthSlider()->value(), 600);
    // The button is tried again from strength 0, to show that the defaults also bring back motion
    // that was off.
    Block::drag(b.view.strengthSlider(), 0);
    b.view.defaultsButton()->click();
    EXPECT_TRUE(b.view.motionToggle()->isChecked());
}

TEST(WallpaperSettings, TurningMotionOffAndOnGivesStrengthSixtyWhateverItWas)
{
    // The list holds the default itself and values on both sides of it. If the old strength were
    // remembered, 25 would come back as 25 and not as 60.
    for (int before : {1, 25, 60, 100}) {
        Block b;
        b.store.setChatWallpaperParallaxStrength(before);
        b.view.motionToggle()->click();
        EXPECT_EQ(b.store.chatWallpaperParallaxStrength(), 0) << before;
        EXPECT_EQ(b.view.strengthSlider()->value(), 0) << before;
        b.view.motionToggle()->click();
        EXPECT_EQ(b.store.chatWallpaperParallaxStrength(), 60) << before;
        EXPECT_EQ(b.view.strengthSlider()->value(), 600) << before;
    }
}

TEST(WallpaperSettings, TheAutumnSlidersShowOnlyForTheAutumnSceneAndEachStoresItsOwnField)
{
    Block b;
    // Going through all the cases means a choice added later is checked here too, and is expected
    // to hide the rows.
    for (ChatWallpaperChoice choice : allCases<ChatWallpaperChoice>) {
        b.pick(choice);
        EXPECT_EQ(b.view.autumnRows()->isVisible(), choice == ChatWallpaperChoice::autumnLandscape)
            << rawValue(choice).toStdString();
    }
    b.pick(ChatWallpaperChoice::autumnLandscape);
    EXPECT_EQ(b.view.densitySlider()->value(), 700);
    EXPECT_EQ(b.view.speedSlider()->value(), 700);
    EXPECT_EQ(b.view.lighteningSlider()->value(), 0);
    Block::drag(b.view.densitySlider(), 33.7);
    // 33.7 puts the slider at 337, which is stored as 33. The speed of 70 and the lightening of 0
    // must come through untouched.
    EXPECT_EQ(b.store.autumnAppearance(), AutumnAppearance::make(33, 70, 0));
    Block::drag(b.view.lighteningSlider(), 100);
    EXPECT_EQ(b.store.autumnAppearance(), AutumnAppearance::make(33, 70, 100));
    // 0.4 puts the slider at 4, which is cut down to a stored 0. The density and lightening set
    // before have to survive it.
    Block::drag(b.view.speedSlider(), 0.4);
    EXPECT_EQ(b.store.autumnAppearance(), AutumnAppearance::make(33, 0, 100));
    b.pick(ChatWallpaperChoice::theme);
    EXPECT_FALSE(b.view.autumnRows()->isVisible());
}
