// The phone book of this computer, a vCard file or a CardDAV address book: once connected, the
// people it knows show under the names it gives them, in the people section and in the chats,
// and the new chat sheet offers them.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class People : public Flow {
protected:
    // From the people section's «Контакты этого компьютера», through the source question.
    void chooseSource(Person& who, const std::string& choice)
    {
        step(who.login() + " opens «Контакты этого компьютера» and picks «" + choice + "»");
        click(who, button("Люди"), 30s);
        click(who, anyNamed("Контакты этого компьютера"));
        const Element question = waitFor(who, named("dialog", "Источник контактов"));
        click(who, waitFor(who, question, button(choice)));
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

TEST_F(People, TheCardDAVBooksNamesShowInPeopleAndChats)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    chooseSource(anna, "Адресная книга CardDAV…");
    const Element form = waitFor(anna, named("dialog", "Адресная книга CardDAV"));
    typeInto(anna, named("text", "Адрес адресной книги"), server().baseURL() + "/dav/anna/contacts/");
    typeInto(anna, named("text", "Логин"), "anna");
    typeInto(anna, named("password text", "Пароль"), "demo-dav");
    click(anna, waitFor(anna, form, button("Подключить")));
    expectBookNames(anna);
}

} // namespace
} // namespace qelt::e2e
