/*
 * Checks the desktop settings sections and the shortcuts list by clicking real widgets and reading
 * back both the widgets and the preferences behind them. Most of the section tests go through a
 * fixture that joins in-memory defaults, a scripted login item, the preferences and the
 * notification permission, then builds and shows the view. Clicks travel from switch to
 * preference, and direct preference calls test the way back. The list tests need no fixture, but
 * two of them change the text scale of the shared ViewTheme and put it back at the end, so later
 * tests start from the same scale.
 */
#include "SettingsViews/DesktopSettings.h"

#include "Harness/KitButtons.h"
#include "Harness/TextFit.h"
#include "Notifications/NotificationPermission.h"
#include "Notifications/NotificationSettingsPage.h"
#include "Settings/UserDefaults.h"
#include "Shell/DesktopPrefs.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Stands in for the desktop's autostart entry. A test sets the fields first, then clicks the
// switch, and the next setEnabled call plays out that script.
class ScriptedLoginItem final : public LoginItemPort {
public:
    Status now = Status::notRegistered;
    // While set, every setEnabled call returns this text and leaves the status alone; an empty
    // optional lets changes succeed.
    std::optional<QString> failure;
    // The status a successful enable ends in. With requiresApproval, setEnabled(true) reports no
    // error and yet the item is not enabled.
    Status approvalAfterRegister = Status::enabled;
    int mends = 0;
    Status status() override { return now; }
    std::optional<QString> setEnabled(bool enabled) override
    {
        // Checked before the status is touched, so a failed switch-off from enabled still reads
        // enabled afterwards.
        if (failure)
            return failure;
        now = enabled ? approvalAfterRegister : Status::notRegistered;
        return std::nullopt;
    }
    QString folder() const override { return QStringLiteral("/home/anna/.config/autostart"); }
    void mend() override { ++mends; }
};

// The view's callbacks hold pointers into this object, so it has to outlive every view it makes;
// the tests declare it first, and locals are destroyed in reverse order. The defaults come first
// among the members for the same reason, as the preferences and the permission are built on them.
struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    // Not owned: points into the object handed to the preferences, and is usable only as long as
    // that object lives.
    ScriptedLoginItem* item = nullptr;
    std::unique_ptr<DesktopPrefs> prefs;
    std::unique_ptr<NotificationPermission> permission;
    std::vector<QUrl> opened;
    int blockedShown = 0;

    Fixture()
    {
        auto login = std::make_unique<ScriptedLoginItem>();
        // Taken before the move below, which leaves the unique_ptr null.
        item = login.get();
        prefs = std::make_unique<DesktopPrefs>(defaults, std::move(login));
        NotificationPermission::Links links;
        links.serviceAvailable = [] { return true; };
        permission = std::make_unique<NotificationPermission>(defaults, std::move(links));
    }
    // Passing false leaves the notifications link empty, and the view then has no notifications
    // page. Events are processed before returning, so callers get a view that is already shown and
    // laid out.
    std::unique_ptr<DesktopSettingsSections> make(bool notices = true)
    {
        DesktopSettingsSections::Links links;
        if (notices)
            links.notifications = [this](QWidget* parent) {
                DesktopPrefs* p = prefs.get();
                // The page reaches the preferences through two getter and setter pairs, first for
                // notices, then for the text preview.
                return new NotificationSettingsPage(
                    *permission, {[p] { return p->notificationsOn(); }, [p](bool on) { p->setNotificationsOn(on); }},
                    {[p] { return p->showPreview(); }, [p](bool on) { p->setShowPreview(on); }}, nullptr, parent);
            };
        links.showBlocked = [this](QWidget*) { ++blockedShown; };
        links.openURL = [this](const QUrl& url) { opened.push_back(url); };
        auto view = std::make_unique<DesktopSettingsSections>(*prefs, std::move(links));
        view->resize(640, 900);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
};

