/*
 * Checks the commands behind the menu bar: when each is enabled, what it does, and which window
 * gets its key. The fixture feeds a session's status into MainState, builds QeltCommands on that
 * state and attaches it to a real window with a focused text field, because Qt finds shortcuts
 * starting from the focused widget. A command ends either in the state, as a request, a section or
 * a step, or in one of the callbacks, which here record addresses and count quits without ending
 * the program. attach has to come before a menu is read or a key pressed, and the window has to be
 * active before keys are sent.
 */
#include "MainState/QeltCommands.h"

#include "Account/AccountFixture.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

namespace qelt {

using test::runTask;

namespace {

using Command = QeltCommands::Command;

ChatSummary row(const QString& id)
{
    ChatSummary chat;
    chat.id = id;
    chat.type = QStringLiteral("direct");
    return chat;
}

} // namespace

// The rows follow four patterns. Quit, help and closing the window are always on, closing a chat
// needs only an open chat, searching in a chat needs both sign-in and an open chat, and the others
// need only sign-in.
TEST(QeltCommandsRules, EnabledBySignInAndOpenChat)
{
    struct Case {
        Command command;
        bool out, outOpen, in, inOpen; // signed out / out with a chat / in / in with a chat
    };
    const std::vector<Case> cases{
        {Command::newChat, false, false, true, true},      {Command::searchChats, false, false, true, true},
        {Command::searchInChat, false, false, false, true}, {Command::archive, false, false, true, true},
        {Command::previousChat, false, false, true, true},  {Command::nextChat, false, false, true, true},
        {Command::closeChat, false, true, false, true},     {Command::section, false, false, true, true},
        {Command::quit, true, true, true, true},            {Command::help, true, true, true, true},
        {Command::closeWindow, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        EXPECT_EQ(QeltCommands::enabled(c.command, false, false), c.out);
        EXPECT_EQ(QeltCommands::enabled(c.command, false, true), c.outOpen);
        EXPECT_EQ(QeltCommands::enabled(c.command, true, false), c.in);
        EXPECT_EQ(QeltCommands::enabled(c.command, true, true), c.inOpen);
    }
}

class QeltCommandsTest : public test::AccountTest {
protected:
    QeltCommandsTest()
    {
        // As the composition feeds it.
        QObject::connect(session.get(), &AuthSession::statusChanged, &state, [this](AuthSession::Status status) {
            state.setSignedIn(status == AuthSession::Status::authenticated);
        });
        // The links are given as a function and the quit as a counter, so the tests can follow a
        // command to its end without leaving the program or opening a browser.
        commands = std::make_unique<QeltCommands>(
            state, [this] { return LegalLinks::fallback(server->baseURL()); },
            [this](const QUrl& url) { opened.push_back(url); }, [this] { ++quits; });
        commands->attach(window, *window.menuBar());
        auto* field = new QLineEdit(&window);
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        // Expected, not asserted: the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        // The key goes to whatever has the focus now, which may be in another window than the
        // fixture's. A test that changes windows must wait for the new one to be active first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    // The title must match the action's text exactly, because the result is used without a check.
    bool isEnabled(const char* title) const { return commands->action(QString::fromUtf8(title))->isEnabled(); }

    // The state and the window are declared before the commands built on them, so they are
    // destroyed after them.
    MainState state;
    QMainWindow window;
    std::unique_ptr<QeltCommands> commands;
    std::vector<QUrl> opened;
    int quits = 0;
};

namespace {

// The shown items of a menu, each with its shortcut.
QStringList itemsOf(QMenu* menu)
{
    // Hidden actions are left out, so the result is what a user sees. Trimming removes the space
    // that an action without a shortcut would leave at its end.
    QStringList items;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            items << (a->isSeparator() ? QStringLiteral("-") : (a->text() + u' ' + a->shortcut().toString()).trimmed());
    return items;
}

} // namespace

TEST_F(QeltCommandsTest, MenusHoldTheItemsInOrder)
{
    QStringList menus;
    for (QAction* a : window.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"Файл", "Правка", "Вид", "Справка"}));
    QStringList view;
    for (QAction* a : window.menuBar()->actions()[2]->menu()->actions())
        view << (a->isSeparator() ? QStringLiteral("-") : a->text() + u' ' + a->shortcut().toString());
    // The sections take Ctrl+1 to Ctrl+7 in their own order. Unlike itemsOf, this listing takes in
    // hidden actions too.
    EXPECT_EQ(view, (QStringList{"Архив Ctrl+E", "Предыдущий чат Ctrl+Up", "Следующий чат Ctrl+Down",
                                 "Закрыть чат Ctrl+Shift+W", "-", "Чаты Ctrl+1", "Звонки Ctrl+2", "Статусы Ctrl+3",
                                 "Лента Ctrl+4", "Контакты Ctrl+5", "Фамилии Ctrl+6", "Настройки Ctrl+7", "-"}));
}

TEST_F(QeltCommandsTest, CtrlWClosesTheWindowTheUserIsIn)
{
    QStringList file;
    for (QAction* a : window.menuBar()->actions()[0]->menu()->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text() + u' ' + a->shortcut().toString());
    EXPECT_EQ(file, (QStringList{"Новый чат Ctrl+N", "Закрыть окно Ctrl+W", "-", "Выйти Ctrl+Q"}));
    // Nobody is signed in, and the window still closes. The quit callback is not involved, so the
    // program would go on running.
    press(Qt::Key_W);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quits, 0);
}

