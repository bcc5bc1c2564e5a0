/*
 * Gives the poll screens their fixed Russian wording, one length limit and a chooser between two
 * empty-list hints. The strings are shared constants read straight from the type, with no object
 * to create and no state to set up first. Several state rules in words, such as who sees names or
 * how many options a poll needs, so a change to such a rule means a change here too.
 */
#pragma once
// The words of the polls: the section, the cards, the own-answer sheet, the archive, the
// details and the create form share them.

#include <QtCore/QString>

namespace qelt {

// Inline members let many sources include this header and still share a single copy of each
// string.
struct PollsText {
    static inline const QString title = QStringLiteral("Голосование");
    static inline const QString empty = QStringLiteral("Пока нет голосований");
    static inline const QString emptyHintAdmin = QStringLiteral("Создайте первое — кнопка внизу");
    static inline const QString emptyHintMember = QStringLiteral("Предложите вопрос — кнопка внизу");
    static inline const QString closed = QStringLiteral("Закрыто");
    static inline const QString votesPublicNote = QStringLiteral("Голоса видны всем");
    static inline const QString votesAdminNote = QStringLiteral("Имена видны только администраторам");
    static inline const QString customOption = QStringLiteral("Свой вариант");
    static inline const QString customHint = QStringLiteral("Ваш вариант ответа…");
    static inline const QString vote = QStringLiteral("Голосовать");
    // Just the number lives here; nothing in this struct cuts or refuses a longer answer.
    static constexpr int customMaxLength = 200;
    static inline const QString archiveTitle = QStringLiteral("Архив голосований");
    // The two literals join into one text, and the space that ends the first keeps the words
    // apart.
    static inline const QString archiveMessage = QStringLiteral(
        "Голосование уйдёт в архив. Оно исчезнет из ленты, но история голосов сохранится — её можно "
        "посмотреть в «Архиве».");
    static inline const QString deleteForeverMessage =
        QStringLiteral("Голосование и все голоса будут удалены без возможности восстановления.");
    static inline const QString noVotes = QStringLiteral("Пока никто не проголосовал");
    static inline const QString createTitle = QStringLiteral("Новое голосование");
    static inline const QString questionLabel = QStringLiteral("Вопрос");
    static inline const QString optionsHeader = QStringLiteral("Варианты");
    static inline const QString addOption = QStringLiteral("Добавить вариант");
    static inline const QString votesPublicTitle = QStringLiteral("Показывать, кто как проголосовал");
    // Must agree with votesAdminNote: both say that names go to administrators when votes are not
    // public.
    static inline const QString votesPublicSubtitle = QStringLiteral("Иначе итоги видны всем, а имена — только админам");
    static inline const QString allowCustomTitle = QStringLiteral("Разрешить свой вариант");
    static inline const QString allowCustomSubtitle = QStringLiteral("Участники смогут вписать свой ответ");
    static inline const QString deadlineTitle = QStringLiteral("Срок голосования");
    static inline const QString noDeadline = QStringLiteral("Без срока");
    static inline const QString submit = QStringLiteral("Создать голосование");
    // The minimum of 2 is part of the text and follows no constant.
    static inline const QString needQuestionAndOptions = QStringLiteral("Нужен вопрос и минимум 2 варианта");
    static inline const QString promoteTitle = QStringLiteral("Вынести на голосование");
    static inline const QString promoteSubtitle = QStringLiteral("Создать опрос с этим вопросом");

    // Returns a reference to one of the two static strings, so no copy is made.
    static const QString& emptyHint(bool isAdmin) { return isAdmin ? emptyHintAdmin : emptyHintMember; }
};

} // namespace qelt