TEST(DesktopSettingsSections, TheNoticeSwitchesFollowThePreferencesBothWays)
{
    Fixture f;
    auto view = f.make();
    NotificationSettingsPage* notices = view->notifications();
    // Stops the test here on null, as the lines below dereference the page.
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(notices->heading()->isHidden()); // the group carries the title
    ASSERT_NE(notices->doNotDisturbSwitch(), nullptr);
    EXPECT_EQ(notices->doNotDisturbSwitch()->toolTip(), NotificationSettingsPage::doNotDisturbHelp);
    EXPECT_EQ(test::systemStyledButtons(*view), QStringList{});

    // Notices off: the text switch is disabled but keeps its value; do not disturb stays usable.
    notices->noticesSwitch()->click();
    EXPECT_FALSE(f.prefs->notificationsOn());
    EXPECT_FALSE(notices->previewSwitch()->isEnabled());
    EXPECT_TRUE(notices->previewSwitch()->isChecked());
    EXPECT_TRUE(notices->doNotDisturbSwitch()->isEnabled());
    notices->doNotDisturbSwitch()->click();
    EXPECT_TRUE(f.prefs->doNotDisturb());

    // A change made elsewhere (the tray's menu) shows at once.
    f.prefs->setDoNotDisturb(false);
    EXPECT_FALSE(notices->doNotDisturbSwitch()->isChecked());
    f.prefs->setNotificationsOn(true);
    EXPECT_TRUE(notices->noticesSwitch()->isChecked());
    EXPECT_TRUE(notices->previewSwitch()->isEnabled());

    view->traySwitch()->click();
    EXPECT_TRUE(f.prefs->menuBarIcon());
    f.prefs->setMenuBarIcon(false);
    EXPECT_FALSE(view->traySwitch()->isChecked());
    EXPECT_EQ(view->traySwitch()->toolTip(), DesktopSettingsSections::trayHelp);
}

TEST(DesktopSettingsSections, TheSessionStartSwitchShowsWhatTheDesktopHas)
{
    using Status = LoginItemPort::Status;
    Fixture f;
    auto view = f.make(false);
    EXPECT_EQ(view->notifications(), nullptr);
    EXPECT_GE(f.item->mends, 1); // mended when shown
    EXPECT_FALSE(view->launchSwitch()->isChecked());
    EXPECT_FALSE(view->launchNote()->isVisibleTo(view.get()));

    view->launchSwitch()->click();
    EXPECT_TRUE(view->launchSwitch()->isChecked());
    EXPECT_TRUE(f.prefs->launchAtLogin());

    // A failed change: the switch goes back to the desktop's state and the note says why.
    f.item->failure = QStringLiteral("не удалось удалить файл автозапуска.");
    // The click asks for off, the scripted failure keeps the status enabled, and so the switch
    // must read checked again.
    view->launchSwitch()->click();
    EXPECT_TRUE(view->launchSwitch()->isChecked());
    EXPECT_TRUE(view->launchNote()->isVisibleTo(view.get()));
    EXPECT_EQ(view->launchNote()->text(), QStringLiteral("Не удалось изменить: не удалось удалить файл автозапуска."));
    view->openFolderButton()->click();
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0], QUrl::fromLocalFile(QStringLiteral("/home/anna/.config/autostart")));

    // One that waits for approval turns the switch back off with the note.
    f.item->failure.reset();
    // The failed removal left the status enabled, so it is reset by hand; the refresh then makes
    // the preferences read it again, which also clears the old note.
    f.item->now = Status::notRegistered;
    f.item->approvalAfterRegister = Status::requiresApproval;
    f.prefs->refreshLaunchAtLogin();
    EXPECT_FALSE(view->launchNote()->isVisibleTo(view.get()));
    view->launchSwitch()->click();
    EXPECT_FALSE(view->launchSwitch()->isChecked());
    EXPECT_TRUE(view->launchNote()->isVisibleTo(view.get()));

    view->blockedButton()->click();
    EXPECT_EQ(f.blockedShown, 1);
    EXPECT_EQ(view->blockedButton()->text(), QStringLiteral("Заблокированные"));
}

TEST(ShortcutsList, FifteenRowsKeysKeepTheirSizeAndTheWindowRowNamesTheTray)
{
    const auto rows = ShortcutsList::rows(true);
    ASSERT_EQ(rows.size(), 15u);
    QStringList keys;
    for (const auto& row : rows)
        keys << row.first;
    // removeDuplicates returns how many entries it dropped, so 0 means no key is listed twice.
    EXPECT_EQ(keys.removeDuplicates(), 0);
    EXPECT_EQ(rows[12].second, QStringLiteral("Окно «Настройки»"));
    EXPECT_EQ(rows[13].second, QStringLiteral("Закрыть окно (VAMO остаётся в трее)"));
    EXPECT_EQ(ShortcutsList::rows(false)[13].second, QStringLiteral("Закрыть окно"));
    EXPECT_EQ(rows[14], std::pair(QStringLiteral("Ctrl+Q"), QStringLiteral("Выйти из VAMO")));

    ShortcutsList list(true);
    const QFont keyBefore = list.keyLabels()[0]->font();
    const QFont titleBefore = list.titleLabels()[0]->font();
    const double scale = ViewTheme::current().textScale();
    ViewTheme::current().setTextScale(1.5);
    EXPECT_EQ(list.keyLabels()[0]->font(), keyBefore);
    EXPECT_EQ(list.keyLabels()[0]->width(), list.keyLabels()[3]->width());
    // A QFont sized in points reports -1 pixels and the reverse, so the sum grows with whichever
    // unit is in use: 13 pixels gives 12, 20 pixels gives 19.
    EXPECT_GT(list.titleLabels()[0]->font().pointSizeF() + list.titleLabels()[0]->font().pixelSize(),
              titleBefore.pointSizeF() + titleBefore.pixelSize());
    ViewTheme::current().setTextScale(scale);
}

