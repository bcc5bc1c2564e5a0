/*
 * Holds the wording of the status screens as shared constants, with small functions where a text
 * depends on a flag, a number, a chat or a failure. The flag functions pick between fixed
 * variants, and the failure functions put the given reason after a fixed opening. Those that need
 * StatusRules, the fields of a chat or the API errors are defined in the source file, which keeps
 * those headers out of this one.
 */
#pragma once
// The Russian texts of statuses, exactly as the screens show them.

#include "Media/StatusMediaTexts.h"

#include <QtCore/QString>

#include <exception>

namespace qelt {

// Only references to it are taken here, so the declaration is enough; reading the title needs the
// full type.
struct ChatSummary;

struct StatusTexts {
    // Header, view switch and publishing choices.
    static inline const QString title = QStringLiteral("Статусы");
    static inline const QString asFeed = QStringLiteral("Лентой");
    static inline const QString asGrid = QStringLiteral("Плиткой");
    // Names the view a press leads to, not the current one: in the grid it offers the feed.
    static QString viewToggleTooltip(bool isGrid) { return isGrid ? asFeed : asGrid; }
    static inline const QString recordVideo = QStringLiteral("Снять ролик");
    // The 30 is plain text and has to be changed together with StatusRules::maxDurationSeconds.
    static inline const QString recordVideoHint = QStringLiteral("До 30 секунд, 720p");
    static inline const QString videoFromGallery = QStringLiteral("Ролик из галереи");
    static inline const QString takePhoto = QStringLiteral("Сделать фото");
    static inline const QString photoFromGallery = QStringLiteral("Фото из галереи");
    // The seconds pass through StatusRules::photoSeconds first, so the hint names the limited time
    // and not the raw setting: 1 reads as 2.
    static QString photoHint(qint64 seconds);
    // One person's stories asked for by a ring: none left, or the fetch failed.
    static inline const QString storiesGone = QStringLiteral("Истории больше недоступны");
    static inline const QString networkError = QStringLiteral("Ошибка сети. Проверьте подключение.");
    static inline const QString needCameraAccess = QStringLiteral("Нужен доступ к камере и микрофону, чтобы снять ролик");

    // Publishing outcome and caption sheet.
    static inline const QString videoTooLong = QStringLiteral("Ролик длиннее 30 секунд — обрежьте и попробуйте снова");
    static inline const QString compressing = QStringLiteral("Сжимаем ролик…");
    // Takes bytes and shows mebibytes with one decimal: 31457280 reads as 30.0.
    static QString videoTooBig(qint64 bytes);
    // Only words the refusal: the 10 in it is fixed text, and the size is not checked here.
    static QString photoTooBig(qint64 bytes);
    static inline const QString videoPublished = QStringLiteral("Ролик опубликован");
    static inline const QString photoPublished = QStringLiteral("Фото опубликовано");
    // The reason ends the sentence after the colon, so it has to be text fit for the screen.
    static QString publishFailed(const QString& reason) { return QStringLiteral("Не удалось выложить: ") + reason; }
    static QString captionTitle(bool isPhoto)
    {
        return isPhoto ? QStringLiteral("Подпись к фотографии") : QStringLiteral("Подпись к ролику");
    }
    // A caption may stay blank, as StatusDraft::jsonValue leaves an empty one out.
    static inline const QString captionHint = QStringLiteral("Необязательно");
    static inline const QString cancel = QStringLiteral("Отмена");
    static inline const QString withoutCaption = QStringLiteral("Без подписи");
    static inline const QString publish = QStringLiteral("Выложить");

    // Feed states and one status.
    static inline const QString emptyTitle = QStringLiteral("Пока нет статусов");
    static inline const QString emptyText = QStringLiteral("Снимите короткий ролик или выложите фото — увидят все родные.");
    static QString loadFailed(const QString& reason) { return QStringLiteral("Не удалось загрузить: ") + reason; }
    static inline const QString retry = QStringLiteral("Повторить");
    // A reference to the media texts' own string, so both names give one wording and a change
    // there shows here too.
    static inline const QString& photoBroken = StatusMediaTexts::photoBroken;
    static inline const QString statusBroken = QStringLiteral("Статус не открывается");
    static QString likeFailed(const QString& reason) { return QStringLiteral("Не вышло: ") + reason; }
    static inline const QString participant = QStringLiteral("Участник");

    // Deleting and sharing a status.
    static QString deleteMenuTitle(bool mine) { return mine ? QStringLiteral("Удалить") : QStringLiteral("Удалить чужой статус"); }
    // With mine false the status belongs to someone else, a deletion StatusRules::canDelete grants
    // to admins alone, so the question says so.
    static QString deleteConfirmTitle(bool mine)
    {
        return mine ? QStringLiteral("Удалить статус?") : QStringLiteral("Удалить чужой статус?");
    }
    static QString deleteConfirmText(bool mine)
    {
        return mine ? QStringLiteral("Его больше никто не увидит.") : QStringLiteral("Статус пропадёт у всех родных.");
    }
    // The underscore is needed because delete is a keyword.
    static inline const QString delete_ = QStringLiteral("Удалить");
    static QString deleteFailed(const QString& reason) { return QStringLiteral("Не удалось удалить: ") + reason; }
    static inline const QString shareToChat = QStringLiteral("Поделиться в чат");
    static inline const QString noChatsToShare = QStringLiteral("Нет чатов для отправки");
    static inline const QString shareTargetTitle = QStringLiteral("Куда отправить");
    // A chat without a title gets a general word; a title that is present but empty is returned as
    // it is.
    static QString chatTitle(const ChatSummary& chat);
    // The word for an untitled chat is in lower case here, as it follows a colon.
    static QString shared(const ChatSummary& chat);
    static QString shareFailed(const QString& reason) { return QStringLiteral("Не удалось отправить: ") + reason; }

    // Comments.
    static inline const QString comments = QStringLiteral("Комментарии");
    static inline const QString noComments = QStringLiteral("Пока нет комментариев");
    static inline const QString commentHint = QStringLiteral("Комментарий…");
    static inline const QString deleteCommentTooltip = QStringLiteral("Удалить комментарий");
    static inline const QString deleteCommentTitle = QStringLiteral("Удалить комментарий?");
    static inline const QString deleteCommentText = QStringLiteral("Его больше никто не увидит.");
    static inline const QString commentsLoadFailed = QStringLiteral("Не получилось загрузить комментарии");
    static inline const QString commentSendFailed = QStringLiteral("Комментарий не отправился, попробуйте ещё раз");
    static inline const QString commentDeleteFailed = QStringLiteral("Не получилось удалить, попробуйте ещё раз");
    // This text and the two after it are what commentError gives for a lost connection, a 403 and
    // a 404.
    static inline const QString noInternet = QStringLiteral("Нет интернета. Проверьте связь и попробуйте ещё раз");
    static inline const QString onlyAuthorCanDelete = QStringLiteral("Удалить может только автор комментария");
    static inline const QString alreadyGone = QStringLiteral("Кажется, этого уже нет");
    // The API client's 404, 403 and missing connection get their own texts; every other
    // failure (a cancellation included) the fallback.
    static QString commentError(const std::exception& error, const QString& fallback);
};

} // namespace qelt
