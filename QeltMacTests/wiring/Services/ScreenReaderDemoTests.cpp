// The demo read through the accessibility tree, as a screen reader reads it: the sign-in
// page, the main window with its rail and sections, the chat list, an open chat (header,
// feed and composer) and its info panel each name every control, and a voice message's
// play button is reached inside its message and plays it.

#include "ChatPaneServerFixture.h"
#include "DemoVoiceFiles.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedAccessibility.h"
#include "ChatInfo/ChatInfoPanel.h"
#include "ChatListPane/ChatListPane.h"
#include "Harness/AccessibleTree.h"
#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"
#include "MainView/SectionRail.h"
#include "Account/SettingsTexts.h"
#include "Settings/MediaAutoDownloadSettings090.h"
#include "MediaViewer/MediaDownloadSettings.h"
#include "Profile/MyProfileSheet.h"
#include "Services/ProfileWiring.h"
#include "Services/AppVoicePlayer.h"

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

// Stands in for the sound device: it reports that playback began but makes no sound, so the voice
// player can reach its playing state on a machine without audio.
class SilentOutput final : public VoiceOutput {
public:
    int plays = 0;
    // Sounds at once, as a sink that started.
    void play(std::shared_ptr<const std::vector<float>>, int, qint64, double) override
    {
        ++plays;
        // The signal is queued for the next turn of the event loop, so it arrives after play() has
        // returned and not inside the caller. With this as the context object, it is dropped if
        // the output is destroyed first.
        QTimer::singleShot(0, this, [this] { Q_EMIT started(); });
    }
    void pause() override {}
    void stop() override {}
    void setSpeed(double) override {}
    void seek(qint64) override {}
};

const ChatRoute sergey = ChatRoute::make(QStringLiteral("dm-sergey"), QStringLiteral("Сергей"), QStringLiteral("d2"),
                                         QStringLiteral("direct"));

// Looks at direct children only and wants both the role and the whole name to match. A null parent
// ends the loop at once and gives nullptr, so the result of a failed lookup can be passed straight
// in.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, QAccessible::Role role, const QString& name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (QAccessibleInterface* c = parent->child(i); c && c->role() == role && c->text(QAccessible::Name) == name)
            return c;
    return nullptr;
}

// The visible windows besides the main one (a sheet, the settings window).
std::vector<QWidget*> otherWindows(QWidget* main)
{
    std::vector<QWidget*> found;
    // Qt also lists hidden widgets, open menus and tooltips as top-level, so these are filtered
    // out to leave windows a user would see as separate.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && !w->inherits("QMenu") && !w->inherits("QToolTip"))
            found.push_back(w);
    return found;
}

// Walks each window open besides the main one, and closes it.
void expectOtherWindowsReadable(QWidget* main)
{
    // The loop runs over a list taken beforehand, so closing a window does not disturb it. With no
    // other window open this checks nothing and passes, so a test that expects a window has to
    // wait for it first.
    for (QWidget* window : otherWindows(main)) {
        SCOPED_TRACE(window->metaObject()->className());
        expectReadable(window);
        window->close();
    }
}

} // namespace