// The key and its description stand on one baseline at every text scale, a wrapped
// description included.
TEST(ShortcutsList, KeyAndDescriptionShareTheFirstBaseline)
{
    const double scale = ViewTheme::current().textScale();
    for (const double textScale : {0.85, 1.0, 1.5}) {
        SCOPED_TRACE(textScale);
        ViewTheme::current().setTextScale(textScale);
        ShortcutsList list(true);
        list.resize(260, 800);
        list.show();
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < list.keyLabels().size(); ++i) {
            const QLabel* key = list.keyLabels()[i];
            const QLabel* title = list.titleLabels()[i];
            // Label top, plus the inset of its contents, plus the font's ascent gives the first
            // line's baseline. A key at y 16 with ascent 12 and a title at y 10 with ascent 18
            // both give 28, with no inset.
            const int keyBaseline = key->y() + key->contentsRect().top() + QFontMetrics(key->font()).ascent();
            const int titleBaseline = title->y() + title->contentsRect().top() + QFontMetrics(title->font()).ascent();
            EXPECT_EQ(keyBaseline, titleBaseline) << key->text().toStdString();
        }
    }
    ViewTheme::current().setTextScale(scale);
}

// The desktop's key names run longer than the key symbols: every key text shows whole, in
// one column as wide for every row.
TEST(ShortcutsList, EveryKeyTextFitsItsColumn)
{
    ShortcutsList list(false);
    // Shown first so that the layout has set the widths read below.
    list.show();
    const int width = list.keyLabels()[0]->width();
    EXPECT_GE(width, ShortcutsList::kKeysWidth);
    for (QLabel* key : list.keyLabels()) {
        EXPECT_EQ(key->width(), width) << key->text().toStdString();
        // Measured against the contents rectangle, since margins inside the label leave less room
        // than its full width.
        EXPECT_LE(QFontMetrics(key->font()).horizontalAdvance(key->text()), key->contentsRect().width())
            << key->text().toStdString();
    }
}

// On its page, from the main window's least width up, no text of the sections is cut: a
// wrapped note beside its button takes the lines it needs (what the pane cannot give sideways
// it scrolls to).
TEST(DesktopSettingsSections, NoTextIsCutOnThePageFromTheWindowsLeastWidthUp)
{
    Fixture f;
    f.permission->decline();
    // Confirms that the declined state counts as a problem before the sections are built, so the
    // widths are tested with the page in that state.
    ASSERT_TRUE(f.permission->problem());
    auto sections = f.make();
    QWidget host;
    auto* fill = new QVBoxLayout(&host);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* page = new HubPage(640 + 48);
    page->alignColumnLeading();
    // The unique_ptr gives the view up here, leaving its deletion to the widget tree under the
    // host.
    page->addBlock(sections.release());
    fill->addWidget(page);
    host.resize(319, 640);
    host.show();
    // Each clipped text becomes its own failure, so one run lists them all.
    for (const test::ClippedText& clipped : test::clippedAcrossWidths(host, 319, 1100, 640))
        ADD_FAILURE() << clipped.describe();
}

// The hint names the entry as the file managers show it.
TEST(DesktopSettingsSections, TheShareHintNamesTheFileManagersEntry)
{
    QFile entry(QStringLiteral(QELT_SHARE_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QString name;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Name=")) && name.isEmpty())
            name = line.mid(5).trimmed();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(DesktopSettingsSections::shareHint.contains(QStringLiteral("«") + name + QStringLiteral("»")))
        << DesktopSettingsSections::shareHint.toStdString();
}

} // namespace
