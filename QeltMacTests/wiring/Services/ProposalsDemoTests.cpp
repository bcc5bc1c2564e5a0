// The demo's proposals chats as the administrator sees them: a member's question put to
// the vote and a proposal placed in the calendar open the create forms filled from the
// message, in a sheet over the pane, and what the form sends reaches the family's lists.

#include "ChatPaneServerFixture.h"

#include "Community/EventPages.h"
#include "Community/PollPages.h"
#include "PaneNavigation/PaneSheet.h"

#include "CommunityServices/CommunityServices.h"
#include "Events/EventsText.h"
#include "Polls/PollsText.h"

#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;
using Kind = ChatMessageAction::Kind;

// The text serves twice: it finds the seeded message in the feed, and it is what the create form
// must be filled with. It must therefore equal the demo's message exactly.
struct Proposal {
    QString chatId;
    QString systemKey;
    QString text;
};

// Looks through the menu's list of actions, so no menu has to be opened on the screen.
bool offers(const ChatMessageMenu& menu, Kind kind)
{
    return std::any_of(menu.actions.begin(), menu.actions.end(),
                       [kind](const ChatMessageAction& action) { return action.kind == kind; });
}

// The pane of the proposals chat and its seeded message, once the feed has it.
std::optional<ChatMessage> openProposal(SignedInApp& app, const Proposal& proposal, ChatPane*& pane)
{
    // The pane is handed back through the reference even when no message is found, so callers
    // check the returned message before they use the pane.
    pane = app.openChat(ChatRoute::make(proposal.chatId, QStringLiteral("Предложения"), std::nullopt,
                                        QStringLiteral("group"), proposal.systemKey));
    ChatRoomModel* room = liveRoom(pane);
    if (!room)
        return std::nullopt;
    // The wait's own result is dropped: after a timeout the lookup below gives an empty optional,
    // and the caller's assertion reports it.
    waitUntil([&] { return accepted(*room, proposal.text).has_value(); }, patience);
    return accepted(*room, proposal.text);
}

// Waits until a sheet exists and holds a form of the wanted type, since either may appear later
// than the press. After a timeout the result is null, though `sheet` may already point to a sheet
// with another content.
template<typename Form>
Form* sheetForm(SignedInApp& app, QPointer<PaneSheet>& sheet)
{
    waitUntil([&] { return (sheet = app.view->findChild<PaneSheet*>()) && sheet->findChild<Form*>(); }, patience);
    return sheet ? sheet->findChild<Form*>() : nullptr;
}

} // namespace

TEST(ProposalsDemo, AnAdministratorPutsAQuestionToTheVoteFromItsMessage)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    // Held by pointer so that the test can destroy the application before it stops the server.
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("dima"), QStringLiteral("dima-demo")));

    const Proposal proposal{QStringLiteral("proposals-voting"), QStringLiteral("voting"),
                            QStringLiteral("Давайте проголосуем, где встречать Новый год.")};
    ChatPane* pane = nullptr;
    const std::optional<ChatMessage> message = openProposal(*app, proposal, pane);
    ASSERT_TRUE(message);
    // Two separate conditions: the menu offers the action for this message, and the pane is able
    // to carry it out.
    ASSERT_TRUE(offers(liveRoom(pane)->menu(*message), Kind::putToVote));
    ASSERT_TRUE(pane->canPerform(Kind::putToVote));

    pane->handleAction(ChatMessageAction::of(Kind::putToVote), *message);
    QPointer<PaneSheet> sheet;
    CreatePollView* form = sheetForm<CreatePollView>(*app, sheet);
    ASSERT_TRUE(form);
    EXPECT_EQ(sheet->windowTitle(), PollsText::createTitle);
    // The draft is what gets sent and the field is what the user sees, so both are compared with
    // the message.
    EXPECT_EQ(form->draft().question, proposal.text);
    EXPECT_EQ(form->questionField()->toPlainText(), proposal.text);

    // The form opens with two option fields, and both get a text before it is submitted.
    const QList<QLineEdit*> options = form->optionFields();
    ASSERT_EQ(options.size(), 2);
    options[0]->setText(QStringLiteral("Дома"));
    options[1]->setText(QStringLiteral("На даче"));
    // A direct call in place of a button press. The sheet pointer turns null if the sheet is
    // deleted, which is why the wait below accepts either a missing or a hidden sheet.
    form->submit();
    // The form's success closes the sheet, and the poll is in the lists.
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, patience));
    // The list is read through a store of its own, so the poll must have come back from the server
    // and not merely stayed in the form.
    auto polls = app->services->community().current()->pollsStore(std::nullopt);
    polls->load();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The items are an optional that can be empty until the load ends, so it is checked
            // before its range is walked.
            return polls->items() && std::any_of(polls->items()->begin(), polls->items()->end(),
                                                 [&](const Poll& poll) { return poll.question == proposal.text; });
        },
        patience));

    // The order matters: the chat closes, the store obtained from the application's services is
    // let go, the application is destroyed, and the server stops last, when no client of this test
    // is left.
    ASSERT_TRUE(app->closeChat());
    polls.reset();
    app.reset();
    EXPECT_TRUE(server.stop());
}

TEST(ProposalsDemo, AnAdministratorPlacesAProposalInTheCalendar)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("dima"), QStringLiteral("dima-demo")));

    const Proposal proposal{QStringLiteral("proposals-events"), QStringLiteral("events"),
                            QStringLiteral("Предлагаю в июле сходить всей семьёй в поход на озеро.")};
    ChatPane* pane = nullptr;
    const std::optional<ChatMessage> message = openProposal(*app, proposal, pane);
    ASSERT_TRUE(message);
    ASSERT_TRUE(offers(liveRoom(pane)->menu(*message), Kind::placeInCalendar));

    // Taken before the press, so it can only be earlier than the moment the form counts from. For
    // a press 5 ms later the draft starts at least 24 h and 5 ms after this, which passes the
    // lower bound of 86,400,000,000 microseconds.
    const Date before = Date::now();
    pane->handleAction(ChatMessageAction::of(Kind::placeInCalendar), *message);
    QPointer<PaneSheet> sheet;
    CreateEventView* form = sheetForm<CreateEventView>(*app, sheet);
    ASSERT_TRUE(form);
    EXPECT_EQ(sheet->windowTitle(), EventsText::createTitle);
    EXPECT_EQ(form->draft().title, proposal.text);
    // A day from the press.
    EXPECT_GE(form->draft().startsAt.microsecondsSinceEpoch, before.microsecondsSinceEpoch + 86'400'000'000LL);
    // Nothing is typed first: the title from the message and the suggested start are enough for
    // the form to be accepted.
    form->submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, patience));

    ASSERT_TRUE(app->closeChat());
    app.reset();
    EXPECT_TRUE(server.stop());
}
