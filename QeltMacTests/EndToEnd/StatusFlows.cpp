// Statuses between two contacts: one, whose phone book names the other, publishes a photo to her
// contacts, the other sees her ring, opens it and likes it, and the author sees the view and the like.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class Statuses : public Flow {};

TEST_F(Statuses, APhotoStatusToContactsIsSeenAndLikedAndTheAuthorSeesBoth)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    const std::string photo = anna.folder() + "/home/sunset.png";
    writePhoto(photo, "#d9822b");
    startAndSignIn(anna);
    startAndSignIn(sergey);

    // A contacts-only status reaches only the people her phone book names: Сергей is «Серёжа» there.
    step("anna connects her phone book");
    click(anna, button("Люди"), 30s);
    click(anna, anyNamed("Контакты этого компьютера"));
    const Element question = waitFor(anna, named("dialog", "Источник контактов"));
    click(anna, waitFor(anna, question, button("Файл vCard…")));
    waitFor(anna, named("dialog", "Файл vCard…"));
    typeInto(anna, named("text", "Имя файла:"), build().sourceDir + "/testserver/demo-contacts.vcf");
    key(anna, "Return");
    waitFor(anna, waitFor(anna, named("list", "Контакты этого компьютера"), 30s), Query{"", "Серёжа", true}, 30s);

    step("anna publishes a photo status to her contacts");
    click(anna, button("Статусы"), 30s);
    click(anna, button("Выложить статус"), 30s);
    const Element sheet = waitFor(anna, named("dialog", "Новый статус"));
    click(anna, waitFor(anna, sheet, button("Выбрать файл…")));
    waitFor(anna, named("dialog", "Фото или ролик до 30 секунд"));
    typeInto(anna, named("text", "Имя файла:"), photo);
    key(anna, "Return");
    // Contacts are the audience a new status starts with.
    waitFor(anna, sheet, named("combo box", "Только контакты"));
    click(anna, waitFor(anna, sheet, button("Выложить")));
    waitGone(anna, named("dialog", "Новый статус"), 30s);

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
}

} // namespace
} // namespace qelt::e2e
