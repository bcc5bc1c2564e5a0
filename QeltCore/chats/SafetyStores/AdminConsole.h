#pragma once
// The administrator console's accounts and figures: the server's counters, its accounts
// with their rights and blocks, searched by name or login, and the two toggles; the
// upload storage's usage and its cleanup, previewed or run. The REST calls and the store
// the console shows (its records: SafetyStores/AdminRecords.h). Main thread only.

#include "Presentation/FetchState.h"
#include "SafetyStores/AdminRecords.h"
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
