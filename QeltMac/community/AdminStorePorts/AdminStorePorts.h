#pragma once
// The administration pages' ports over their stores. Each owns the coroutines it starts
// and ends them with itself; a write to the server holds its store and lands also after
// the page closed.

#include "Admin/AdminPorts.h"
#include "Api/TaskOwner.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qelt {

class AdminReportsStore;
class AdminStore;
class AnnouncementsStore;
class ModerationStore;

class StoreAnnouncements final : public AnnouncementsPort {
    Q_OBJECT
public:
    explicit StoreAnnouncements(std::unique_ptr<AnnouncementsStore> store, QObject* parent = nullptr);
    ~StoreAnnouncements() override;

    AnnouncementsStore& store() const { return *m_store; }

    const std::optional<QList<Announcement>>& items() const override;
    bool isLoading() const override;
    std::optional<QString> loadError() const override;

    void load() override;
    void refreshSoon() override;
    void markSeen() override;
    void publish(QString text) override;

private:
    std::shared_ptr<AnnouncementsStore> m_store;
    TaskOwner m_tasks;
};

class StoreModeration final : public ModerationPort {
    Q_OBJECT
public:
    explicit StoreModeration(std::unique_ptr<ModerationStore> store, QObject* parent = nullptr);
    ~StoreModeration() override;

    ModerationStore& store() const { return *m_store; }

    const QList<PendingFamily>& families() const override;
    const QList<PendingContent>& content() const override;
    bool isFamilyBusy(const QString& familyId) const override;
    bool isBusy(const PendingContent& content) const override;
    bool loaded() const override;
    bool isEmpty() const override;
    bool showsSpinner() const override;

    void load() override;
    void refresh() override;
    void decideFamily(QString familyId, bool approve) override;
    void decideContent(PendingContent content, bool approve) override;

private:
    std::shared_ptr<ModerationStore> m_store;
    TaskOwner m_tasks;
};

// Over the account's queue, which may end before the page.
class StoreAdminReports final : public AdminReportsPort {
    Q_OBJECT
public:
    explicit StoreAdminReports(AdminReportsStore& store, QObject* parent = nullptr);
    ~StoreAdminReports() override;

    bool present() const override;
    const State& state() const override;
    const std::vector<AdminReport>& items() const override;
    bool loadingMore() const override;
    std::optional<QString> nextBefore() const override;
    const QSet<QString>& busy() const override;

    void refreshSoon() override;
    void refresh() override;
    void loadMore() override;
    void resolve(AdminReport report, AdminReportAction action) override;

private:
    QPointer<AdminReportsStore> m_store;
    TaskOwner m_tasks;
};

// Over the console's store, which a page's port shares with the pages it opens.
class StoreAdminConsole final : public AdminConsolePort {
    Q_OBJECT
public:
    struct Picture {
        // The open panel for one picture, prepared as a JPEG of at most `maxSide` in a
        // private file; none when cancelled; throws when it cannot be prepared.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* over, int maxSide)> pick;
        // The prepared file is removed once its upload has ended.
        std::function<void(QString path)> remove;
    };

    explicit StoreAdminConsole(std::shared_ptr<AdminStore> store, Picture picture = {}, QObject* parent = nullptr);
    ~StoreAdminConsole() override;

    AdminStore& store() const { return *m_store; }

    const FetchState<AdminStats>& stats() const override;
    const FetchState<std::vector<AdminUser>>& users() const override;
    const QSet<QString>& busyUsers() const override;
    bool isUploadingHeritage() const override;
    std::optional<QString> heritageImageURL() const override;
    QString heritageButtonTitle() const override;
    bool canPickHeritage() const override;
    const FetchState<DiskUsageReport>& disk() const override;
    const FetchState<CleanupReport>& cleanup() const override;

    void load() override;
    void reload() override;
    void setQuery(QString query) override;
    void loadUsers() override;
    void toggleAdmin(AdminUser user) override;
    void toggleActive(AdminUser user) override;
    void replaceHeritage(QWidget* over) override;
    void loadDiskUsage() override;
    void reloadDiskUsage() override;
    void previewCleanup() override;
    void runCleanup() override;

private:
    void toggle(AdminUser user, bool admin);

    std::shared_ptr<AdminStore> m_store;
    Picture m_picture;
    TaskOwner m_tasks;
};

} // namespace qelt
