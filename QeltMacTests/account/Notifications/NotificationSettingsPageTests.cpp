// The notification settings say in words why nothing shows and let the user allow it.

#include "Notifications/NotificationPermission.h"
#include "Notifications/NotificationSettingsPage.h"
#include "Harness/KitButtons.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    bool service = true;
    bool noticesOn = true;
    std::unique_ptr<NotificationPermission> permission;
    std::unique_ptr<NotificationSettingsPage> page;

    void make()
    {
        NotificationPermission::Links links;
        links.serviceAvailable = [this] { return service; };
        permission = std::make_unique<NotificationPermission>(defaults, std::move(links));
        page = std::make_unique<NotificationSettingsPage>(
            *permission, NotificationSettingsPage::Switch{[this] { return noticesOn; }, [this](bool on) { noticesOn = on; }},
            NotificationSettingsPage::Switch{[] { return true; }, [](bool) {}}, nullptr);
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
    f.page->allowButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.permission->authorized());
    EXPECT_TRUE(f.page->problem()->isHidden());
    EXPECT_TRUE(f.page->allowButton()->isHidden());

    f.page->noticesSwitch()->click();
    EXPECT_FALSE(f.noticesOn);
}

TEST(NotificationSettingsPage, WithoutAServiceItSaysSoAndOffersNoButton)
{
    Fixture f;
    f.service = false;
    f.defaults.set(NotificationPermission::answerKey, QStringLiteral("granted"));
    f.make();
    EXPECT_EQ(f.page->problem()->text(),
              QStringLiteral("Служба уведомлений рабочего стола не найдена — уведомления не показываются."));
    EXPECT_TRUE(f.page->allowButton()->isHidden());
}
