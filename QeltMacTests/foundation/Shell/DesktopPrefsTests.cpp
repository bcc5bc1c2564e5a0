/*
 * Checks the desktop settings at two levels. DesktopPrefs runs over an in-memory store and a fake
 * login item: the plain switches are read from and written to the store, while launch at login
 * follows whatever status the login item reports. XdgAutostartLoginItem is then tried by itself,
 * first on the text of its entry and then on real files below a temporary folder. Both kinds of
 * login item answer a change with nothing on success or with a text on failure, and DesktopPrefs
 * turns that text into its note.
 */
#include "Shell/DesktopPrefs.h"

#include "Settings/UserDefaults.h"

#include "Harness/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// The desktop's answers, set by the test.
class FakeLoginItem final : public LoginItemPort {
public:
    // DesktopPrefs takes ownership of the port, so the test keeps its hold on the answers through
    // this shared part: it can change status or failure after the hand-over and read what was
    // asked.
    struct Shared {
        Status status = Status::notRegistered;
        std::optional<QString> failure;
        std::vector<bool> asked;
    };
    explicit FakeLoginItem(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    Status status() override { return m_shared->status; }
    // The request is written down before the outcome is decided, so failed ones are in the list
    // too. A set failure answers each call until the test clears it, and leaves the status as it
    // was.
    std::optional<QString> setEnabled(bool enabled) override
    {
        m_shared->asked.push_back(enabled);
        if (m_shared->failure)
            return m_shared->failure;
        m_shared->status = enabled ? Status::enabled : Status::notRegistered;
        return std::nullopt;
    }
    QString folder() const override { return QStringLiteral("/tmp/autostart"); }

private:
    std::shared_ptr<Shared> m_shared;
};

// Objects from make() share one store and one login item state, so a second make() stands for a
// restart. A Prefs must outlive what it made, which declaring it first ensures.
struct Prefs {
    UserDefaults defaults{UserDefaults::inMemory};
    std::shared_ptr<FakeLoginItem::Shared> item = std::make_shared<FakeLoginItem::Shared>();
    std::unique_ptr<DesktopPrefs> make() { return std::make_unique<DesktopPrefs>(defaults, std::make_unique<FakeLoginItem>(item)); }
};

TEST(DesktopPrefs, DefaultsAreReadNotWrittenAndEveryAssignmentWrites)
{
    Prefs p;
    auto prefs = p.make();
    EXPECT_TRUE(prefs->notificationsOn());
    EXPECT_TRUE(prefs->showPreview());
    EXPECT_FALSE(prefs->doNotDisturb());
    EXPECT_FALSE(prefs->menuBarIcon());
    for (const QString& key : {DesktopPrefs::notificationsKey, DesktopPrefs::doNotDisturbKey, DesktopPrefs::previewKey,
                               DesktopPrefs::menuBarIconKey})
        EXPECT_FALSE(p.defaults.object(key).has_value()) << key.toStdString();

    // The value it already has is written too, and told once only when it changes.
    QSignalSpy changed(prefs.get(), &DesktopPrefs::notificationsOnChanged);
    prefs->setNotificationsOn(true);
    EXPECT_TRUE(p.defaults.object(DesktopPrefs::notificationsKey).has_value());
    EXPECT_EQ(changed.count(), 0);
    prefs->setNotificationsOn(false);
    prefs->setMenuBarIcon(true);
    prefs->setShowPreview(false);
    prefs->setDoNotDisturb(true);
    EXPECT_EQ(changed.count(), 1);

    // A restart reads what was stored, a false over a default of true included.
    prefs.reset();
    auto again = p.make();
    // Each of the four values stored above is the opposite of its default, so a value that was
    // lost and fell back to the default would show.
    EXPECT_FALSE(again->notificationsOn());
    EXPECT_TRUE(again->menuBarIcon());
    EXPECT_FALSE(again->showPreview());
    EXPECT_TRUE(again->doNotDisturb());
}

TEST(DesktopPrefs, LaunchAtLoginMirrorsTheDesktopAndToldFailuresInTheNote)
{
    using Status = LoginItemPort::Status;
    struct Case {
        Status status;
        bool on;
        bool note;
    };
    // Only enabled counts as on. Of the three that read as off, requiresApproval alone comes with
    // a note.
    const Case statuses[] = {{Status::notRegistered, false, false},
                             {Status::enabled, true, false},
                             {Status::requiresApproval, false, true},
                             {Status::notFound, false, false}};
    for (const Case& c : statuses) {
        Prefs p;
        p.item->status = c.status;
        auto prefs = p.make();
        EXPECT_EQ(prefs->launchAtLogin(), c.on) << int(c.status);
        EXPECT_EQ(prefs->launchAtLoginNote().has_value(), c.note) << int(c.status);
    }

    Prefs p;
    auto prefs = p.make();
    prefs->setLaunchAtLogin(true);
    EXPECT_TRUE(prefs->launchAtLogin());
    EXPECT_FALSE(prefs->launchAtLoginNote());

    // A failed removal leaves the switch on and says why, until the next refresh.
    p.item->failure = QStringLiteral("не удалось удалить файл автозапуска.");
    {
        // Told in the note only.
        test::LogCapture log("ru.soluvan.qelt.desktop-prefs", true);
        prefs->setLaunchAtLogin(false);
        EXPECT_TRUE(log.captured().empty());
    }
    EXPECT_TRUE(prefs->launchAtLogin());
    EXPECT_EQ(prefs->launchAtLoginNote(), QStringLiteral("Не удалось изменить: не удалось удалить файл автозапуска."));
    // The fake's failure is still set here, yet the note goes: refreshing reads the status and
    // asks for no change, which is why asked holds just the two assignments below.
    prefs->refreshLaunchAtLogin();
    EXPECT_FALSE(prefs->launchAtLoginNote());
    EXPECT_EQ(p.item->asked, (std::vector<bool>{true, false}));
}

// The Exec value is read as a string (one level of backslashes) before its quoting, and
// "%" opens a field code: each character of the path comes out as itself.
TEST(XdgAutostartLoginItem, TheExecLineKeepsEveryCharacterOfTheProgramsPath)
{
    struct Row {
        const char* program;
        const char* exec;
    };
    // Two levels of escaping add up. A quote in the path becomes \" by the quoting and \\" once
    // the string level doubles the backslash; a backslash becomes two and then four. A percent
    // sign is only doubled, with no backslash.
    const Row rows[] = {
        {"/opt/qelt/QeltMac", R"(Exec="/opt/qelt/QeltMac" --hidden)"},
        {"/opt/Qelt \"Mac\"/QeltMac", R"(Exec="/opt/Qelt \\"Mac\\"/QeltMac" --hidden)"},
        {"/opt/a\\b/QeltMac", R"(Exec="/opt/a\\\\b/QeltMac" --hidden)"},
        {"/opt/100%/QeltMac", R"(Exec="/opt/100%%/QeltMac" --hidden)"},
        {"/opt/$HOME `x`/QeltMac", R"(Exec="/opt/\\$HOME \\`x\\`/QeltMac" --hidden)"},
    };
    for (const Row& row : rows) {
        const QList<QByteArray> lines = XdgAutostartLoginItem::entry(QString::fromUtf8(row.program)).split('\n');
        EXPECT_TRUE(lines.contains(QByteArray(row.exec))) << row.program << "\n" << lines.join('\n').toStdString();
    }
}

TEST(XdgAutostartLoginItem, WritesRemovesAndMendsTheEntry)
{
    QTemporaryDir home;
    // Neither level of this folder exists yet, so switching on has to create both. The program is
    // never created either: the entry is written without it.
    const QString folder = home.filePath(QStringLiteral("config/autostart"));
    const QString program = home.filePath(QStringLiteral("bin/Qelt \"Mac\""));
    XdgAutostartLoginItem item(folder, program);
    EXPECT_EQ(item.status(), LoginItemPort::Status::notRegistered);

    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemPort::Status::enabled);
    QFile file(item.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The path is quoted as desktop entries quote, with the start-hidden flag.
    EXPECT_TRUE(text.contains(("Exec=\"" + home.filePath(QStringLiteral("bin/Qelt \\\\\"Mac\\\\\"")) + "\" --hidden\n").toUtf8()))
        << text.toStdString();

    // An entry of a program that moved is written again for this one, only when mended.
    XdgAutostartLoginItem moved(folder, home.filePath(QStringLiteral("elsewhere/QeltMac")));
    // The entry still names the first program, yet an item for another one in the same folder
    // reports enabled: the status does not depend on the path in the Exec line.
    EXPECT_EQ(moved.status(), LoginItemPort::Status::enabled);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
    file.close();
    moved.mend();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("elsewhere/QeltMac\" --hidden"));
    file.close();

    ASSERT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_EQ(item.status(), LoginItemPort::Status::notRegistered);
    EXPECT_EQ(item.setEnabled(false), std::nullopt); // nothing to remove is no failure

    // A file where the folder should be: the write fails, in words.
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a regular file cannot be made whatever the user's rights are, so this fails
    // for an administrator as well.
    XdgAutostartLoginItem refused(home.filePath(QStringLiteral("blocked/autostart")), program);
    const std::optional<QString> failure = refused.setEnabled(true);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("нет доступа к папке автозапуска"))) << failure->toStdString();
    EXPECT_EQ(refused.status(), LoginItemPort::Status::notRegistered);
}

} // namespace
