// The notification settings say in words why nothing shows and let the user allow it.

#include "Notifications/NotificationPermission.h"
#include "Notifications/NotificationSettingsPage.h"
#include "Harness/KitButtons.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Holds what the page reads, so a test sets service, sound or a stored answer first and calls
// make() after. The lambdas capture this, which ties the page and the permission to this one
// object, and it must not be copied or moved once built. The page is declared after the permission
// it is given, so it is destroyed first.
struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    bool service = true;
    bool noticesOn = true;
    std::unique_ptr<NotificationPermission> permission;
    std::unique_ptr<NotificationSettingsPage> page;

    // Null unless a test puts a widget here before make(). Once the page adds it to its layout, Qt
    // gives it a parent and that parent deletes it.
    QWidget* sound = nullptr;

    void make()
    {
        NotificationPermission::Links links;
        links.serviceAvailable = [this] { return service; };
        permission = std::make_unique<NotificationPermission>(defaults, std::move(links));
        page = std::make_unique<NotificationSettingsPage>(
            *permission, NotificationSettingsPage::Switch{[this] { return noticesOn; }, [this](bool on) { noticesOn = on; }},
            NotificationSettingsPage::Switch{[] { return true; }, [](bool) {}}, sound);
        // Lets work queued during construction run, so the tests read a settled page.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(NotificationSettingsPage, SaysWhyNothingShowsAndAllowsIt)
{
    Fixture f;
    f.make();
    EXPECT_EQ(f.page->problem()->text(), NotificationPermission::declinedText);
    EXPECT_FALSE(f.page->allowButton()->isHidden());
    EXPECT_EQ(test::systemStyledButtons(*f.page), QStringList{});
    // The click stands for the user's consent. The events are processed before the checks, so a
    // posted answer has arrived by then.
    f.page->allowButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.permission->authorized());
    EXPECT_TRUE(f.page->problem()->isHidden());
    EXPECT_TRUE(f.page->allowButton()->isHidden());

    // noticesOn starts true, so one click must reach the setter with false.
    f.page->noticesSwitch()->click();
    EXPECT_FALSE(f.noticesOn);
}

TEST(NotificationSettingsPage, WithoutAServiceItSaysSoAndOffersNoButton)
{
    Fixture f;
    f.service = false;
    // The grant is stored before make() to show that a missing service outweighs a "yes" already
    // given.
    f.defaults.set(NotificationPermission::answerKey, QStringLiteral("granted"));
    f.make();
    EXPECT_EQ(f.page->problem()->text(),
              QStringLiteral("Служба уведомлений рабочего стола не найдена — уведомления не показываются."));
    EXPECT_TRUE(f.page->allowButton()->isHidden());
}

// Inside the settings group: the sound first, the switches, then the reason beside "Разрешить…".
TEST(NotificationSettingsPage, GroupedTheSoundLeadsAndTheReasonSitsBesideItsLinkAtTheEnd)
{
    Fixture f;
    f.sound = new QWidget;
    f.make();
    f.page->addDoNotDisturb({[] { return false; }, [](bool) {}});
    f.page->setGrouped();
    f.page->resize(600, 400);
    // Shown at a real size so that the layout hands out the geometry measured below.
    f.page->show();
    QCoreApplication::processEvents();
    auto* column = qobject_cast<QBoxLayout*>(f.page->layout());
    ASSERT_TRUE(column);
    // indexOf() gives -1 for a widget that is not directly in this column. Pinning the sound to 0
    // first makes the chain of less-than checks fail for a missing switch too.
    const auto at = [&](QWidget* w) { return column->indexOf(w); };
    EXPECT_EQ(at(f.sound), 0);
    EXPECT_LT(at(f.sound), at(f.page->noticesSwitch()));
    EXPECT_LT(at(f.page->noticesSwitch()), at(f.page->doNotDisturbSwitch()));
    EXPECT_LT(at(f.page->doNotDisturbSwitch()), at(f.page->previewSwitch()));
    ASSERT_TRUE(f.page->permissionRow());
    EXPECT_EQ(at(f.page->permissionRow()), column->count() - 1);
    EXPECT_EQ(f.page->problem()->parentWidget(), f.page->permissionRow());
    EXPECT_EQ(f.page->allowButton()->parentWidget(), f.page->permissionRow());
    EXPECT_GT(f.page->allowButton()->x(), f.page->problem()->geometry().right());
    // QRect::right() is the last column inside the widget, hence the extra 1. A label ending at 99
    // with a button at 108 leaves 108 - 99 - 1 = 8 blank points.
    EXPECT_EQ(f.page->allowButton()->x() - f.page->problem()->geometry().right() - 1, 8);
    EXPECT_EQ(f.page->problem()->font().pointSizeF(),
              ViewTheme::current().styleFont(KitTextStyle::footnote).pointSizeF());
    EXPECT_EQ(f.page->problem()->palette().color(QPalette::WindowText), ViewTheme::current().colors().textSecondary);
    EXPECT_EQ(qobject_cast<TextButton*>(f.page->allowButton())->look(), TextButtonLook::link);
    f.page->allowButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.page->permissionRow()->isHidden());
}
