/*
 * Holds the Russian wording of the events pages as static constants that need no EventsText
 * object. Each one wraps a compile-time literal, so building it copies no characters. As inline
 * members they have a single definition for the whole program, however many sources include the
 * header. One member is a function, because its text depends on a number of days.
 */
#pragma once
// The words of the events section: headings, empty notes, confirmations, the create form's
// labels and the setting of the upcoming-events badge's window. Pages that show the same
// thing take the same member.

#include <QtCore/QString>

namespace qelt {

struct EventsText {
    static inline const QString title = QStringLiteral("Мероприятия");
    static inline const QString createButton = QStringLiteral("Создать");
    static inline const QString empty = QStringLiteral("Нет мероприятий");
    static inline const QString emptyDay = QStringLiteral("Нет мероприятий в этот день");
    static inline const QString archiveTitle = QStringLiteral("Архив мероприятий");
    // The two pieces join into one string at compile time, so the space that ends the first piece
    // is what keeps the words apart.
    static inline const QString archiveMessage = QStringLiteral(
        "Мероприятие уйдёт в архив. Оно исчезнет из календаря и ленты, но история сохранится — её можно "
        "посмотреть в «Архиве».");
    // Unlike archiving, which promises that the history stays, this text warns that the answers go
    // too, so the two messages are not interchangeable.
    static inline const QString deleteForeverMessage =
        QStringLiteral("Мероприятие и все ответы будут удалены без возможности восстановления.");
    static inline const QString noAnswers = QStringLiteral("Пока никто не ответил");
    static inline const QString createTitle = QStringLiteral("Новое мероприятие");
    static inline const QString nameLabel = QStringLiteral("Название");
    static inline const QString titleRequired = QStringLiteral("Укажите название");
    static inline const QString placeLabel = QStringLiteral("Место (необязательно)");
    static inline const QString dateTimeLabel = QStringLiteral("Дата и время");
    static inline const QString pick = QStringLiteral("Выбрать");
    static inline const QString personal = QStringLiteral("Личное");
    static inline const QString descriptionLabel = QStringLiteral("Описание (необязательно)");
    static inline const QString submit = QStringLiteral("Создать мероприятие");
    static inline const QString promoteTitle = QStringLiteral("Разместить в календаре");
    static inline const QString promoteSubtitle = QStringLiteral("Опубликовать как мероприятие для всех");
    static inline const QString badgeDaysTitle = QStringLiteral("Бейдж ближайших мероприятий");
    // Explains the number that badgeDaysValue writes out: a count of days ahead, not of events.
    static inline const QString badgeDaysHint = QStringLiteral(
        "За сколько ближайших дней считать события для второго бейджа на значке «Мероприятия».");

    // "7 дн.": the number as it stands, no plural form.
    static QString badgeDaysValue(qint64 days) { return QString::number(days) + QStringLiteral(" дн."); }
};

} // namespace qelt
