#pragma once
// The administrator console's records and texts: the server's counters, an account with
// its rights and block, the upload storage's usage and a cleanup's report, each read from
// the server's answer, and the console's Russian texts. Plain values.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

struct AdminStats {
    qint64 users = 0, families = 0, posts = 0, events = 0, chats = 0, messages = 0;
    static AdminStats fromJSON(const JSONValue& json);
    std::vector<std::pair<QString, qint64>> tiles() const;
    friend bool operator==(const AdminStats&, const AdminStats&) = default;
};

struct AdminUser {
    QString id;
    std::optional<QString> firstName, lastName, middleName, maidenName, login, phone, avatarUrl;
    bool isAdmin = false;
    bool isActive = false;
    std::optional<Date> createdAt;

    static std::optional<AdminUser> fromJSON(const JSONValue& json);
    QString name() const;
    QString initial() const;
    // "@login", with " · заблокирован" for a blocked account.
    QString subtitle() const;
    QString adminActionTitle() const;
    QString activeActionTitle() const;
    friend bool operator==(const AdminUser&, const AdminUser&) = default;
};

// One folder of the server's upload storage.
struct DirUsage {
    QString dir;
    qint64 files = 0;
    qint64 bytes = 0;
    bool isProtected = false;
    friend bool operator==(const DirUsage&, const DirUsage&) = default;
};

struct DiskUsageReport {
    QString uploadDir;
    qint64 totalFiles = 0;
    qint64 totalBytes = 0;
    std::vector<DirUsage> dirs;
    std::optional<qint64> diskFreeBytes;
    std::optional<qint64> diskTotalBytes;
    // Always a record: what is missing or of another type takes its default.
    static DiskUsageReport fromJSON(const JSONValue& json);
    friend bool operator==(const DiskUsageReport&, const DiskUsageReport&) = default;
};

// A file the cleanup would remove (or removed), as the report's sample names it.
struct CleanupCandidate {
    QString rel;
    qint64 size = 0;
    double ageHours = 0;
    QString reason;
    friend bool operator==(const CleanupCandidate&, const CleanupCandidate&) = default;
};

struct CleanupReport {
    bool dryRun = true;
    bool scheduleEnabled = false;
    bool skipped = false;
    qint64 scannedFiles = 0, referencedInDb = 0, candidates = 0, candidateBytes = 0;
    qint64 deleted = 0, deletedBytes = 0, failed = 0, skippedFresh = 0;
    bool limitReached = false;
    qint64 durationMs = 0;
    std::vector<CleanupCandidate> sample;
    // Always a record; without "dryRun" it reads as a dry run, so nothing passes for deleted.
    static CleanupReport fromJSON(const JSONValue& json);
    friend bool operator==(const CleanupReport&, const CleanupReport&) = default;
};

struct AdminTexts {
    static inline const QString title = QStringLiteral("Админ-панель");
    static inline const QString users = QStringLiteral("Пользователи");
    static inline const QString makeAdmin = QStringLiteral("Сделать админом");
    static inline const QString removeAdmin = QStringLiteral("Снять админа");
    static inline const QString block = QStringLiteral("Заблокировать");
    static inline const QString unblock = QStringLiteral("Разблокировать");
    static inline const QString adminBadge = QStringLiteral("admin");
    static inline const QString blockedSuffix = QStringLiteral(" · заблокирован");
    static inline const QString heritageTitle = QStringLiteral("Родовое наследие");
    static inline const QString heritageHint = QStringLiteral("Общее фото (село) — скромный фон в чатах, входе и древе.");
    static inline const QString heritageEmpty = QStringLiteral("Фото не задано");
    static inline const QString uploadPhoto = QStringLiteral("Загрузить фото");
    static inline const QString replacePhoto = QStringLiteral("Заменить фото");
    static inline const QString heritageUpdated = QStringLiteral("Фото наследия обновлено для всех");
    static inline const QString storageTitle = QStringLiteral("Хранилище сервера");
    static inline const QString storageFiles = QStringLiteral("Файлы загрузок");
    static inline const QString storageProtected = QStringLiteral("не очищается");
    static inline const QString cleanupTitle = QStringLiteral("Очистка");
    static inline const QString cleanupHint =
        QStringLiteral("Удаляются файлы загрузок, на которые больше ничто не ссылается. Свежие файлы не трогаются.");
    static inline const QString cleanupPreview = QStringLiteral("Проверить");
    static inline const QString cleanupRun = QStringLiteral("Очистить");
    static inline const QString cleanupConfirm = QStringLiteral("Удалить ненужные файлы?");
    static inline const QString cleanupConfirmDetail = QStringLiteral("Удалённые файлы вернуть нельзя.");
    static inline const QString cleanupDelete = QStringLiteral("Удалить файлы");
    static inline const QString cleanupNothing = QStringLiteral("Удалять нечего");
    static inline const QString cleanupSkipped = QStringLiteral("Очистка уже идёт на сервере: попробуйте позже");
    static inline const QString cleanupLimit = QStringLiteral("Достигнут предел одного прохода: запустите ещё раз");
    static QString statsError(const QString& detail) { return QStringLiteral("Ошибка статистики: ") + detail; }
    // "512 Б", "1,5 КБ", "23,4 МБ", "2,1 ГБ".
    static QString bytes(qint64 count);
    // "Файлов: 1 204 · 2,1 ГБ".
    static QString files(qint64 count, qint64 bytes);
    // "Свободно 12,3 ГБ из 40 ГБ".
    static QString diskFree(qint64 freeBytes, qint64 totalBytes);
    // The report's figures, one line each, as the page shows them.
    static QStringList cleanupLines(const CleanupReport& report);
    // "uploads/a.jpg · 1,2 МБ · 30 ч · нигде не используется".
    static QString candidate(const CleanupCandidate& file);
    // The server's folder and cleanup reason in the interface's words; one it does not
    // know is shown as the server names it.
    static QString folder(const QString& dir);
    static QString cleanupReason(const QString& reason);
    static QString error(const QString& detail) { return QStringLiteral("Ошибка: ") + detail; }
};

} // namespace qelt
