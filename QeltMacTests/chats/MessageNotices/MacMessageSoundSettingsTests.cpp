// The message sound block of the notification settings.

#include "MessageNotices/MacMessageSoundSettings.h"

#include "Account/LocalSettingsStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

using namespace qelt;
using State = MessageSoundSyncState;

namespace {

struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    std::unique_ptr<LocalSettingsStore> store;
    bool inCall = false;
    QStringList log;
    std::unique_ptr<MacMessageSoundSettings> block;

    explicit Fixture(const char* stored = nullptr)
    {
        if (stored)
            defaults.set(LocalSettings::Key::messageSound, QString::fromUtf8(stored));
        store = std::make_unique<LocalSettingsStore>(settings);
        MacMessageSoundSettings::Links links;
        links.inCall = [this] { return inCall; };
        links.preview = [this](MessageSoundChoice c) { log << u"preview "_qs + rawValue(c); };
        links.registerPushToken = [this] { log << QStringLiteral("register"); };
        block = std::make_unique<MacMessageSoundSettings>(*store, State::local, links);
    }
    void pick(MessageSoundChoice choice)
    {
        const int index = block->picker()->findData(rawValue(choice));
        block->picker()->setCurrentIndex(index);
        Q_EMIT block->picker()->activated(index);
    }
};

} // namespace

TEST(MacMessageSoundSettings, ListsTheSixChoicesAndShowsTheStoredOne)
{
    Fixture f("vamo_pulse_103.wav");
    ASSERT_EQ(f.block->picker()->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.block->picker()->itemText(i), title(allCases<MessageSoundChoice>[size_t(i)]));
    EXPECT_EQ(f.block->picker()->currentText(), QStringLiteral("VAMO — Импульс"));
    EXPECT_EQ(Fixture("whatever.wav").block->picker()->currentText(), QStringLiteral("Системный по умолчанию"));
}

TEST(MacMessageSoundSettings, AChoiceStoresPreviewsAndRegisters)
{
    struct Row {
        MessageSoundChoice choice;
        bool inCall;
        QStringList log;
    };
    const std::vector<Row> rows{
        {MessageSoundChoice::vamoBell, false, {QStringLiteral("preview vamo_bell_103.wav"), QStringLiteral("register")}},
        {MessageSoundChoice::vamoBell, true, {QStringLiteral("register")}},
        {MessageSoundChoice::silent, false, {QStringLiteral("register")}},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.inCall = row.inCall;
        f.pick(row.choice);
        EXPECT_EQ(f.defaults.string(LocalSettings::Key::messageSound), rawValue(row.choice));
        EXPECT_EQ(f.store->messageSound(), row.choice);
        EXPECT_EQ(f.log, row.log) << rawValue(row.choice).toStdString() << row.inCall;
    }
}

TEST(MacMessageSoundSettings, TheNoteFollowsTheSyncState)
{
    Fixture f;
    for (State state : allCases<State>) {
        f.block->setSync(state);
        const bool shown = state == State::sending || state == State::pendingBackend || state == State::failed;
        EXPECT_EQ(!f.block->note()->isHidden(), shown);
        if (shown) {
            EXPECT_TRUE(f.block->note()->text().startsWith(QStringLiteral("Звук сохранён на этом компьютере")));
            EXPECT_EQ(f.block->note()->text().count(QStringLiteral("на этом компьютере")), 1);
        }
    }
}

TEST(MacMessageSoundSettings, TheLabelSitsBesideThePickerAndTheNoteEightBelow)
{
    Fixture f;
    f.block->setSync(State::sending);
    f.block->resize(420, f.block->sizeHint().height());
    f.block->show();
    QCoreApplication::processEvents();
    const QComboBox* picker = f.block->picker();
    const QLabel* label = f.block->findChild<QLabel*>();
    ASSERT_NE(label, f.block->note());
    EXPECT_EQ(label->text(), QStringLiteral("Звук сообщений"));
    EXPECT_LT(label->geometry().right(), picker->geometry().left());
    EXPECT_NEAR(label->geometry().center().y(), picker->geometry().center().y(), 1);
    const int rowBottom = std::max(label->geometry().bottom(), picker->geometry().bottom());
    EXPECT_EQ(f.block->note()->geometry().top() - rowBottom - 1, 8);
    EXPECT_EQ(label->geometry().left(), 0);
}

// The note is secondary text (not the palette's secondary accent), in the theme in force.
TEST(MacMessageSoundSettings, TheNoteIsInTheSecondaryTextColourOfTheThemeInForce)
{
    Fixture f;
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    EXPECT_EQ(f.block->note()->palette().color(QPalette::WindowText), before.textSecondary);
    KitColors other = before;
    other.textSecondary = QColor(0x4b, 0x2d, 0x69);
    theme.setColors(other);
    EXPECT_EQ(f.block->note()->palette().color(QPalette::WindowText), other.textSecondary);
    theme.setColors(before);
}
