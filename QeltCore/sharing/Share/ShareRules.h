/*
 * Declares five types that are never created: each groups static functions or constants under one
 * name, so that screens, job building and sending draw on the same answers. SharePlan turns what
 * was shared into ShareJob messages, the form in which ShareSender later delivers them, and
 * ShareNames names the staged files. What a function needs, the time stamp included, comes in as
 * an argument. ShareTexts holds the Russian wording shown to the user.
 */
#pragma once
// The rules every share screen follows: the kind of a shared file, the size limit, how
// files, a caption and a shared text become messages, how shared texts are joined and
// staged files named, and the texts the share screens show. Pure functions, any thread.

#include "Share/ShareJob.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace qelt {

struct ShareLimits {
    // Counted in units of 1,048,576 bytes: 23 × 1,048,576 = 24,117,248. The example at
    // ShareTexts::mb uses the same unit; dividing by 1,000,000 would print 24,1 for this limit.
    static constexpr qint64 maxFileBytes = 24'117'248; // 23 MiB; exactly this is allowed
    ShareLimits() = delete;
};

struct SharePlan {
    static constexpr int albumMax = 10;
    // The order of the result carries meaning: a delivery names its message by position in the
    // job's list (ShareSender reads job.messages[d.index]), so a stored list must not be reordered
    // or shortened while deliveries still point into it. Caption and shared text are separate, and
    // either may be absent.
    static std::vector<ShareJob::Message> layout(const std::vector<ShareJob::File>& files,
                                                 const std::optional<QString>& caption,
                                                 const std::optional<QString>& sharedText);
    SharePlan() = delete;
};

struct ShareText {
    static std::optional<QString> merge(const QStringList& texts);
    static std::optional<QString> combine(const std::optional<QString>& subject, const std::optional<QString>& text,
                                          bool textOnly);
    ShareText() = delete;
};

struct ShareNames {
    // The stamp is passed in instead of read from a clock, so equal arguments give equal names. A
    // photo must be given its extension, whereas video and file accept none.
    static QString photo(const std::optional<QString>& original, qint64 stamp, const QString& ext);
    static QString video(const std::optional<QString>& original, bool compressed, const std::optional<QString>& ext,
                         qint64 stamp);
    static QString file(const std::optional<QString>& original, const std::optional<QString>& ext, qint64 stamp);
    ShareNames() = delete;
};

struct ShareTexts {
    static inline const QString title = QStringLiteral("Отправить:");
    static inline const QString close = QStringLiteral("Закрыть");
    static inline const QString search = QStringLiteral("Поиск");
    static inline const QString searchPlaceholder = QStringLiteral("Поиск…");
    static inline const QString closeSearch = QStringLiteral("Закрыть поиск");
    static inline const QString frequent = QStringLiteral("Часто общаетесь");
    static inline const QString recent = QStringLiteral("Недавние чаты");
    static inline const QString loadingChats = QStringLiteral("Чатов пока нет — загружаем список…");
    static inline const QString nothingFound = QStringLiteral("Ничего не нашлось");
    static inline const QString copying = QStringLiteral("Готовим файлы…");
    static inline const QString captionPlaceholder = QStringLiteral("Добавьте сообщение…");
    static inline const QString send = QStringLiteral("Отпр.");
    static inline const QString sending = QStringLiteral("Отправка…");
    static inline const QString cancel = QStringLiteral("Отмена");
    static inline const QString notSent = QStringLiteral("Не отправлено");
    static inline const QString ok = QStringLiteral("Понятно");
    static inline const QString chatFallback = QStringLiteral("Чат");
    static inline const QString preparing = QStringLiteral("Готовим…");
    static inline const QString prepareFailed = QStringLiteral("Не удалось подготовить отправку. Попробуйте ещё раз.");
    static inline const QString nothingToSend = QStringLiteral("Нечего отправить");
    // ShareSender::signedOutText is a reference to this object, not a copy, so rewording it here
    // also changes the message of a run stopped for want of the right account.
    static inline const QString signedOut = QStringLiteral("Откройте VAMO и войдите");
    static inline const QString sendingNow = QStringLiteral("Отправляем…");
    static inline const QString sent = QStringLiteral("Отправлено");
    static inline const QString willSendLater =
        QStringLiteral("Сейчас нет связи. Сообщение отправится, когда вы откроете VAMO.");

    // Megabytes with one digit after a comma, whatever the locale: 24117248 gives "23,0".
    static QString mb(qint64 bytes);
    static QString tooBig(const std::optional<QString>& name, qint64 bytes);
    static QString gifTooBig(const std::optional<QString>& name);
    static QString photoFailed(const std::optional<QString>& name);
    static QString videoTooBig(qint64 bytes);
    static QString preparingOf(int n, int of);
    static QString unreadable(int count);
    // Why one named file was not taken.
    enum class Unreadable { missing, folder, empty, other };
    static QString unreadableFile(const QString& name, Unreadable why);
    static QString names(const QStringList& names);
    ShareTexts() = delete;
};

} // namespace qelt