// A key held down repeats to whichever window has the focus: once this one has closed or
// quit, another program's. Only the first press acts.
TEST_F(QeltCommandsTest, AHeldCtrlQOrCtrlWActsOnlyOnItsFirstPress)
{
    // One press, three repeats and a release; the last argument marks a repeat. The focus is
    // looked up for each event because the press may have moved it, and with no focus at all the
    // events go to the widget that had it first.
    const auto hold = [](int key) {
        QWidget* focus = QApplication::focusWidget();
        QTest::simulateEvent(focus, true, key, Qt::ControlModifier, QString(), false);
        for (int i = 0; i < 3; ++i)
            QTest::simulateEvent(QApplication::focusWidget() ? QApplication::focusWidget() : focus, true, key,
                                 Qt::ControlModifier, QString(), true);
        QTest::simulateEvent(QApplication::focusWidget() ? QApplication::focusWidget() : focus, false, key,
                             Qt::ControlModifier, QString(), false);
    };
    hold(Qt::Key_Q);
    // Were the repeats acted on, the count would be 4.
    EXPECT_EQ(quits, 1);

    QMainWindow next;
    auto* field = new QLineEdit(&next);
    next.setCentralWidget(field);
    // The same commands serve a second window, so Ctrl+W has to close the one holding the focus
    // and not the one attached first.
    commands->attach(next, *next.menuBar());
    next.show();
    next.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&next));
    field->setFocus();
    // The window closes; the repeats that reach the window under it close nothing more.
    QTest::simulateEvent(field, true, Qt::Key_W, Qt::ControlModifier, QString(), false);
    EXPECT_FALSE(next.isVisible());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The key has not been released since it closed the other window, so here it arrives as a
    // repeat. A fresh press would close this window too.
    QTest::simulateEvent(QApplication::focusWidget(), true, Qt::Key_W, Qt::ControlModifier, QString(), true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(quits, 1);
}

TEST_F(QeltCommandsTest, HelpComesLastAfterTheMenusTheShellMadeFirst)
{
    // The shell fills its own "Справка" before the commands are attached.
    QMainWindow shell;
    QMenu* shellHelp = shell.menuBar()->addMenu(QStringLiteral("Справка"));
    shellHelp->addAction(QStringLiteral("Проверить обновления…"));
    // The source of the links is left empty, and attaching still fills the help menu.
    QeltCommands other(state, {}, [](const QUrl&) {}, [] {});
    other.attach(shell, *shell.menuBar());
    QStringList menus;
    for (QAction* a : shell.menuBar()->actions())
        menus << a->text();
    // The shell's help menu is reused, not doubled, and ends up behind the menus added after it.
    // The commands' items go in front of the shell's own, with a separator between them.
    EXPECT_EQ(menus, (QStringList{"Файл", "Правка", "Вид", "Справка"}));
    EXPECT_EQ(itemsOf(shell.menuBar()->actions()[0]->menu()),
              (QStringList{"Новый чат Ctrl+N", "Закрыть окно Ctrl+W", "-", "Выйти Ctrl+Q"}));
    EXPECT_EQ(itemsOf(shellHelp),
              (QStringList{"Правила VAMO", "Политика конфиденциальности", "Поддержка", "-", "Проверить обновления…"}));
}

TEST_F(QeltCommandsTest, CtrlQQuitsSignedOutAndSignedIn)
{
    press(Qt::Key_Q);
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    state.setOpenChat(ChatRoute::fromChat(row("a")));
    press(Qt::Key_Q);
    EXPECT_EQ(quits, 2);
}

TEST_F(QeltCommandsTest, CtrlQQuitsOverASheetThatBlocksTheWindowAndOnlyThen)
{
    QDialog sheet(&window);
    auto* field = new QLineEdit(&sheet);
    // open makes the sheet modal to its window, and Qt then withholds the window's shortcuts.
    // Ctrl+Q has to work in spite of that, while Ctrl+W stays blocked.
    sheet.open();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    field->setFocus();
    press(Qt::Key_Q);
    EXPECT_EQ(quits, 1);
    // Other keys and the window's other commands stay the sheet's.
    press(Qt::Key_W);
    QTest::keyClick(field, Qt::Key_Q);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(window.isVisible());
    // Q without Ctrl reached the field as text, so only the full combination is taken from the
    // sheet.
    EXPECT_EQ(field->text(), u"q"_qs);
    // A window of its own, blocking nothing, keeps its keys.
    sheet.reject();
    // Without a parent and not modal, this window blocks nothing, so Ctrl+Q pressed in it leaves
    // the count at 1.
    QWidget other;
    auto* own = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    own->setFocus();
    press(Qt::Key_Q);
    EXPECT_EQ(quits, 1);
}