TEST(ScreenReaderDemo, TheMainWindowItsChatListAndAnOpenChatNameEveryControl)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    UserDefaults voiceDefaults(UserDefaults::inMemory);
    auto* output = new SilentOutput;
    // Filled in when the services call the factory below, and null until then, which is why the
    // later wait tests it before use.
    AppVoicePlayer* voice = nullptr;
    auto app = std::make_unique<SignedInApp>(server.base(), home.path(), [&](AppServices::Options& options, MainState&) {
        // The factory refers to this test's locals, so they are declared before app and outlive
        // it. The player it makes takes ownership of output, so the factory must run no more than
        // once.
        options.neighbours.makeVoicePlayer = [&] {
            auto player = std::make_unique<AppVoicePlayer>(voiceDefaults, std::unique_ptr<VoiceOutput>(output));
            voice = player.get();
            return player;
        };
    });
    QWidget* root = app->view.get();

    // The sign-in page.
    runTask(app->services->start());
    // The page is awaited before sign-in, since its fields can be read only while it is showing.
    ASSERT_TRUE(waitUntil([&] { return app->view->page() == RootPage::signIn; }, patience));
    expectReadable(root);
    EXPECT_TRUE(findAccessible(root, QAccessible::EditableText, QStringLiteral("Телефон или логин")));
    EXPECT_TRUE(findAccessible(root, QAccessible::EditableText, QStringLiteral("Пароль")));

    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    auto files = std::make_unique<DemoVoiceFiles>(*app->services, server.base(), home.cacheHome());

    // The main window: the rail and the chat list, whose rows say what they show.
    QAccessibleInterface* list = nullptr;
    // The rows arrive after sign-in, so the tree is searched again on each poll and list ends up
    // holding the interface found last. At least four rows must be there before the walk.
    ASSERT_TRUE(waitUntil([&] {
        list = findAccessible(root, QAccessible::List, QStringLiteral("Чаты"));
        return list && list->childCount() > 3;
    }, patience)) << dumpAccessibleTree(root).toStdString();
    expectReadable(root);
    QAccessibleInterface* sergeyRow = nullptr;
    // The comma in the prefix ends the chat's title: "Сергей, ..." matches, while "Сергей Петров,
    // ..." would not. A matching name also shows that the row says more than its title.
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->text(QAccessible::Name).startsWith(QStringLiteral("Сергей, ")))
            sergeyRow = list->child(i);
    ASSERT_TRUE(sergeyRow) << dumpAccessibleTree(root).toStdString();
    EXPECT_EQ(sergeyRow->role(), QAccessible::Button);
    for (MainState::Section section : {MainState::Section::chats, MainState::Section::calls})
        EXPECT_TRUE(findAccessible(root, QAccessible::Button, title(section))) << title(section).toStdString();

    // An open chat: the header, the feed and the composer.
    ChatPane* pane = app->openChat(sergey);
    ASSERT_TRUE(pane);
    ChatFeedView* feed = pane->feed();
    QAccessibleInterface* voiceRow = nullptr;
    // The feed fills in asynchronously, so its interface and children are asked for afresh on each
    // poll. If several voice messages are present, the last one in the feed is kept.
    ASSERT_TRUE(waitUntil([&] {
        QAccessibleInterface* f = QAccessible::queryAccessibleInterface(feed);
        for (int i = 0; f && i < f->childCount(); ++i)
            if (f->child(i)->role() == QAccessible::ListItem
                && f->child(i)->text(QAccessible::Name).contains(QStringLiteral("голосовое сообщение")))
                voiceRow = f->child(i);
        return voiceRow != nullptr;
    }, patience)) << dumpAccessibleTree(feed).toStdString();
    expectReadable(root);
    EXPECT_TRUE(findAccessible(root, QAccessible::StaticText, QStringLiteral("Сергей")));
    EXPECT_TRUE(findAccessible(root, QAccessible::Button, QStringLiteral("Прикрепить")));

    // The voice message's play button is its child, and pressing it plays the message.
    QAccessibleInterface* play = childNamed(voiceRow, QAccessible::Button, MessageRowRules::voicePlayText);
    ASSERT_TRUE(play) << dumpAccessibleTree(feed).toStdString();
    // The link must hold both ways, from button to row and from row to button, because a screen
    // reader moves through the tree in either direction. The rectangles are in screen coordinates,
    // so they can be compared directly.
    EXPECT_EQ(play->parent(), voiceRow);
    EXPECT_EQ(voiceRow->indexOfChild(play), 0);
    EXPECT_TRUE(voiceRow->rect().contains(play->rect()));
    // An interface without actions returns null here, so this stops the test before the press
    // would dereference it.
    ASSERT_TRUE(play->actionInterface());
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return voice && voice->nowPlaying(); }, patience));
    // Playing, the same button says it pauses.
    ASSERT_TRUE(waitUntil([&] { return play->text(QAccessible::Name) == MessageRowRules::voicePauseText; }, patience))
        << play->text(QAccessible::Name).toStdString();

    // The info panel, opened through the header's title button.
    QAccessibleInterface* info = findAccessible(root, QAccessible::Button, QStringLiteral("О контакте"));
    ASSERT_TRUE(info);
    info->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The panel is required to be visible as well as present, since findChild also returns hidden
    // widgets.
    ASSERT_TRUE(waitUntil([&] {
        auto* panel = root->findChild<ChatInfoPanel*>();
        return panel && panel->isVisible();
    }, patience));
    expectReadable(root);

    // The voice files were built on the services inside app, so they go first, and app goes before
    // the server it talks to is stopped.
    files.reset();
    app.reset();
    EXPECT_TRUE(server.stop());
}

