// The pane's Esc steps, the main window's close and info requests, and the action
// bodies that only start a room operation.

#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPaneCommands.h"
#include "CommandFakes.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

using test::CommandRoom;
using test::message;

// Both the pane and the state's open chat are made from this route, so they name the same chat.
// The info request tests rely on its id: "c1" belongs to this pane and "c9" does not.
ChatRoute route(const QString& chatId = u"c1"_qs)
{
    return ChatRoute::make(chatId, u"Аня"_qs, u"u2"_qs, u"direct"_qs);
}

// Keeps a pointer to a flag owned by the test's fixture, so a test can start a recording after the
// fake was handed over and see the cancel in the same flag. The flag has to outlive the fake.
class FakeRecording final : public ChatVoiceRecording {
public:
    explicit FakeRecording(bool* on) : m_on(on) {}
    bool recording() const override { return *m_on; }
    void cancelRecording() override { *m_on = false; }

private:
    bool* m_on;
};

// A pane over the room with its commands, following the state; shown unless asked.
struct Commanded {
    // The chat is opened in the state before the commands follow it, and showing comes last. With
    // `show` false a test can therefore change the state while the pane is still hidden.
    explicit Commanded(bool show = true)
    {
        ChatFeedOptions setup;
        setup.animateScrolls = false;
        pane = std::make_unique<ChatPane>(route(), &room, std::move(setup));
        operations = &room;
        commands = new ChatPaneCommands(*pane);
        commands->setRecording(std::make_unique<FakeRecording>(&recording));
        state.setOpenChat(route());
        commands->follow(state);
        pane->feed()->setWindowVisibleOverride(true);
        pane->resize(600, 500);
        if (show)
            this->show();
    }
    void show()
    {
        pane->show();
        QApplication::processEvents();
    }
    // The key goes to the given widget, or to the composer's field. A widget that accepts it keeps
    // it from its parents, so where it is sent matters.
    void pressEscape(QWidget* where = nullptr)
    {
        QTest::keyClick(where ? where : pane->textField(), Qt::Key_Escape);
    }

    // Members are destroyed in reverse order, so the pane goes before the recording flag, the
    // state and the room that were handed to it or its commands. Keep it declared after them.
    CommandRoom room;
    MainState state;
    bool recording = false;
    std::unique_ptr<ChatPane> pane;
    CommandRoom* operations = nullptr;
    ChatPaneCommands* commands = nullptr;
};

// The first six rows clear one more leading fact each time, down to none, which closes the chat.
// The last three leave gaps: with the third and fifth facts set the step is still exitSelection,
// so a later fact does not outrank an earlier one.
TEST(ChatEscape, EachPressTakesOnlyTheFirstStepThatHolds)
{
    using Step = ChatEscapeStep;
    struct Case {
        ChatEscapeFacts facts;
        Step step;
    };
    const Case cases[] = {
        {{true, true, true, true, true}, Step::cancelRecording},
        {{false, true, true, true, true}, Step::closeInfo},
        {{false, false, true, true, true}, Step::exitSelection},
        {{false, false, false, true, true}, Step::cancelReply},
        {{false, false, false, false, true}, Step::cancelEdit},
        {{false, false, false, false, false}, Step::closeChat},
        {{true, false, false, false, false}, Step::cancelRecording},
        {{false, false, true, false, false}, Step::exitSelection},
        {{false, false, true, false, true}, Step::exitSelection},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatEscapeStep(c.facts), c.step) << int(c.step);
}

