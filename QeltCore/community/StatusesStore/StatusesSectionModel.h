#pragma once
// The statuses section's port over the account's statuses store, the device's seen book
// and the mute setting: it runs what the views start (awaiting the store, catching what
// it throws) and tells what came of it. Its jobs end with it, and at once when the store
// goes with the account, so nothing it started reaches the views after that.

#include "Api/TaskOwner.h"
#include "Statuses/StatusesSection.h"

#include <QtCore/QPointer>

namespace qelt {

class LocalSettingsStore;
class StatusCommentsStore;
class StatusSeenBook;
class StatusesStore;

class StatusesSectionModel final : public StatusesSection {
    Q_OBJECT
public:
    // The book and the settings may be null (nothing seen on this device, never muted).
    StatusesSectionModel(StatusesStore& store, StatusSeenBook* seen, LocalSettingsStore* settings,
                         QObject* parent = nullptr);
    ~StatusesSectionModel() override;

    StatusesStore* store() const { return m_store.data(); }

    const State& state() const override;
    std::vector<StatusItem> items() const override;
    QSet<QString> seenIDs() const override;
    bool isLoadingMore() const override;
    bool reachedEnd() const override;
    bool isPublishing() const override;
    bool isPublicFeed() const override;
    QString photoHint() const override;
    bool canDelete(const StatusItem& item) const override;
    const QSet<QString>& likesInFlight() const override;
    bool isMuted() const override;

    int photoSeconds() const override;
    std::optional<QString> lifeLabel(const StatusItem& item, Date now) const override;
    std::unique_ptr<StatusPlaybackGate> makePlaybackGate(const StatusItem& item) override;

    void setTabVisible(bool visible) override;
    void setMuted(bool muted) override;
    void refresh() override;
    void loadMore() override;
    void selectPublicFeed(bool isPublic) override;
    void like(const StatusItem& item) override;
    void remove(const StatusItem& item) override;
    StatusReportSubmit reportSubmit(const StatusItem& item) override;
    void fetchAuthor(const QString& authorId) override;
    void cancelAuthor() override;
    void publish(bool video, const QString& file, const QString& caption, StoryContract114::Audience audience,
                 std::function<void()> finished) override;
    std::unique_ptr<StatusThread> thread(const StatusItem& item) override;

private:
    void storeGone();

    QPointer<StatusesStore> m_store;
    QPointer<StatusSeenBook> m_seen;
    QPointer<LocalSettingsStore> m_settings;
    TaskOwner m_tasks;
    quint64 m_authorRun = 0;
};

// One status's thread over its comments store.
class StatusThreadModel final : public StatusThread {
    Q_OBJECT
public:
    explicit StatusThreadModel(std::unique_ptr<StatusCommentsStore> store, QObject* parent = nullptr);
    ~StatusThreadModel() override;

    StatusCommentsStore& store() const { return *m_store; }

    const QString& statusId() const override;
    const std::vector<StatusComment>& items() const override;
    bool isLoading() const override;
    bool isSending() const override;
    bool canDelete(const StatusComment& comment) const override;
    quint64 load() override;
    void send(const QString& text) override;
    void remove(const StatusComment& comment) override;
    StatusReportSubmit reportSubmit(const StatusComment& comment) override;

private:
    std::unique_ptr<StatusCommentsStore> m_store;
    TaskOwner m_tasks;
    quint64 m_loads = 0;
};

} // namespace qelt