TEST_F(QeltCommandsTest, CtrlShiftFAsksTheOpenChatForItsSearchAndIsSilentWhileHidden)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    state.setOpenChat(ChatRoute::fromChat(row("a")));
    int searches = 0;
    QObject::connect(&state, &MainState::requested, [&](MainState::Request r) {
        if (r == MainState::Request::searchInChat)
            ++searches;
    });
    QMenu* edit = window.menuBar()->actions()[1]->menu();
    EXPECT_EQ(itemsOf(edit), (QStringList{"-", "Поиск чатов Ctrl+F", "Поиск в чате Ctrl+Shift+F"}));
    QAction* item = commands->action(QStringLiteral("Поиск в чате"));
    EXPECT_TRUE(item->isVisible());
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(searches, 1);

    commands->setInChatSearchAvailable(false);
    // Qt does not trigger the shortcut of an invisible action. The second press therefore does
    // nothing, though the user is signed in and the chat is still open.
    EXPECT_FALSE(item->isVisible());
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(searches, 1);
}

TEST_F(QeltCommandsTest, FollowTheSignInAndTheOpenChat)
{
    commands->setInChatSearchAvailable(true);
    EXPECT_FALSE(isEnabled("Новый чат"));
    EXPECT_FALSE(isEnabled("Закрыть чат"));
    EXPECT_TRUE(isEnabled("Поддержка"));
    state.setOpenChat(ChatRoute::fromChat(row("a")));
    EXPECT_TRUE(isEnabled("Закрыть чат"));
    // The open chat alone is enough for closing it, but the search also needs the sign-in that
    // follows.
    EXPECT_FALSE(isEnabled("Поиск в чате"));

    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    EXPECT_TRUE(isEnabled("Новый чат"));
    EXPECT_TRUE(isEnabled("Поиск в чате"));
    state.setOpenChat(std::nullopt);
    EXPECT_FALSE(isEnabled("Поиск в чате"));
    EXPECT_FALSE(isEnabled("Закрыть чат"));
    EXPECT_TRUE(isEnabled("Чаты"));
}

TEST_F(QeltCommandsTest, ShortcutsDriveTheStateFromATextField)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    std::vector<std::pair<MainState::Request, MainState::Section>> requests;
    QObject::connect(&state, &MainState::requested,
                     [&](MainState::Request r) { requests.push_back({r, state.section()}); });

    state.setSection(MainState::Section::calls);
    press(Qt::Key_N);
    ASSERT_EQ(requests.size(), 1u);
    // Ctrl+N was pressed in the calls, yet the request already finds the chats on screen.
    EXPECT_EQ(requests[0], std::pair(MainState::Request::newChat, MainState::Section::chats));

    state.visibleChatOrder = {"a", "b"};
    state.visibleChatRoute = [&](const QString& id) { return std::optional(ChatRoute::fromChat(row(id))); };
    // No chat is open, so stepping down starts at the first row, "a". Stepping up from there stays
    // on it, as the order does not wrap.
    press(Qt::Key_Down);
    ASSERT_TRUE(state.openChat());
    EXPECT_EQ(state.openChat()->chatId, QStringLiteral("a"));
    press(Qt::Key_Up);
    EXPECT_EQ(state.openChat()->chatId, QStringLiteral("a"));

    press(Qt::Key_3);
    EXPECT_EQ(state.section(), MainState::Section::statuses);
    // Changing the section by its key leaves the open chat as it was.
    EXPECT_EQ(state.openChat()->chatId, QStringLiteral("a"));

    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(requests.size(), 2u);
    // Closing goes out as a request and, unlike a new chat, does not switch the section, so the
    // statuses stay on screen.
    EXPECT_EQ(requests[1], std::pair(MainState::Request::closeChat, MainState::Section::statuses));
}

TEST_F(QeltCommandsTest, HelpOpensTheFallbackLinks)
{
    commands->action(QStringLiteral("Правила VAMO"))->trigger();
    commands->action(QStringLiteral("Поддержка"))->trigger();
    ASSERT_EQ(opened.size(), 2u);
    // Only the ending is compared, because the beginning comes from the test server's base
    // address. Nobody is signed in, which the help items do not need.
    EXPECT_TRUE(opened[0].toString().endsWith(QStringLiteral("/legal/terms")));
    EXPECT_TRUE(opened[1].toString().endsWith(QStringLiteral("/legal/support")));
}

} // namespace qelt
