// A chat walked with the keys alone, as a person who uses no pointer walks it, in the
// narrowest window the program allows and a wide one, dark and light: Сергей writes and
// deletes through the server while Анна's program shows it live; Анна opens the chat from
// the list, answers (pending, then sent), edits, reacts to and deletes her own message, and
// goes back to the list. From a running call she goes to its chat and hangs up. What a screen
// reader hears is read from the tree at each step; each state leaves a capture of her windows
// in the flow's output folder for whoever reviews the look.
#include "KeyWalk.h"

#include <algorithm>

namespace qelt::e2e {
namespace {

// Both helpers read the feed's children afresh on each try, so a row added, renamed or removed
// during the wait is judged by its present name.
class ChatWalk : public KeyWalk {
protected:
    // The feed's row whose name says all the parts.
    Element bubble(Person& who, const Element& feed, const std::vector<std::string>& parts,
                   std::chrono::milliseconds timeout = 20s)
    {
        // Filled by the try that succeeds and returned afterwards. The first row that fits wins,
        // so the parts must tell the wanted message from its neighbours.
        Element found;
        std::string wanted;
        for (const std::string& part : parts)
            wanted += " «" + part + "»";
        waitUntil(
            who,
            [&] {
                for (const Element& row : feed.children()) {
                    // A row that is in the tree but off the screen does not count as a message
                    // seen.
                    if (row.role() != "list item" || !row.showing())
                        continue;
                    const std::string name = row.name();
                    // All the parts must be in one row's name, in any order. The full stop
                    // matters: «Да, жду тебя.» is not found in «Да, жду тебя дома.», so the old
                    // wording cannot pass for the edited one.
                    if (std::all_of(parts.begin(), parts.end(),
                                    [&](const std::string& p) { return name.find(p) != std::string::npos; })) {
                        found = row;
                        return true;
                    }
                }
                return false;
            },
            "a message reading" + wanted, timeout);
        return found;
    }

