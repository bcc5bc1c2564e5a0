#pragma once
// The photos and videos of one chat in the order a viewer walks them, and the texts
// the gallery and the chat's media browser share.

#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

struct ChatGalleryItem {
    ChatMessage message;
    Attachment attachment;

    // The message id, "|" and the file's address.
    static QString key(const QString& messageId, const QString& url) { return messageId + u'|' + url; }
    QString id() const { return key(message.id, attachment.url); }
    bool isVideo() const { return attachment.kind == QLatin1String("video"); }

    friend bool operator==(const ChatGalleryItem&, const ChatGalleryItem&) = default;
};

struct ChatGallery {
    struct Texts {
        static inline const QString you = QStringLiteral("Вы");
        static inline const QString unknownAuthor = QStringLiteral("Участник");
        static inline const QString close = QStringLiteral("Закрыть");
        static inline const QString share = QStringLiteral("Поделиться");
        static inline const QString save = QStringLiteral("Сохранить");
        static inline const QString showInChat = QStringLiteral("Показать в чате");
        static inline const QString favorite = QStringLiteral("В избранное");
        static inline const QString favoriteAdd = QStringLiteral("Добавить в избранное");
        static inline const QString favoriteRemove = QStringLiteral("Убрать из избранного");
        static inline const QString favoriteAdded = QStringLiteral("Добавлено в избранное");
        static inline const QString favoriteRemoved = QStringLiteral("Убрано из избранного");
        static inline const QString playVideo = QStringLiteral("Смотреть видео");
        static inline const QString saved = QStringLiteral("Сохранено в «Фото»");
        static inline const QString saveFailed =
            QStringLiteral("Не удалось сохранить. Проверьте интернет и попробуйте ещё раз.");
        static inline const QString saveDenied =
            QStringLiteral("Нет доступа к «Фото». Разрешите его в Настройках: VAMO → Фото.");
        static inline const QString shareFailed =
            QStringLiteral("Не удалось подготовить файл. Проверьте интернет и попробуйте ещё раз.");
        static inline const QString loadFailed = QStringLiteral("Не удалось загрузить фото");
        static inline const QString hint =
            QStringLiteral("Коснитесь, чтобы скрыть панели. Смахните вниз, чтобы закрыть.");
    };

    // An uploaded photo or video: kind "image" or "video" and a non-empty address that
    // is not a local "file://" one.
    static bool isViewable(const Attachment& attachment);
    // Oldest message first (equal times keep the list order), a message's files in
    // their order; call records, later copies of a message id and repeated files left out.
    static std::vector<ChatGalleryItem> collect(const std::vector<ChatMessage>& messages);
    // The item of that message and file; else the message's first item; else 0.
    static qsizetype index(const std::vector<ChatGalleryItem>& items, const QString& messageId,
                           const std::optional<QString>& url);
    // "VAMO_2024-03-05_14-30.jpg": the message's time in `zone` and the address's own
    // extension (1-5 letters or digits, before any "?"), else "mp4" for a video, "jpg" otherwise.
    static QString fileName(const ChatGalleryItem& item, const QTimeZone& zone);
    // "Вы" for the user's own message, else the sender's name, "Участник" when it is blank.
    static QString author(const ChatMessage& message, const std::optional<QString>& myId);
    // The message's text trimmed; none when nothing is left.
    static std::optional<QString> caption(const ChatMessage& message);
    // "05.03.2024, 09:07" in the zone.
    static QString dateTime(Date date, const QTimeZone& timeZone);
    // "Фото 3 из 12", "Видео 1 из 1".
    static QString position(const ChatGalleryItem& item, qsizetype index, qsizetype total);
};

} // namespace qelt
