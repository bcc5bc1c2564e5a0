// Messages between two people: text, a photo and a PDF through the composer's «+» panel, and
// a pin that shows at once in the other's open chat; a selection of another's message stays.
#include "Flow.h"

namespace qelt::e2e {
namespace {

// Plays out chats between signed-in people and checks what reaches the screen. In the two tests
// with two people, the receiving side opens the chat and keeps its message list before anything is
// sent, so later waits look inside that one list and the message has to arrive in a chat already
// open. The helpers hold the shared moves: sending a file, finding the list, opening a context
// menu.
class Messages : public Flow {
protected:
    // Through «+», the panel's tile and the file chooser: the path typed into its name field.
    void attach(Person& who, const std::string& tile, const std::string& chooserTitle, const std::string& file)
    {
        click(who, button("Прикрепить"));
        click(who, button(tile));
        // The title tells which chooser came up: «Галерея» must give «Фото и видео», and «Файл» a
        // dialog of its own name, told from the tile by its role.
        const Element chooser = waitFor(who, named("dialog", chooserTitle));
        typeInto(who, named("text", "Имя файла:"), file);
        key(who, "Return");
        step(who.login() + " sends " + file + " from the preview");
        click(who, button("Отправить"));
        // The button going away is the sign that the preview has closed; a second attach that
        // began earlier could reach for «+» while the preview still stands.
        waitGone(who, button("Отправить"));
    }

    Element messages(Person& who) { return waitFor(who, named("list", "Сообщения")); }

    void rightClick(const Element& element)
    {
        // The centre is worked out from the extents read here, so x 100 with width 40 clicks at
        // 120; an element that is still moving would be missed.
        const Rect r = element.extents();
        desktop().input().click(r.x + r.width / 2, r.y + r.height / 2, 3);
    }
};

TEST_F(Messages, TextPhotoAndPDFReachTheOtherPerson)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    const std::string photo = anna.folder() + "/home/dacha.png";
    // The last wait of this test looks for the file's name in sergey's list, so the two change
    // together.
    const std::string pdf = anna.folder() + "/home/schedule.pdf";
    writePhoto(photo);
    writePDF(pdf, "Schedule");
    startAndSignIn(anna);
    startAndSignIn(sergey);

    step("sergey opens his chat with anna");
    click(sergey, Query{"push button", "Анна", true}, 30s);
    const Element sergeysFeed = messages(sergey);

    step("anna writes to sergey");
    click(anna, Query{"push button", "Сергей", true}, 30s);
    typeInto(anna, named("text", "Сообщение"), "Привет! Приеду в субботу к обеду.");
    key(anna, "Return");
    step("sergey sees anna's text");
    // The true lets the name be only a part of the item's: the message is found here without its
    // «Привет!».
    waitFor(sergey, sergeysFeed, Query{"list item", "Приеду в субботу к обеду.", true}, 30s);

    step("anna sends a photo through «+» and the gallery chooser");
    attach(anna, "Галерея", "Фото и видео", photo);
    step("sergey sees anna's photo");
    // A photo is known in the list by its sender and kind, a PDF by its file name.
    waitFor(sergey, sergeysFeed, Query{"list item", "Анна, фото", true}, 30s);

    step("anna sends a PDF through «+» and the file chooser");
    attach(anna, "Файл", "Файл", pdf);
    step("sergey sees anna's PDF");
    waitFor(sergey, sergeysFeed, Query{"list item", "schedule.pdf", true}, 30s);
}

TEST_F(Messages, APinShowsInTheOtherPersonsOpenChat)
{
    const std::string text = "Электричка в 8:40 с третьего пути";
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    startAndSignIn(anna);
    startAndSignIn(sergey);

    step("anna opens her chat with sergey");
    click(anna, Query{"push button", "Сергей", true}, 30s);
    const Element annasFeed = messages(anna);

    step("sergey writes to anna");
    click(sergey, Query{"push button", "Анна", true}, 30s);
    const Element his = messages(sergey);
    typeInto(sergey, named("text", "Сообщение"), text);
    key(sergey, "Return");
    waitFor(anna, annasFeed, Query{"list item", text, true}, 30s);
    // A look without a wait, made once the message has arrived: with no bar now, the one seen
    // later comes from sergey's pin.
    if (find(anna, button("Перейти к закреплённому сообщению")))
        fail(&anna, "a pin bar showed before anything was pinned");

    step("sergey pins his message for a day");
    rightClick(waitFor(sergey, his, Query{"list item", text, true}, 30s));
    click(sergey, named("menu item", "Закрепить"));
    const Element question = waitFor(sergey, Query{"alert", "Закрепить сообщение", true});
    click(sergey, waitFor(sergey, question, button("24 часа")));
    // Sergey's own bar comes first, so anna's shorter wait of 10 seconds starts when the pin
    // already shows on his side.
    waitFor(sergey, button("Перейти к закреплённому сообщению"), 30s);

    step("anna, with the chat still open, sees the pin bar");
    const Element bar = waitFor(anna, button("Перейти к закреплённому сообщению"), 10s);
    // One word of the text is enough, so a bar that shortens the message still passes.
    if (bar.description().find("Электричка") == std::string::npos)
        fail(&anna, "the pin bar does not show sergey's message: " + bar.summary());
}

// Another's message may be selected but not deleted: «Удалить» of the selection says why.
TEST_F(Messages, ASelectionOfAnothersMessageSaysOnlyOnesOwnGo)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna selects sergey's message and asks to delete it");
    click(anna, Query{"push button", "Сергей", true}, 30s);
    const Element feed = messages(anna);
    // Nothing is sent in this test: the message has to be in the chat already when anna signs in.
    rightClick(waitFor(anna, feed, Query{"list item", "Аня, я заберу детей", true}, 30s));
    click(anna, named("menu item", "Выбрать несколько"));
    click(anna, button("Удалить"));
    waitFor(anna, showingText("Можно удалять только свои сообщения"), 10s);
    // Looked for again after the notice, since the notice alone would not show that the message
    // stayed.
    waitFor(anna, feed, Query{"list item", "Аня, я заберу детей", true});
}

} // namespace
} // namespace qelt::e2e
