#pragma once
// The administrator console's accounts and figures: the server's counters, its accounts
// with their rights and blocks, searched by name or login, and the two toggles; the
// upload storage's usage and its cleanup, previewed or run. The REST calls, their
// records, and the store the console shows. Main thread only.

#include "Presentation/FetchState.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class APIClient;
class ServerSettingsStore;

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

class AdminAPI {
public:
    explicit AdminAPI(APIClient& api) : m_api(&api) {}
    APIClient& client() const { return *m_api; }
    // GET "/admin/users", "q" only for a non-empty text; not an array: an HTTP 500 failure.
    QCoro::Task<std::vector<AdminUser>> users(std::optional<QString> query) const;
    QCoro::Task<void> setAdmin(QString id, bool isAdmin) const;
    QCoro::Task<void> setActive(QString id, bool isActive) const;
    QCoro::Task<AdminStats> stats() const;
    // GET "/maintenance/disk"; an answer that is not JSON reads as defaults.
    QCoro::Task<DiskUsageReport> diskUsage() const;
    // GET "/maintenance/cleanup/preview".
    QCoro::Task<CleanupReport> cleanupPreview() const;
    // POST "/maintenance/cleanup" {"dryRun"}.
    QCoro::Task<CleanupReport> runCleanup(bool dryRun) const;

private:
    QCoro::Task<JSONValue> read(QString path) const;
    QCoro::Task<void> post(QString id, QString what, QString key, bool value) const;
    APIClient* m_api;
};

class AdminStore final : public QObject {
    Q_OBJECT
public:
    explicit AdminStore(AdminAPI api, QObject* parent = nullptr);
    // With the server-wide settings, whose heritage photo the console shows and replaces;
    // the settings outlive the store.
    AdminStore(AdminAPI api, ServerSettingsStore* settings, QObject* parent = nullptr);

    const FetchState<AdminStats>& stats() const { return m_stats; }
    const FetchState<std::vector<AdminUser>>& users() const { return m_users; }
    const QSet<QString>& busyUsers() const { return m_busy; }
    const QString& query() const { return m_query; }
    // Starts nothing; loadUsers() asks with it.
    void setQuery(QString query) { m_query = std::move(query); }

    QCoro::Task<void> load();
    QCoro::Task<void> loadStats();
    // Only the answer to the latest request is shown, so a slow search never overwrites a newer one.
    QCoro::Task<void> loadUsers();
    bool isUploadingHeritage() const { return m_uploadingHeritage; }
    std::optional<QString> heritageImageURL() const;
    // "Загрузить фото" without a photo, "Заменить фото" with one.
    QString heritageButtonTitle() const;
    // The JPEG at the path as everyone's heritage photo: "Фото наследия обновлено для
    // всех", or "Ошибка: …"; none at once while an upload runs. Never throws.
    QCoro::Task<std::optional<QString>> uploadHeritage(QString path);

    // None when done (or already on its way), else "Ошибка: …".
    QCoro::Task<std::optional<QString>> toggleAdmin(AdminUser user);
    QCoro::Task<std::optional<QString>> toggleActive(AdminUser user);

    const FetchState<DiskUsageReport>& disk() const { return m_disk; }
    const FetchState<CleanupReport>& cleanup() const { return m_cleanup; }
    // Each shows loading until its answer; a failure replaces an earlier report.
    // Only the latest request of each is shown.
    QCoro::Task<void> loadDiskUsage();
    QCoro::Task<void> previewCleanup();
    QCoro::Task<void> runCleanup(bool dryRun);

Q_SIGNALS:
    void statsChanged();
    void diskChanged();
    void cleanupChanged();
    void usersChanged();
    void busyChanged();
    // The upload's flag or the settings' heritage address.
    void heritageChanged();

private:
    QCoro::Task<std::optional<QString>> toggle(AdminUser user, bool admin);
    QCoro::Task<void> cleanupWith(std::function<QCoro::Task<CleanupReport>()> request);

    AdminAPI m_api;
    FetchState<AdminStats> m_stats = FetchState<AdminStats>::idle();
    FetchState<std::vector<AdminUser>> m_users = FetchState<std::vector<AdminUser>>::idle();
    QSet<QString> m_busy;
    QString m_query;
    QPointer<ServerSettingsStore> m_settings;
    bool m_uploadingHeritage = false;
    quint64 m_usersSeq = 0;
    FetchState<DiskUsageReport> m_disk = FetchState<DiskUsageReport>::idle();
    FetchState<CleanupReport> m_cleanup = FetchState<CleanupReport>::idle();
    quint64 m_diskSeq = 0;
    quint64 m_cleanupSeq = 0;
};

} // namespace qelt