TEST(ScreenReaderDemo, EverySectionOfTheRailAndTheSettingsNameEveryControl)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    QWidget* root = app->view.get();
    // Each section through its rail button, as a screen reader presses it.
    for (const MainState::Section section : allCases<MainState::Section>) {
        SCOPED_TRACE(title(section).toStdString());
        // The button is looked up again for each section by the same title() text that names the
        // section, so a button with a missing or different name fails here.
        QAccessibleInterface* button = findAccessible(root, QAccessible::Button, title(section));
        ASSERT_TRUE(button && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(waitUntil([&] { return app->state.section() == section; }, patience));
        // Lets work queued by the section change run before the tree is walked.
        QCoreApplication::processEvents();
        expectReadable(root);
        // A section may bring up a window of its own; closing it here keeps it out of the next
        // section's check.
        expectOtherWindowsReadable(root);
    }
    // The settings window's pages, as the application's menu opens them.
    MediaAutoDownloadSettings090 downloads(app->defaults);
    QTabWidget pages;
    AppServices& services = *app->services;
    MainState& state = app->state;
    // The page gets a function rather than a ready context, so the context is built from the
    // services and state at the moment it is asked for.
    pages.addTab(makeProfileSettingsPage([&services, &state] { return ProfileWiring::context(services, state); }, &pages),
                 SettingsTexts::profile);
    pages.addTab(new MediaDownloadSettings(downloads, &pages), MediaDownloadSettings::kTitle);
    pages.resize(700, 600);
    pages.show();
    for (int i = 0; i < pages.count(); ++i) {
        SCOPED_TRACE(pages.tabText(i).toStdString());
        // A tab widget shows one page at a time, so each is made current before its walk: index 0
        // is the profile page, index 1 the media downloads.
        pages.setCurrentIndex(i);
        QCoreApplication::processEvents();
        expectReadable(&pages);
    }
    pages.hide();
    app.reset();
    EXPECT_TRUE(server.stop());
}

TEST(ScreenReaderDemo, AGroupsInfoPanelTheSearchAndTheNewChatSheetNameEveryControl)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    QWidget* root = app->view.get();

    // The group's info panel with its members.
    ChatPane* pane = app->openChat(ChatRoute::make(QStringLiteral("family"), QStringLiteral("Семья"), std::nullopt,
                                                   QStringLiteral("group")));
    ASSERT_TRUE(pane);
    QAccessibleInterface* info = findAccessible(root, QAccessible::Button, QStringLiteral("О группе"));
    ASSERT_TRUE(info) << dumpAccessibleTree(root).toStdString();
    info->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] {
        auto* panel = root->findChild<ChatInfoPanel*>();
        return panel && panel->isVisible();
    }, patience));
    QCoreApplication::processEvents();
    expectReadable(root);

    // The windows the chat list's header opens.
    for (const QString& name : {QStringLiteral("Поиск (Ctrl+F)"), QStringLiteral("Новый чат (Ctrl+N)")}) {
        SCOPED_TRACE(name.toStdString());
        QAccessibleInterface* button = findAccessible(root, QAccessible::Button, name);
        ASSERT_TRUE(button) << dumpAccessibleTree(root).toStdString();
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A failure here does not end the test, so the second button is still tried. The wait
        // means something on the second round only because the first window was closed at the end
        // of the first.
        EXPECT_TRUE(waitUntil([&] { return !otherWindows(root).empty(); }, patience)) << "no window opened";
        expectReadable(root);
        expectOtherWindowsReadable(root);
    }
    app.reset();
    EXPECT_TRUE(server.stop());
}
