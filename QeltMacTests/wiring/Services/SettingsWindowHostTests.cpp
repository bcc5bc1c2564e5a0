/*
 * Drives a SettingsWindowHost through real widgets: first alone, then attached to a main window
 * with its menu bar and rail. A test opens the window by show() or the menu command, sends keys,
 * closes or signs out, and reads the outcome from host.window(), which is null while no settings
 * window exists. A closed window is destroyed by a deferred deletion, so those events are
 * delivered by hand before a test checks that it is gone. The later tests share a fixture in which
 * the session's status feeds the main state and a counter stands for quitting.
 */
#include "Services/FeatureLinks.h"
#include "Services/SettingsWindowHost.h"

#include "Account/AccountFixture.h"
#include "MainState/MainState.h"
#include "MainState/QeltCommands.h"
#include "MainView/SectionRail.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PaneStack.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

using namespace qelt;

TEST(SettingsWindowHost, OneWindowWhileOpenAndANewOneAfterItClosed)
{
    SettingsWindowHost host;
    // The constructor makes no window; the first show() does.
    EXPECT_EQ(host.window(), nullptr);
    host.show();
    QWidget* first = host.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isWindow());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), SettingsWindowHost::kTitle);
    EXPECT_EQ(first->minimumSize(), QSize(760, 560));
    EXPECT_EQ(first->size(), QSize(860, 640));
    auto* pending = first->findChild<PendingScreen*>();
    ASSERT_NE(pending, nullptr); // no settings pages yet
    EXPECT_EQ(pending->title(), SettingsWindowHost::kTitle);
    host.show();
    EXPECT_EQ(host.window(), first);

    first->close();
    // No event loop runs here, so the deferred deletion takes place only when its event is
    // delivered by this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.window(), nullptr); // released when closed
    host.show();
    // Compared with null and not with first: a new widget may be given the freed address, so
    // unequal pointers would prove nothing.
    EXPECT_NE(host.window(), nullptr);
}

// Titled as the hub's heading says.
TEST(SettingsWindowHost, TheTitleIsTheHeading)
{
    EXPECT_EQ(SettingsWindowHost::kTitle, QStringLiteral("Настройки"));
    // The command's title ends in the single character "…", not in three dots.
    EXPECT_EQ(SettingsWindowHost::commandTitle, QStringLiteral("Настройки…"));
}

// Escape and Ctrl+W close the window, as the shortcuts page says; an Escape that the page
// shown uses (going back) stays the page's.
TEST(SettingsWindowHost, EscapeAndCtrlWCloseTheWindow)
{
    // Set by the page factory each time the host builds a window. After a window is destroyed it
    // points at nothing valid until the next show() runs the factory again.
    PaneNavigator* navigator = nullptr;
    SettingsWindowHost host([&navigator](QWidget* parent) {
        auto* holder = new QWidget(parent);
        auto* nav = new PaneNavigator(
            [](PaneNavigator& n) { return new PaneScaffold(&n, QStringLiteral("Оформление"), std::nullopt, nullptr, nullptr); },
            QStringLiteral("Оформление"), {}, holder);
        navigator = nav;
        auto* layout = new QVBoxLayout(holder);
        layout->addWidget(new PaneStack(*nav, holder));
        // The keys go to a text field, so the shortcuts must work even while an editor has the
        // focus.
        auto* field = new QLineEdit(holder);
        field->setObjectName(QStringLiteral("field"));
        layout->addWidget(field);
        return holder;
    });
    struct Press {
        const char* what;
        QKeySequence keys;
    };
    // Each pass ends with the window closed, so the next show() builds a new window, navigator and
    // field.
    for (const Press& press : {Press{"Escape", QKeySequence(Qt::Key_Escape)}, Press{"Ctrl+W", QKeySequence(Qt::CTRL | Qt::Key_W)}}) {
        SCOPED_TRACE(press.what);
        host.show();
        // Turns null by itself when the window is destroyed, which a plain pointer could not show.
        QPointer<QWidget> window = host.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Qt matches a window's shortcuts only while that window is active, and the field gets the
        // real focus only then.
        QApplication::setActiveWindow(window);
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("field"));
        field->setFocus();

        // A page pushed over the root: Escape goes back first.
        navigator->push([](PaneNavigator& n) { return new PaneScaffold(&n, QStringLiteral("Тема"), std::nullopt, nullptr, nullptr); },
                        QStringLiteral("Тема"));
        QCoreApplication::processEvents();
        // Escape takes two presses here: the first pops the pushed page (two pages down to one),
        // the second closes the window. Ctrl+W skips this block and closes while the pushed page
        // is still on top.
        if (press.keys == QKeySequence(Qt::Key_Escape)) {
            QTest::keySequence(field, press.keys);
            // The root counts as a page of the stack, so one left means that only the pushed page
            // went.
            EXPECT_EQ(navigator->stack().size(), 1u);
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->isVisible());
            QCoreApplication::processEvents();
        }
        QTest::keySequence(field, press.keys);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        EXPECT_FALSE(host.window());
    }
}

