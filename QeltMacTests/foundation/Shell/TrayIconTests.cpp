/*
 * Drives the tray icon's real menu by triggering its actions and reading their texts. A fake
 * source supplies the chats, the count and the session, and its changed() signal asks the tray to
 * rebuild unless the first-frame gate is held. The source and the openRequested handler write into
 * one log, which makes the order of their calls visible.
 */
#include "Shell/TrayIcon.h"

#include "Settings/UserDefaults.h"
#include "Shell/DesktopPrefs.h"
#include "Shell/FirstFrameGate.h"

#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

class NoLoginItem final : public LoginItemPort {
public:
    Status status() override { return Status::notRegistered; }
    std::optional<QString> setEnabled(bool) override { return std::nullopt; }
    QString folder() const override { return {}; }
};

// The tests set the fields directly; the tray notices a new value when the test then emits
// changed().
class FakeSource final : public TrayIconSource {
public:
    std::vector<ChatSummary> list;
    std::optional<qint64> count;
    bool in = true;
    QStringList log;

    std::vector<ChatSummary> chats() const override { return list; }
    std::optional<qint64> badge() const override { return count; }
    bool signedIn() const override { return in; }
    void openChat(const QString& chatId) override { log << QStringLiteral("open ") + chatId; }
};

ChatSummary unread(QString id, QString title, int count)
{
    ChatSummary c;
    c.id = std::move(id);
    c.type = QStringLiteral("direct");
    c.title = std::move(title);
    c.unread = count;
    return c;
}

// Finds an action by its exact text, or gives null when there is none. Look the entry up again
// after a change, since a rebuild may replace the actions.
QAction* entry(const TrayIcon& tray, const QString& title)
{
    for (QAction* action : tray.menu()->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Order matters: prefs is built on defaults, so defaults comes first. Each test declares its
// TrayIcon after this struct, so the icon is destroyed before the objects it refers to.
struct Tray {
    UserDefaults defaults{UserDefaults::inMemory};
    DesktopPrefs prefs{defaults, std::make_unique<NoLoginItem>()};
    FirstFrameGate gate;
    FakeSource source;
};

TEST(TrayIcon, AChosenChatBringsTheWindowForwardThenGoesToTheSourceAndDoNotDisturbIsThePreference)
{
    Tray t;
    t.source.list = {unread("c1", QStringLiteral("Аня"), 2)};
    t.source.count = 2;
    TrayIcon tray(t.source, t.prefs, t.gate);
    QObject::connect(&tray, &TrayIcon::openRequested, [&] { t.source.log << QStringLiteral("window"); });

    QAction* chat = entry(tray, QStringLiteral("Аня — 2"));
    ASSERT_NE(chat, nullptr);
    chat->trigger();
    EXPECT_EQ(t.source.log, (QStringList{QStringLiteral("window"), QStringLiteral("open c1")}));

    QAction* quiet = entry(tray, QStringLiteral("Не беспокоить"));
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(quiet->isChecked());
    quiet->trigger();
    EXPECT_TRUE(t.prefs.doNotDisturb());
    // The preference's change rebuilds the menu with the entry checked.
    EXPECT_TRUE(entry(tray, QStringLiteral("Не беспокоить"))->isChecked());
}

TEST(TrayIcon, ChangesWhileTheFirstFrameIsHeldWaitForItThenShowAtOnce)
{
    Tray t;
    TrayIcon tray(t.source, t.prefs, t.gate);
    ASSERT_NE(entry(tray, QStringLiteral("Новых сообщений нет")), nullptr);

    t.gate.hold();
    // The new count is set and announced while the gate is held, so the old text must survive
    // until open().
    t.source.count = 3;
    Q_EMIT t.source.changed();
    EXPECT_NE(entry(tray, QStringLiteral("Новых сообщений нет")), nullptr);
    t.gate.open();
    EXPECT_NE(entry(tray, QStringLiteral("Непрочитанных: 3")), nullptr);

    // With the gate open the same signal acts at once. Signing out removes the count line even
    // though the source still holds 3.
    t.source.in = false;
    Q_EMIT t.source.changed();
    EXPECT_EQ(entry(tray, QStringLiteral("Непрочитанных: 3")), nullptr);
    EXPECT_NE(entry(tray, QStringLiteral("Открыть VAMO")), nullptr);
}


TEST(TrayIcon, AnAmpersandInAChatTitleIsShownAsWritten)
{
    Tray t;
    t.source.list = {unread(QStringLiteral("c1"), QStringLiteral("Том & Джерри"), 1)};
    t.source.count = 1;
    TrayIcon tray(t.source, t.prefs, t.gate);

    // The menu shows the text with its shortcut marks taken out.
    QAction* chat = nullptr;
    // entry() compares the raw text, in which an ampersand marks a shortcut. iconText() has those
    // marks removed, so it shows whether the title's own ampersand survives.
    for (QAction* action : tray.menu()->actions())
        if (action->iconText() == QStringLiteral("Том & Джерри — 1"))
            chat = action;
    ASSERT_NE(chat, nullptr);
    chat->trigger();
    EXPECT_EQ(t.source.log, QStringList{QStringLiteral("open c1")});
}

} // namespace