    // Passes at once when no showing row holds the part, an empty feed included, so it proves a
    // deletion only after the same text was seen in the feed.
    void bubbleGone(Person& who, const Element& feed, const std::string& part)
    {
        waitUntil(
            who,
            [&] {
                for (const Element& row : feed.children())
                    if (row.role() == "list item" && row.showing() && row.name().find(part) != std::string::npos)
                        return false;
                return true;
            },
            "the message «" + part + "» to go from the feed");
    }
};

class ChatWalkFromACall : public ChatWalk {};

// The steps build on one another: each finds its message by the wording an earlier step left, and
// the last expects the list as the deletions made it.
TEST_P(ChatWalk, AChatIsWalkedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    const std::string sergey = signInByREST("sergey");
    const std::string chat = "/api/chats/dm-sergey";

    startWithKeys(anna, walk);
    const Element list = waitFor(anna, named("list", "Чаты"), 30s);
    waitFor(anna, list, Query{"push button", "Сергей", true}, 30s);
    capture(anna, "chat-list");

    step("sergey writes while anna's chat list shows");
    rest("POST", chat + "/messages", "{\"text\":\"Аня, ты дома? Заеду за ключами.\"}", sergey);
    waitFor(anna, list, Query{"push button", "Заеду за ключами.", true}, 20s);
    capture(anna, "list-row-with-new-message");

    step("anna reaches the chat list with Tab and opens Сергей's chat with the arrows and Return");
    tabTo(anna, "the chat list", inList("Чаты"));
    arrowTo(anna, "push button", "Сергей");
    capture(anna, "list-row-focused");
    key(anna, "Return");
    const Element feed = waitFor(anna, named("list", "Сообщения"), 20s);
    bubble(anna, feed, {"Сергей", "Заеду за ключами."});
    step("the chat is marked read once anna sees it");
    // Asked with sergey's token, so the peer in the answer is anna. The opening quote belongs to
    // the match: a null or missing time keeps the wait going.
    waitUntil(
        anna, [&] { return rest("GET", chat + "/read-state", {}, sergey).find("\"peerReadAt\":\"") != std::string::npos; },
        "sergey's server to hear that anna read the chat");
    capture(anna, "chat-open");

    step("sergey writes again into the open chat");
    // The id is kept for the end of the walk, where sergey deletes this very message.
    const std::string second =
        field(rest("POST", chat + "/messages", "{\"text\":\"Буду через десять минут.\"}", sergey), "id");
    bubble(anna, feed, {"Сергей", "Буду через десять минут."});
    // A narrow window shows the chat in the list's place; a wide one both.
    const bool side = list.showing();
    // The answer is taken once, with the chat open, and used again after sergey's deletion, so the
    // window must keep its width until then.
    if (side)
        waitFor(anna, list, Query{"push button", "Буду через десять минут.", true}, 20s);
    capture(anna, "live-message-in-open-chat");

    step("anna answers from the composer, which took the keys when the chat opened: pending, then sent");
    // The text is typed to whatever holds the focus, and no step moves it to the composer first.
    expectFocus(anna, named("text", "Сообщение"), "the chat opened");
    // Holds anna's send for 2500 ms so that «отправляется» can be seen at all. It is set after
    // sergey's messages because his go by the same path and method.
    rest("POST", "/api/__room/delay", "{\"path\":\"" + chat + "/messages\",\"method\":\"POST\",\"ms\":2500}");
    type(anna, "Да, жду тебя.");
    key(anna, "Return");
    // The pending state must be looked for first and captured within the delay; once the send is
    // through, the row reads «отправлено».
    bubble(anna, feed, {"Вы", "Да, жду тебя.", "отправляется"}, 5s);
    capture(anna, "own-message-pending");
    bubble(anna, feed, {"Вы", "Да, жду тебя.", "отправлено"});
    expectFocus(anna, named("text", "Сообщение"), "after the send");
    capture(anna, "own-message-sent");

    step("anna edits her message from its menu");
    tabTo(anna, "the messages", inList("Сообщения"), true);
    arrowTo(anna, "list item", "Да, жду тебя.", "Up");
    chooseInMenu(anna, {"Редактировать"});
    expectFocus(anna, named("text", "Сообщение"), "the edit begins");
    // The composer holds the old wording when the edit begins; selecting it all makes the typing
    // replace it rather than add to it.
    key(anna, "ctrl+a");
    type(anna, "Да, жду тебя дома.");
    capture(anna, "editing");
    key(anna, "Return");
    bubble(anna, feed, {"Вы", "Да, жду тебя дома.", "изменено"});
    capture(anna, "edited");

    step("anna reacts to Сергей's message from its menu");
    tabTo(anna, "the messages", inList("Сообщения"), true);
    arrowTo(anna, "list item", "Буду через десять минут.", "Up");
    chooseInMenu(anna, {"Реакция", "👍"});
    // The reaction is looked for inside this row, so a like on another message cannot satisfy the
    // wait.
    const Element theirs = bubble(anna, feed, {"Буду через десять минут."});
    waitFor(anna, theirs, Query{"", "👍 1", true}, 10s);
    capture(anna, "reaction");

    step("anna deletes her own message from its menu");
    // No Tab comes first: the keys are still among the messages after the reaction, and her
    // answer, being newer, lies below Сергей's message.
    arrowTo(anna, "list item", "Да, жду тебя дома.", "Down");
    chooseInMenu(anna, {"Удалить"});
    step("the question starts on «Отмена»; anna steps to «Удалить»");
    // With the focus on «Отмена», Return would keep the message; the step to «Удалить» has to come
    // before it.
    expectFocus(anna, button("Отмена"), "the question opens");
    capture(anna, "delete-question");
    tabTo(anna, button("Удалить"));
    key(anna, "Return");
    bubbleGone(anna, feed, "Да, жду тебя дома.");
    capture(anna, "own-message-deleted");

    step("sergey deletes his message; anna's open chat and list let it go");
    rest("DELETE", chat + "/messages/" + second, {}, sergey);
    bubbleGone(anna, feed, "Буду через десять минут.");
    if (side)
        waitGone(anna, Query{"push button", "Буду через десять минут.", true}, 20s);
    capture(anna, "their-message-deleted");

    step("anna closes the chat with Escape: the list is back with the focus on its row");
    key(anna, "Escape");
    // With her answer and sergey's second message deleted, his first is the newest again, so the
    // row reads that text after his name.
    expectFocus(anna, Query{"push button", "Сергей, Аня, ты дома? Заеду за ключами.", true}, "the chat closed");
    capture(anna, "back-in-the-list");
}

// From a running call back to the chat with the other person, all with the keys.
TEST_F(ChatWalkFromACall, TheChatOpensFromARunningCallWithTheKeysAlone)
{
    // Only anna's side is walked with the keys; sergey answers with a click.
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    anna.startSoundServer(false);
    sergey.startSoundServer(false);
    startAndSignIn(anna);
    startAndSignIn(sergey);
    waitFor(sergey, Query{"push button", "Анна", true}, 30s);

    step("anna opens Сергей's chat and calls him from its header with the keys");
    const Element list = waitFor(anna, named("list", "Чаты"), 30s);
    waitFor(anna, list, Query{"push button", "Сергей", true}, 30s);
    tabTo(anna, "the chat list", inList("Чаты"));
    arrowTo(anna, "push button", "Сергей");
    key(anna, "Return");
    waitFor(anna, named("list", "Сообщения"), 20s);
    tabTo(anna, button("Позвонить"), true);
    key(anna, "space");
    const Element screen = waitFor(anna, named("filler", "Звонок"), 20s);
    // Climbs from the element through its parents, the element itself included. With nothing
    // focused the loop does not run and the answer is false, so the wait goes on.
    const auto inScreen = [&](const Element& e) {
        for (Element up = e; up; up = up.parent())
            if (up.sameAs(screen))
                return true;
        return false;
    };
    step("a screen reader hears the call screen named for its call");
    waitFor(anna, screen, Query{"panel", "Звонок: Сергей", false}, 10s);
    step("the call screen takes the keys as it opens");
    waitUntil(anna, [&] { return inScreen(focused(anna)); }, "the focus in the call screen", 10s);
    step("sergey answers");
    click(sergey, button("Принять"), 30s);
    waitFor(anna, button("Завершить"), 30s);
    capture(anna, "call-running");

    step("anna steps to «Открыть переписку» and presses it");
    tabTo(anna, button("Открыть переписку, звонок продолжится"));
    key(anna, "space");

    step("the chat with Сергей is in the main window, its composer with the keys, the call goes on");
    const Element window = waitFor(anna, named("frame", "VAMO"));
    // Searched under the main window alone, so a list in another window of the program would not
    // do.
    const Element feed = waitFor(anna, window, named("list", "Сообщения"), 20s);
    // No step here sends this message: it comes from the chat's history and shows that the right
    // chat opened.
    waitFor(anna, feed, Query{"list item", "Во сколько ужин?", true}, 20s);
    expectFocus(anna, named("text", "Сообщение"), "the chat opened from the call");
    waitFor(anna, window, button("Вернуться к звонку"));
    capture(anna, "chat-from-call");

    step("anna hangs up with the call's shortcut from the chat");
    // Pressed while the composer has the focus, so the shortcut must work outside the call screen.
    // Both sides are then checked for the end of the call.
    key(anna, "ctrl+shift+e");
    waitGone(anna, button("Вернуться к звонку"), 10s);
    waitGone(sergey, button("Завершить"), 10s);
}

// Runs the walk once for each entry of keyWalks, with the entry's name ending the test's name.
// GoogleTest needs these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, ChatWalk, ::testing::ValuesIn(keyWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt::e2e
