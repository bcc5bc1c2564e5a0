#pragma once
// Russian texts of the family trees: the tree screen and canvases, the relatives page,
// the person sheet and form, and the tree settings page.

#include <QtCore/QString>

#include <exception>
#include <optional>

namespace qelt {

struct TreeText {
#define QELT_TREE_TEXT(name, text) static inline const QString name = QStringLiteral(text);
    // Tree screen, canvases and cards.
    QELT_TREE_TEXT(livingTab, "Живое")
    QELT_TREE_TEXT(formalTab, "Формальное")
    QELT_TREE_TEXT(addPerson, "Добавить")
    QELT_TREE_TEXT(formalEmpty, "В древе пока нет записей")
    QELT_TREE_TEXT(livingEmpty, "Пока некого показать.\nДобавьте родных в разделе «Семья и родные» — они появятся здесь.")
    QELT_TREE_TEXT(myFamily, "Моя семья")
    QELT_TREE_TEXT(relativesFallbackTitle, "Родня")
    QELT_TREE_TEXT(dash, "—")
    QELT_TREE_TEXT(you, "Вы")
    QELT_TREE_TEXT(noData, "нет данных")
    QELT_TREE_TEXT(show, "Показать")
    QELT_TREE_TEXT(edit, "Изменить")
    QELT_TREE_TEXT(propose, "Предложить изменения")
    QELT_TREE_TEXT(proposeSubtitle, "Написать тому, кто создал карточку")
    QELT_TREE_TEXT(proposeChatFallbackTitle, "Чат")
    QELT_TREE_TEXT(linkedToAccount, "Связан с аккаунтом в приложении")
    QELT_TREE_TEXT(formalEditTitle, "Изменить данные")
    QELT_TREE_TEXT(formalAddTitle, "Добавить в древо")
    // Relatives page.
    QELT_TREE_TEXT(spouseSection, "Супруг(а)")
    QELT_TREE_TEXT(addSpouse, "Добавить супруга(у)")
    QELT_TREE_TEXT(parentsSection, "Родители")
    QELT_TREE_TEXT(father, "Отец")
    QELT_TREE_TEXT(adoptedFather, "Приёмный отец")
    QELT_TREE_TEXT(mother, "Мать")
    QELT_TREE_TEXT(adoptedMother, "Приёмная мать")
    QELT_TREE_TEXT(changeFather, "Изменить отца")
    QELT_TREE_TEXT(addFather, "Добавить отца")
    QELT_TREE_TEXT(changeMother, "Изменить мать")
    QELT_TREE_TEXT(addMother, "Добавить мать")
    QELT_TREE_TEXT(siblingsSection, "Братья и сёстры")
    QELT_TREE_TEXT(addSibling, "Добавить брата/сестру")
    QELT_TREE_TEXT(childrenSection, "Дети")
    QELT_TREE_TEXT(addChild, "Добавить сына/дочь")
    QELT_TREE_TEXT(deleteAction, "Удалить")
    QELT_TREE_TEXT(deleteQuestion, "Удалить карточку?")
    QELT_TREE_TEXT(deleteMessage, "Карточка и связи с ней будут удалены.")
    QELT_TREE_TEXT(recordNotFound, "Запись не найдена")
    // Kin person sheet.
    QELT_TREE_TEXT(sheetAddTitle, "Добавить родного")
    QELT_TREE_TEXT(sheetEditTitle, "Изменить")
    QELT_TREE_TEXT(add, "Добавить")
    QELT_TREE_TEXT(save, "Сохранить")
    QELT_TREE_TEXT(relationLabel, "Кем приходится")
    QELT_TREE_TEXT(genderLabel, "Пол")
    QELT_TREE_TEXT(male, "Мужской")
    QELT_TREE_TEXT(female, "Женский")
    QELT_TREE_TEXT(unspecified, "Не указан")
    QELT_TREE_TEXT(lastName, "Фамилия")
    QELT_TREE_TEXT(maidenNameOptional, "Девичья фамилия (необязательно)")
    QELT_TREE_TEXT(firstName, "Имя")
    QELT_TREE_TEXT(middleNameOptional, "Отчество (необязательно)")
    QELT_TREE_TEXT(secondNameOptional, "Второе имя (необязательно)")
    QELT_TREE_TEXT(birthDate, "Дата рождения")
    QELT_TREE_TEXT(birthNotSet, "Не указана")
    QELT_TREE_TEXT(pickDate, "Дата")
    QELT_TREE_TEXT(pickYear, "Год")
    QELT_TREE_TEXT(yearDialogTitle, "Год рождения")
    QELT_TREE_TEXT(showInTree, "Показывать в древе")
    QELT_TREE_TEXT(showInTreeSubtitle, "Год рождения на карточке")
    // The constant sharing its name with visibilityLabel(_:) below.
    QELT_TREE_TEXT(visibilityLabelText, "Видимость для других")
    QELT_TREE_TEXT(visibilityDefault, "По умолчанию (как у фамилии)")
    QELT_TREE_TEXT(foundInApp, "Найдены в приложении:")
    // Formal person form.
    QELT_TREE_TEXT(formalSubtitle, "Изменение попадёт к модератору фамилии")
    QELT_TREE_TEXT(required, "Обязательно")
    QELT_TREE_TEXT(middleName, "Отчество")
    QELT_TREE_TEXT(maidenHint, "фамилия до замужества")
    QELT_TREE_TEXT(bio, "О человеке")
    QELT_TREE_TEXT(sendAdd, "Отправить заявку")
    QELT_TREE_TEXT(sendEdit, "Отправить изменение")
    QELT_TREE_TEXT(requestSent, "Заявка отправлена модератору на рассмотрение")
    // Tree settings page.
    QELT_TREE_TEXT(visibilitySection, "Видимость")
    QELT_TREE_TEXT(visibilityHint, "До какого колена по умолчанию вы видны остальным участникам. У каждого родственника значение можно переопределить в его карточке.")
    QELT_TREE_TEXT(backgroundSection, "Фон дерева")
    QELT_TREE_TEXT(pickBackground, "Выбрать картинку")
    QELT_TREE_TEXT(defaultFoliage, "Листва по умолчанию")
    QELT_TREE_TEXT(lightenSection, "Прозрачность фона")
    QELT_TREE_TEXT(lightenHint, "Насколько высветлять фон, чтобы карточки читались.")
#undef QELT_TREE_TEXT

    // "Древо · " and the family name.
    static QString title(const QString& familyName) { return QStringLiteral("Древо · ") + familyName; }
    // "Настройки · " and the family name.
    static QString settingsTitle(const QString& familyName) { return QStringLiteral("Настройки · ") + familyName; }
    static QString loadFailed(const QString& message)
    {
        return QStringLiteral("Не удалось загрузить древо:\n") + message;
    }
    // "Ошибка загрузки: " and the failure's detail: a request failure's user message,
    // else the error's description.
    static QString uploadFailed(const std::exception_ptr& failure);
    static QString uploadFailed(const QString& detail) { return QStringLiteral("Ошибка загрузки: ") + detail; }
    static QString birthYearLine(qint64 year) { return QStringLiteral("Год рождения: ") + QString::number(year); }
    // The generation depth of the tree's visibility setting: "Никому", "1 колено",
    // "3 колена", "21 колен", "Всё дерево". Its own rule, not the general plural one.
    static QString kolenLabel(qint64 generations);
    // "По умолчанию (как у фамилии)" when no depth is set, else kolenLabel of it.
    static QString visibilityLabel(std::optional<qint64> generations);
};

} // namespace qelt
