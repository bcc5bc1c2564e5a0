#pragma once
// What the administration pages see of their lists, as ports: the state by getters,
// announced by `stateChanged`; an operation starts its work and returns at once, and what
// came of it arrives as an outcome carrying the text the page shows. The container's
// ports do the work over the stores.

#include "Announcements/Announcement.h"
#include "Families/FamilyRecords.h"
#include "Moderation/PendingContent.h"
#include "Presentation/FetchState.h"
#include "SafetyStores/AdminRecords.h"
#include "SafetyStores/AdminReport.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

class QWidget;

namespace qelt {

// A family's announcements, or the general list.
class AnnouncementsPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AnnouncementsPort() override;

    // None until the first answer.
    virtual const std::optional<QList<Announcement>>& items() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::optional<QString> loadError() const = 0;

    virtual void load() = 0;
    virtual void refreshSoon() = 0;
    // Clears the section's badge.
    virtual void markSeen() = 0;
    // Publishes the text: published, or publishFailed with the text kept and the failure's words.
    virtual void publish(QString text) = 0;

Q_SIGNALS:
    void stateChanged();
    void itemsChanged();
    void published();
    void publishFailed(const QString& text, const QString& failure);
};

// The moderator's queue: the families waiting to be created and the proposals.
class ModerationPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ModerationPort() override;

    virtual const QList<PendingFamily>& families() const = 0;
    // Events, then announcements, then polls.
    virtual const QList<PendingContent>& content() const = 0;
    // A decision on the item is on its way.
    virtual bool isFamilyBusy(const QString& familyId) const = 0;
    virtual bool isBusy(const PendingContent& content) const = 0;
    virtual bool loaded() const = 0;
    virtual bool isEmpty() const = 0;
    // Only the first load of an empty queue shows a spinner.
    virtual bool showsSpinner() const = 0;

    virtual void load() = 0;
    // Reloads now; refreshEnded once it ended.
    virtual void refresh() = 0;
    // The decision's notice (or its failure's words) comes as notice; none when one was on its way.
    virtual void decideFamily(QString familyId, bool approve) = 0;
    virtual void decideContent(PendingContent content, bool approve) = 0;

Q_SIGNALS:
    void stateChanged();
    void itemsChanged();
    void busyIdsChanged();
    void refreshEnded();
    void notice(const QString& text);
};

// The complaints waiting for an administrator.
class AdminReportsPort : public QObject {
    Q_OBJECT
public:
    using State = FetchState<std::vector<AdminReport>>;
    using QObject::QObject;
    ~AdminReportsPort() override;

    // The queue is still there (it ends with the sign-in).
    virtual bool present() const = 0;
    virtual const State& state() const = 0;
    virtual const std::vector<AdminReport>& items() const = 0;
    virtual bool loadingMore() const = 0;
    virtual std::optional<QString> nextBefore() const = 0;
    // The complaints a decision is on its way for.
    virtual const QSet<QString>& busy() const = 0;

    virtual void refreshSoon() = 0;
    // Reloads now; refreshEnded once it ended.
    virtual void refresh() = 0;
    virtual void loadMore() = 0;
    // Resolved comes with the notice: done, or the failure's words.
    virtual void resolve(AdminReport report, AdminReportAction action) = 0;

Q_SIGNALS:
    void stateChanged();
    void busyChanged();
    void refreshEnded();
    void resolved(const QString& notice);
};

// The administrator's console, which the panel and its storage page share: the server's
// figures, its accounts with the two toggles, the heritage photo, the storage's usage and
// its cleanup.
class AdminConsolePort : public QObject {
    Q_OBJECT
public:
    static constexpr int heritageMaxSide = 2000;
    using QObject::QObject;
    ~AdminConsolePort() override;

    virtual const FetchState<AdminStats>& stats() const = 0;
    virtual const FetchState<std::vector<AdminUser>>& users() const = 0;
    // The accounts a toggle is on its way for.
    virtual const QSet<QString>& busyUsers() const = 0;
    virtual bool isUploadingHeritage() const = 0;
    virtual std::optional<QString> heritageImageURL() const = 0;
    // "Загрузить фото" without a photo, "Заменить фото" with one.
    virtual QString heritageButtonTitle() const = 0;
    // Whether a picture can be picked here at all.
    virtual bool canPickHeritage() const = 0;
    virtual const FetchState<DiskUsageReport>& disk() const = 0;
    virtual const FetchState<CleanupReport>& cleanup() const = 0;

    // The figures and the accounts; reload() ends with reloaded.
    virtual void load() = 0;
    virtual void reload() = 0;
    // The search's text, which the next loadUsers() asks with; only the newest answer is shown.
    virtual void setQuery(QString query) = 0;
    virtual void loadUsers() = 0;
    // A failure's words come as notice.
    virtual void toggleAdmin(AdminUser user) = 0;
    virtual void toggleActive(AdminUser user) = 0;
    // The picture chosen in a panel over the window, prepared, uploaded as everyone's heritage
    // photo and its copy removed: the answer, or why not, comes as notice. Nothing while an
    // upload runs.
    virtual void replaceHeritage(QWidget* over) = 0;
    // The storage's figures; reloadDiskUsage() ends with diskReloaded.
    virtual void loadDiskUsage() = 0;
    virtual void reloadDiskUsage() = 0;
    virtual void previewCleanup() = 0;
    // Deletes for real, then reads the figures again.
    virtual void runCleanup() = 0;

Q_SIGNALS:
    void statsChanged();
    void usersChanged();
    void busyChanged();
    void heritageChanged();
    void diskChanged();
    void cleanupChanged();
    void reloaded();
    void diskReloaded();
    void notice(const QString& text);
};

} // namespace qelt
