// Safety between people: a blocked person's messages and calls no longer reach the one who
// blocked him; a reported message reaches the administrator's console, who resolves it.
#include "Flow.h"

#include <thread>

namespace qelt::e2e {
namespace {

class Safety : public Flow {
protected:
    // Clicks the middle of the element's box with X button 3, the right one, which opens its menu.
    // The halves are whole numbers: a row at x 100 that is 41 wide is clicked at x 120.
    void rightClick(const Element& element)
    {
        const Rect r = element.extents();
        desktop().input().click(r.x + r.width / 2, r.y + r.height / 2, 3);
    }
};

TEST_F(Safety, ABlockedPersonsMessagesAndCallsNoLongerReachTheBlocker)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    startAndSignIn(anna);
    startAndSignIn(sergey);
    step("anna blocks sergey from their chat's menu");
    click(anna, Query{"push button", "Сергей", true}, 30s);
    waitFor(anna, named("list", "Сообщения"));
    click(anna, button("Ещё"));
    click(anna, named("menu item", "Заблокировать"));
    const Element question = waitFor(anna, Query{"alert", "Заблокировать Сергей", true});
    // Sought inside the alert, so that a button with the same words elsewhere in anna's windows is
    // not pressed instead.
    click(anna, waitFor(anna, question, button("Заблокировать")));
    // Sergey must not write before this text shows: a message sent ahead of the block could still
    // reach anna.
    waitFor(anna, showingText("Вы заблокировали этого человека"), 30s);

    step("sergey writes to anna and calls her");
    click(sergey, Query{"push button", "Анна", true}, 30s);
    const Element his = waitFor(sergey, named("list", "Сообщения"));
    typeInto(sergey, named("text", "Сообщение"), "Ты дома? Позвони мне.");
    key(sergey, "Return");
    // His own list has to show the message first; otherwise its absence at anna's could just mean
    // that it was never entered. The query gives the end of the typed text, which its last
    // argument allows.
    waitFor(sergey, his, Query{"list item", "Позвони мне.", true}, 30s);
    click(sergey, button("Позвонить"));

    step("neither reaches anna");
    // What does not come has no moment to wait for: a ring or a message would be there within this.
    std::this_thread::sleep_for(5s);
    pumpEvents();
    // An empty element from find is the wanted outcome for all three: the list item stands for the
    // message, the two buttons for a ringing call.
    for (const Query& unwanted : {Query{"list item", "Позвони мне.", true}, button("Принять"), button("Отклонить")})
        if (Element reached = find(anna, unwanted))
            fail(&anna, "what a blocked person sent reached anna: " + reached.summary());
}

TEST_F(Safety, AReportedMessageIsResolvedInTheAdministratorsConsole)
{
    // Words of a message that must already be in the chat, since the flow sends none. They find
    // the row to report, then the complaint, and at the end show that it has gone.
    const std::string text = "Вот новый номер Оли";
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna reports her mother's message from its menu");
    click(anna, Query{"push button", "Мария Ивановна", true}, 30s);
    const Element feed = waitFor(anna, named("list", "Сообщения"));
    rightClick(waitFor(anna, feed, Query{"list item", text, true}, 30s));
    click(anna, named("menu item", "Пожаловаться"));
    const Element sheet = waitFor(anna, named("dialog", "Пожаловаться"));
    // A reason sends at once.
    click(anna, waitFor(anna, sheet, anyNamed("Спам или реклама")));
    waitFor(anna, feed, Query{"list item", "Вы пожаловались на это сообщение", true}, 30s);

    // Dima starts after anna's feed has confirmed the complaint, so it exists before he opens the
    // console.
    Person& dima = person("dima");
    startAndSignIn(dima);
    step("dima finds the complaint in the console and leaves the message");
    click(dima, button("Настройки"), 30s);
    click(dima, button("Жалобы"), 30s);
    const Element reports = waitFor(dima, named("list", "Жалобы"), 30s);
    const Element report = waitFor(dima, reports, Query{"", text, true}, 30s);
    // Looked up within this report, so that the complaint closed is the one about anna's message
    // and not a neighbour in the list.
    click(dima, waitFor(dima, report, button("Оставить")));
    waitFor(dima, showingText("Жалоба закрыта, содержимое оставлено"), 30s);
    waitGone(dima, Query{"list item", text, true});
}

} // namespace
} // namespace qelt::e2e
