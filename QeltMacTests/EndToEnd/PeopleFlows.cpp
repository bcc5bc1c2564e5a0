// The phone book of this computer, a vCard file or a CardDAV address book: once connected, the
// people it knows show under the names it gives them, in the people section and in the chats,
// and the new chat sheet offers them; a refused CardDAV login is told in its form; «Обновить»
// reads the book again.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class People : public Flow {
protected:
    // From the people section's «Контакты этого компьютера», through the source question.
    void chooseSource(Person& who, const std::string& choice)
    {
        step(who.login() + " opens «Контакты этого компьютера» and picks «" + choice + "»");
        click(who, button("Контакты"), 30s);
        click(who, anyNamed("Контакты этого компьютера"));
        const Element question = waitFor(who, named("dialog", "Источник контактов"));
        click(who, waitFor(who, question, button(choice)));
    }

    // The CardDAV form filled in with the fake server's book and the password, «Подключить» pressed.
    Element connectBook(Person& who, const std::string& password)
    {
        chooseSource(who, "Адресная книга CardDAV…");
        const Element form = waitFor(who, named("dialog", "Адресная книга CardDAV"));
        step(who.login() + " fills in the fake server's book");
        typeInto(who, named("text", "Адрес адресной книги"), server().baseURL() + "/dav/anna/contacts/");
        typeInto(who, named("text", "Логин"), "anna");
        typeInto(who, named("password text", "Пароль"), password);
        click(who, waitFor(who, form, button("Подключить")));
        return form;
    }

    // Сергей is «Серёжа» in the demo's book: in the section's list and as his chat's title.
    void expectBookNames(Person& who)
    {
        step(who.login() + " sees the book's name for sergey among the people");
        const Element found = waitFor(who, named("list", "Контакты этого компьютера"), 30s);
        waitFor(who, found, Query{"", "Серёжа", true}, 30s);
        step(who.login() + " sees the book's name as the chat's title");
        click(who, button("Чаты"));
        waitFor(who, Query{"push button", "Серёжа", true}, 30s);
    }
};

TEST_F(People, TheVCardFilesNamesShowInPeopleAndChats)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    chooseSource(anna, "Файл vCard…");
    waitFor(anna, named("dialog", "Файл vCard…"));
    typeInto(anna, named("text", "Имя файла:"), build().sourceDir + "/testserver/demo-contacts.vcf");
    key(anna, "Return");
    expectBookNames(anna);

    step("anna's new chat sheet offers the book's people with nothing typed");
    key(anna, "ctrl+n");
    const Element picker = waitFor(anna, named("dialog", "Новый чат"));
    // Дима has no chat with anna: only the book brings him.
    waitFor(anna, picker, anyNamed("Дима Петров"), 20s);
    key(anna, "Escape");
    waitGone(anna, named("dialog", "Новый чат"));

    step("in «Семья» mama's messages go by the book's name too");
    click(anna, Query{"push button", "Семья", true}, 30s);
    const Element feed = waitFor(anna, named("list", "Сообщения"), 30s);
    // The newest of the group's messages is hers, the server's «Мария».
    waitFor(anna, feed, Query{"list item", "Мама, ", true}, 30s);
}

// The fake server's CardDAV book (Анна's, login anna, password demo-dav); a card added there
// afterwards shows once «Обновить» is pressed.
TEST_F(People, TheCardDAVBooksNamesShowInPeopleAndChatsAndACardAddedThereAfterARefresh)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    connectBook(anna, "demo-dav");
    expectBookNames(anna);

    step("anna opens «Контакты этого компьютера» in «Контакты» again");
    click(anna, button("Контакты"));
    click(anna, anyNamed("Контакты этого компьютера"));
    const Element found = waitFor(anna, named("list", "Контакты этого компьютера"), 30s);
    waitFor(anna, found, Query{"", "Серёжа", true}, 30s);

    step("Ольга is added to the book on the server as «Оленька»");
    const std::string card = "BEGIN:VCARD\\r\\nVERSION:3.0\\r\\nFN:Оленька\\r\\nTEL:+7 999 100-00-05\\r\\nEND:VCARD";
    Process curl("curl", {"curl", "-s", "-o", "/dev/null", "-X", "POST", "-H", "Content-Type: application/json",
                          "--data", "{\"login\":\"anna\",\"add\":\"" + card + "\"}",
                          server().baseURL() + "/__test/dav"},
                 baseEnvironment(), workFolder() + "/curl.log");
    curl.waitExit(10s);
    step("anna presses «Обновить» and the new card's name shows");
    click(anna, button("Обновить"));
    waitFor(anna, found, Query{"", "Оленька", true}, 30s);
}

// A password the book refuses: the form stays with the error, and what was typed is there
// to be corrected.
TEST_F(People, AWrongCardDAVPasswordIsToldInTheFormAndTheAddressStays)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    const Element form = connectBook(anna, "not-the-password");
    step("the form tells the refusal and keeps the address");
    waitFor(anna, form, showingText("не приняла логин или пароль"), 20s);
    const Element address = waitFor(anna, form, named("text", "Адрес адресной книги"));
    if (address.text() != server().baseURL() + "/dav/anna/contacts/")
        fail(&anna, "the address typed was lost: " + address.summary());
    step("the right password connects");
    typeInto(anna, named("password text", "Пароль"), "demo-dav");
    click(anna, waitFor(anna, form, button("Подключить")));
    waitGone(anna, named("dialog", "Адресная книга CardDAV"));
    expectBookNames(anna);
}

} // namespace
} // namespace qelt::e2e
