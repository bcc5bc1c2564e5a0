// Statuses between two contacts: one, whose phone book names the other, publishes a photo to her
// contacts, the other sees her ring, opens it and likes it, and the author sees the view and the
// like; someone her book does not name sees none of it. A status its author deletes leaves the
// other's list.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class Statuses : public Flow {
protected:
    // Her phone book names Сергей («Серёжа»), Мария Ивановна and Дмитрий, not Ольга.
    void connectPhoneBook(Person& who)
    {
        step(who.login() + " connects her phone book");
        click(who, button("Контакты"), 30s);
        click(who, anyNamed("Контакты этого компьютера"));
        const Element question = waitFor(who, named("dialog", "Источник контактов"));
        click(who, waitFor(who, question, button("Файл vCard…")));
        waitFor(who, named("dialog", "Файл vCard…"));
        typeInto(who, named("text", "Имя файла:"), build().sourceDir + "/testserver/demo-contacts.vcf");
        key(who, "Return");
        waitFor(who, waitFor(who, named("list", "Контакты этого компьютера"), 30s), Query{"", "Серёжа", true}, 30s);
    }
    void publishPhoto(Person& who, const std::string& photo)
    {
        step(who.login() + " publishes a photo status to her contacts");
        click(who, button("Статусы"), 30s);
        // The own row's «+», the list's first entry (the header's «+» opens a menu).
        const Element list = waitFor(who, named("list", "Статусы"), 30s);
        click(who, waitFor(who, list, button("Выложить статус"), 30s));
        const Element sheet = waitFor(who, named("dialog", "Новый статус"));
        click(who, waitFor(who, sheet, button("Выбрать файл…")));
        waitFor(who, named("dialog", "Фото или ролик до 30 секунд"));
        typeInto(who, named("text", "Имя файла:"), photo);
        key(who, "Return");
        // Contacts are the audience a new status starts with.
        waitFor(who, sheet, named("combo box", "Только контакты"));
        click(who, waitFor(who, sheet, button("Выложить")));
        waitGone(who, named("dialog", "Новый статус"), 30s);
    }
};

TEST_F(Statuses, APhotoStatusToContactsIsSeenAndLikedAndTheAuthorSeesBoth)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    const std::string photo = anna.folder() + "/home/sunset.png";
    writePhoto(photo, "#d9822b");
    startAndSignIn(anna);
    startAndSignIn(sergey);

    // A contacts-only status reaches only the people her phone book names: Сергей is «Серёжа» there.
    connectPhoneBook(anna);
    publishPhoto(anna, photo);

    step("sergey sees anna's ring, opens it and likes it");
    click(sergey, button("Статусы"), 30s);
    const Element rings = waitFor(sergey, named("list", "Статусы"), 30s);
    click(sergey, waitFor(sergey, rings, Query{"list item", "Анна", true}, 30s));
    // Watched long enough to count as seen: her row folds under the seen ones.
    waitFor(sergey, rings, Query{"list item", "Просмотренные обновления", true}, 30s);
    // Held on her photo, so that the like is hers and not the next person's.
    click(sergey, button("Пауза (пробел)"), 30s);
    click(sergey, Query{"push button", "Нравится: 0", false}, 30s);
    waitFor(sergey, Query{"push button", "Нравится: 1", false}, 30s);

    step("anna sees the view and the like");
    click(anna, waitFor(anna, Query{"push button", "просмотров: 1", true}, 30s));
    waitFor(anna, Query{"push button", "Нравится: 1", false}, 30s);

    // Ольга is in Марии Ивановны's phone book, not in Анна's: she sees Мария's status, not Анна's.
    // Her window takes Сергей's place on the screen.
    // A click first, so that his window has the keys when the quit is pressed.
    click(sergey, button("Чаты"));
    key(sergey, "ctrl+q");
    EXPECT_EQ(waitForExit(sergey, 30s), 0);
    Person& olya = person("olya");
    startAndSignIn(olya);
    step("olya accepts the rules she has not accepted yet");
    click(olya, button("Принимаю"), 30s);
    step("olya, whom anna's phone book does not name, sees no status of anna's");
    click(olya, button("Статусы"), 30s);
    const Element hers = waitFor(olya, named("list", "Статусы"), 30s);
    waitFor(olya, hers, Query{"list item", "Мария", true}, 30s);
    if (Element shown = find(olya, Query{"list item", "Анна", true}))
        fail(&olya, "anna's contacts-only status reached olya: " + shown.summary());
}

TEST_F(Statuses, AStatusItsAuthorDeletedLeavesAnotherPersonsList)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    const std::string photo = anna.folder() + "/home/garden.png";
    writePhoto(photo, "#2b9bd9");
    startAndSignIn(anna);
    startAndSignIn(sergey);
    connectPhoneBook(anna);
    publishPhoto(anna, photo);

    step("sergey sees anna's status in his list");
    click(sergey, button("Статусы"), 30s);
    const Element rings = waitFor(sergey, named("list", "Статусы"), 30s);
    waitFor(sergey, rings, Query{"list item", "Анна", true}, 30s);

    step("anna deletes her status from her viewer");
    click(anna, waitFor(anna, Query{"push button", "Мой статус", true}, 30s));
    click(anna, button("Пауза (пробел)"), 30s);
    click(anna, button("Ещё"), 30s);
    click(anna, named("menu item", "Удалить"));
    const Element confirm = waitFor(anna, anyNamed("Удалить статус?"));
    click(anna, waitFor(anna, confirm, button("Удалить")));
    waitFor(anna, Query{"push button", "Добавить статус", true}, 30s);

    step("sergey's list lets her status go: no row of hers is left to open");
    click(sergey, button("Обновить"));
    waitGone(sergey, Query{"list item", "Анна", true}, 30s);
}

} // namespace
} // namespace qelt::e2e
