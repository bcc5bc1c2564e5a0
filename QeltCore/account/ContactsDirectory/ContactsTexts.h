/*
 * Holds the fixed Russian texts as inline constants, which share one object across the sources
 * that include them, and two functions that put a value behind a fixed opening. ContactsStore uses
 * both functions.
 */
#pragma once
// The texts of the phone edition's contacts screens (the contacts tab and the search
// offered after registration).

#include <QtCore/QString>

namespace qelt::ContactsTexts {

inline const QString title = QStringLiteral("Контакты");
inline const QString refresh = QStringLiteral("Обновить");
inline const QString write = QStringLiteral("Написать");
inline const QString call = QStringLiteral("Позвонить");
inline const QString needMicrophone = QStringLiteral("Нужен доступ к микрофону");
inline const QString nobodyYet = QStringLiteral("Пока никого из ваших контактов нет в VAMO");
inline const QString pullToRefresh = QStringLiteral("Потяните вниз, чтобы обновить");
inline const QString accessDenied = QStringLiteral("Доступ к контактам не выдан");
// The space that ends the first literal keeps the two sentences apart once they are joined.
inline const QString explanation = QStringLiteral(
    "Разрешите доступ к телефонной книге — покажем, кто из ваших контактов уже пользуется VAMO. "
    "Номера используются только для поиска совпадений.");
inline const QString allowAndFind = QStringLiteral("Разрешить и найти");
inline const QString openSettings = QStringLiteral("Открыть настройки");
inline const QString matchTitle = QStringLiteral("Знакомые в VAMO");
inline const QString done = QStringLiteral("Готово");
inline const QString introTitle = QStringLiteral("Найдём знакомых");
inline const QString skip = QStringLiteral("Пропустить");
inline const QString proceed = QStringLiteral("Продолжить");

// "В VAMO из ваших контактов: 12", the count in plain digits.
inline QString header(qsizetype count)
{
    // The number stands after a colon, so the words need no plural form: 0, 1 and 5 all read
    // correctly.
    return QStringLiteral("В VAMO из ваших контактов: ") + QString::number(count);
}
inline QString error(const QString& message)
{
    // openChat() wraps its failures with this, while run() stores its error text without the
    // prefix.
    return QStringLiteral("Ошибка: ") + message;
}

} // namespace qelt::ContactsTexts