// A held Ctrl+W closes the window once: its repeats reach the window under it.
TEST(SettingsWindowHost, ARepeatOfAHeldCtrlWClosesNothing)
{
    SettingsWindowHost host([](QWidget* parent) {
        auto* field = new QLineEdit(parent);
        field->setObjectName(QStringLiteral("field"));
        return field;
    });
    host.show();
    QPointer<QWidget> window = host.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::setActiveWindow(window);
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    field->setFocus();
    // The last argument marks the press as an auto-repeat, such as a held key sends; keySequence()
    // has no way to say that.
    QTest::simulateEvent(field, true, Qt::Key_W, Qt::ControlModifier, QString(), true);
    // Delivered here too, so that a close taken by mistake would already have destroyed the window
    // before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // The same press without the repeat mark closes the window, so the mark alone made the
    // difference above.
    QTest::simulateEvent(field, true, Qt::Key_W, Qt::ControlModifier, QString(), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(SettingsWindowHost, ShowsTheSettingsPagesWhenGiven)
{
    // With a page factory the host shows its widget in place of the PendingScreen seen in the
    // first test.
    SettingsWindowHost host([](QWidget* parent) { return new QLabel(QStringLiteral("pages"), parent); });
    host.show();
    ASSERT_NE(host.window(), nullptr);
    EXPECT_EQ(host.window()->findChild<PendingScreen*>(), nullptr);
    EXPECT_NE(host.window()->findChild<QLabel*>(), nullptr);
}

// "Правка" → "Настройки…" brings the settings window forward, a frame to a screen reader;
// the rail's gear and "Вид" → "Настройки" switch the main window to its settings section.
class SettingsWaysIn : public test::AccountTest {
protected:
    // The order counts: the quit action is looked up in commands, so these must be made and
    // attached before the host is given it.
    SettingsWaysIn()
    {
        // As the composition feeds it.
        QObject::connect(session.get(), &AuthSession::statusChanged, &state, [this](AuthSession::Status status) {
            // Any status other than authenticated, unknown included, counts as signed out.
            state.setSignedIn(status == AuthSession::Status::authenticated);
        });
        // Quitting only raises a counter, so the process lives on and a test can tell one quit
        // from two.
        commands = std::make_unique<QeltCommands>(state, [] { return LegalLinks{}; }, QeltCommands::OpenURL{},
                                                  [this] { ++quits; });
        commands->attach(window, *window.menuBar());
        preferences = host.attach(window, *window.menuBar());
        // The settings window gets the very action of the main menu, so a quit from either window
        // raises the same counter.
        host.quitWith(commands->action(QStringLiteral("Выйти")));
        rail = new SectionRail(state, &window);
        window.setCentralWidget(rail);
        window.show();
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void closeSettings()
    {
        ASSERT_TRUE(host.window());
        host.window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(host.window());
    }
    // Finds an item of the "Вид" menu by its shown text, passing over entries of the menu bar that
    // have no submenu. Null when no item bears the title.
    QAction* viewItem(const QString& title)
    {
        for (QAction* menu : window.menuBar()->actions())
            if (menu->menu() && menu->text() == QStringLiteral("Вид"))
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == title)
                        return item;
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the host and the commands go before the
    // window and the state they were attached to.
    MainState state;
    QMainWindow window;
    std::unique_ptr<QeltCommands> commands;
    SettingsWindowHost host;
    QAction* preferences = nullptr;
    // Owned by the main window, as its central widget.
    SectionRail* rail = nullptr;
    int quits = 0;
};

TEST_F(SettingsWaysIn, TheCommandOpensTheWindowAndTheGearAndTheMenuTheSection)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    // Starts outside the settings section, so that the gear's click below has something to change.
    state.setSection(MainState::Section::calls);

    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->text(), SettingsWindowHost::commandTitle);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->trigger();
    ASSERT_TRUE(host.window());
    EXPECT_TRUE(host.window()->isVisible());
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(host.window());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), SettingsWindowHost::kTitle);
    // Closed first, so that a window found after the gear's click could only have been opened by
    // that click.
    closeSettings();

    QTest::mouseClick(rail->button(MainState::Section::settings), Qt::LeftButton);
    EXPECT_FALSE(host.window());
    EXPECT_EQ(state.section(), MainState::Section::settings);
    EXPECT_TRUE(rail->button(MainState::Section::settings)->isSelected());

    // The gear has just chosen the settings section; without this step the menu item could do
    // nothing and the check would still pass.
    state.setSection(MainState::Section::calls);
    QAction* item = viewItem(title(MainState::Section::settings));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_FALSE(host.window());
    EXPECT_EQ(state.section(), MainState::Section::settings);
}

// The settings pages are the signed-in account's: a sign-out closes the window, which
// would otherwise stay over the sign-in page, and the next sign-in opens a new one.
TEST_F(SettingsWaysIn, TheWindowClosesWithTheSignOut)
{
    // The fixture does not tie the host to the session; this test does so itself.
    host.closeWith(*session);
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    preferences->trigger();
    QPointer<QWidget> first = host.window();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->isVisible());

    test::runTask(session->logout());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(host.window());

    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    preferences->trigger();
    // A close forced by the sign-out leaves the host usable: the same command opens a window for
    // the next sign-in.
    ASSERT_TRUE(host.window());
    EXPECT_TRUE(host.window()->isVisible());
}

// Ctrl+Q quits from the settings window as from the main one: the main window's commands
// answer in their own window only, and the quit did not reach the settings window.
TEST_F(SettingsWaysIn, CtrlQQuitsFromTheSettingsWindow)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    preferences->trigger();
    QWidget* settings = host.window();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    QApplication::setActiveWindow(settings);
    QTest::keySequence(settings, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Exactly one: the keys are neither lost nor answered twice.
    EXPECT_EQ(quits, 1);

    // In the main window its own shortcut answers, once.
    closeSettings();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // If shortcuts of both windows matched, Qt would call the keys ambiguous and trigger neither
    // action, and the count would stay at 1.
    EXPECT_EQ(quits, 2);
}