TEST(ChatPaneCommands, EscapeStepsBackOneStatePerPressAndClosesTheChatLast)
{
    Commanded c;
    c.recording = true;
    // The recording and the panel are both on before the first press, so a press that undid two
    // states at once would fail the check that the panel is still open.
    c.commands->panels()->setInfoOpen(true);
    c.pressEscape();
    EXPECT_FALSE(c.recording);
    EXPECT_TRUE(c.commands->panels()->infoOpen());
    c.pressEscape();
    EXPECT_FALSE(c.commands->panels()->infoOpen());

    // A selection is left before anything of the composer, and the chat stays open.
    c.room.toggleSelected(u"m1"_qs);
    // The reply waits together with the selection. The count stays 0 after one press and becomes 1
    // after the next, which fixes their order.
    c.room.startReply(message(u"m2"_qs));
    c.pressEscape();
    EXPECT_TRUE(c.room.selected().isEmpty());
    EXPECT_EQ(c.room.cancelledReplies, 0);
    c.pressEscape();
    EXPECT_EQ(c.room.cancelledReplies, 1);
    EXPECT_TRUE(c.state.openChat().has_value());

    c.room.startEdit(message(u"m3"_qs));
    c.pane->textField()->setText(u"правка"_qs);
    c.pressEscape();
    EXPECT_EQ(c.room.cancelledEdits, 1);
    EXPECT_TRUE(c.pane->textField()->text().isEmpty());
    // The last press needs an open chat to close, so the test stops here if the edit's press has
    // already closed it.
    ASSERT_TRUE(c.state.openChat().has_value());

    c.pressEscape();
    EXPECT_FALSE(c.state.openChat().has_value());
}

TEST(ChatPaneCommands, EscapeOnAnEditGivesBackTheDraftTheEditInterrupted)
{
    Commanded c;
    c.pane->textField()->setText(u"черновик"_qs);
    ChatMessage mine = message(u"m3"_qs, u"было"_qs);
    mine.senderId = u"u1"_qs;
    // The edit starts through the pane's action and not through the room, because it is the pane's
    // field that has to swap the draft for the message's text and later swap it back.
    c.pane->handleAction(ChatMessageAction::of(ChatMessageAction::Kind::edit), mine);
    ASSERT_EQ(c.pane->textField()->text(), u"было"_qs);
    c.pressEscape();
    EXPECT_EQ(c.room.cancelledEdits, 1);
    EXPECT_EQ(c.pane->textField()->text(), u"черновик"_qs) << "the draft is not lost";
}

// A field that ends something of its own on Esc, as an in-chat search does.
class ClosingField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int closed = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            ++closed;
            // Accepting the event stops Qt from passing the key on to the parent widget, so the
            // pane does not see this Esc.
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

TEST(ChatPaneCommands, EscapeTakenInsideThePaneNeverClosesTheChat)
{
    Commanded c;
    // The field is a child of the pane, so an Esc it left unaccepted would travel up to the pane.
    // That makes the chat staying open a real result of the accepted key.
    auto* search = new ClosingField(c.pane.get());
    search->show();
    c.pressEscape(search);
    EXPECT_EQ(search->closed, 1);
    EXPECT_TRUE(c.state.openChat().has_value());
    // The feed passes Esc on like the composer's field.
    c.pressEscape(c.pane->feed());
    EXPECT_FALSE(c.state.openChat().has_value());
}

TEST(ChatPaneCommands, OnlyACloseRequestClosesTheChatWhateverTheComposerHolds)
{
    Commanded c;
    c.pane->textField()->setText(u"черновик"_qs);
    c.room.startReply(message(u"m1"_qs));
    // The other requests go first, with a draft and a reply present, and the chat must survive
    // each one. The close request then works with the same draft and reply still there.
    for (MainState::Request other : {MainState::Request::focusSearch, MainState::Request::searchInChat,
                                     MainState::Request::newChat, MainState::Request::archive}) {
        c.state.send(other);
        ASSERT_TRUE(c.state.openChat().has_value()) << int(other);
    }
    c.state.send(MainState::Request::closeChat);
    EXPECT_FALSE(c.state.openChat().has_value());
}

TEST(ChatPaneCommands, AWriteRequestGivesTheComposerTheKeysWhereverTheyWere)
{
    Commanded c;
    c.pane->activateWindow();
    // A widget has the keyboard focus only in an active window, so without this wait both focus
    // checks could fail for reasons unrelated to the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.pane.get()));
    c.pane->feed()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(c.pane->feed()->hasFocus());
    c.state.send(MainState::Request::writeInChat);
    QApplication::processEvents();
    EXPECT_TRUE(c.pane->textField()->hasFocus());
    EXPECT_TRUE(c.state.openChat().has_value());
}

TEST(ChatPaneCommands, APendingInfoRequestIsTakenOnlyByItsOwnChat)
{
    struct Case {
        const char* name;
        std::optional<QString> pending;
        bool alreadyOpen;
        // The pending id expected after the request: a request that was taken is cleared to
        // nullopt, one for another chat keeps its id.
        std::optional<QString> left;
        bool open;
        int toggles;
    };
    const Case cases[] = {
        {"another chat's waits", u"c9"_qs, false, u"c9"_qs, false, 0},
        {"this chat's opens the panel", u"c1"_qs, false, std::nullopt, true, 1},
        {"an open panel stays open", u"c1"_qs, true, std::nullopt, true, 0},
    };
    for (const Case& k : cases) {
        Commanded c;
        c.commands->panels()->setInfoOpen(k.alreadyOpen);
        // The spy starts after the panel's initial state is set, so opening it for the third case
        // is not counted and 0 means the request itself changed nothing.
        QSignalSpy toggled(c.commands->panels(), &ChatPanels::infoOpenChanged);
        c.state.setPendingInfoChatId(k.pending);
        EXPECT_EQ(c.state.pendingInfoChatId(), k.left) << k.name;
        EXPECT_EQ(c.commands->panels()->infoOpen(), k.open) << k.name;
        EXPECT_EQ(toggled.count(), k.toggles) << k.name;
    }
}

TEST(ChatPaneCommands, AnInfoRequestMadeBeforeThePaneShowsIsTakenWhenItShows)
{
    Commanded c(false);
    c.state.setPendingInfoChatId(u"c1"_qs);
    // While the pane is hidden the request stays in the state untouched. Showing the pane is what
    // takes it, with no second request sent.
    EXPECT_EQ(c.state.pendingInfoChatId(), u"c1"_qs);
    EXPECT_FALSE(c.commands->panels()->infoOpen());
    c.show();
    EXPECT_FALSE(c.state.pendingInfoChatId().has_value());
    EXPECT_TRUE(c.commands->panels()->infoOpen());
}

TEST(ChatPaneCommands, TheHeadersTitleTogglesTheInfoPanel)
{
    Commanded c;
    // The signal is emitted directly, so this covers the link from the header to the panel and not
    // the click on the title.
    Q_EMIT c.pane->header()->infoToggleRequested();
    EXPECT_TRUE(c.commands->panels()->infoOpen());
    c.pressEscape();
    EXPECT_FALSE(c.commands->panels()->infoOpen());
    EXPECT_TRUE(c.state.openChat().has_value());
}

TEST(ChatPaneCommands, TheActionBodiesStartTheirOneRoomOperation)
{
    using Kind = ChatMessageAction::Kind;
    struct Case {
        Kind kind;
        bool handled;
        QStringList noted;
    };
    const Case cases[] = {
        {Kind::retry, true, {u"retry"_qs}},
        {Kind::openDirectChat, true, {u"direct m1"_qs}},
        {Kind::unpin, true, {u"unpin m1"_qs}},
        {Kind::copy, false, {}},
        {Kind::reply, false, {}},
    };
    for (const Case& k : cases) {
        Commanded c;
        // A kind the commands do not handle returns false and leaves the room's notes empty, as
        // copy and reply do. Comparing the whole list also catches a second operation: unpin on
        // "m1" must note exactly "unpin m1".
        EXPECT_EQ(c.commands->perform(ChatMessageAction::of(k.kind), message(u"m1"_qs)), k.handled) << int(k.kind);
        EXPECT_EQ(c.operations->noted, k.noted) << int(k.kind);
    }
}

} // namespace
} // namespace qelt
