#pragma once
// What the families pages see of the signed-in account's families: the memberships with the
// creation of a family, the search with its joins, one family's card with its crest, and a
// moderator's queues. A page reads a port's state and its change signal and starts
// operations that return at once; an outcome arrives worded as the page shows it (a
// cancellation saying nothing). A port's jobs end with it. Main thread only.

#include "Families/FamilyRecords.h"
#include "Trees/TreeChangeRequest.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class CommunityServices;
class FamilyDetailStore;
class FamilyModerationStore;
class FindFamilyStore;
class MyFamiliesStore;
class TaskOwner;

// The user's memberships, the account's one list: empty once the account has gone.
class MyFamiliesPort final : public QObject {
    Q_OBJECT
public:
    explicit MyFamiliesPort(MyFamiliesStore* store);
    ~MyFamiliesPort() override;

    bool isAvailable() const { return !m_store.isNull(); }
    const std::optional<QList<Membership>>& items() const;
    const std::optional<QString>& loadError() const;
    void load();
    void refresh();
    // createEnded tells how it ended.
    void create(const QString& name, const QString& description);

Q_SIGNALS:
    // The list or its error changed.
    void changed();
    // The error is empty on success and for a cancellation.
    void createEnded(bool created, const QString& error);

private:
    QPointer<MyFamiliesStore> m_store;
    std::unique_ptr<TaskOwner> m_tasks;
};

class FindFamilyPort final : public QObject {
    Q_OBJECT
public:
    explicit FindFamilyPort(std::shared_ptr<FindFamilyStore> store);
    ~FindFamilyPort() override;

    const QList<Family>& results() const;
    bool isSearching() const;
    const QSet<QString>& joinedIds() const;
    // A newer search supersedes a running one.
    void search(const QString& query);
    // joinEnded tells how it ended.
    void join(const QString& familyId);

Q_SIGNALS:
    // Results, the search's progress or the joined families changed.
    void changed();
    // The note for the page: the request sent, or the refusal; empty for a cancellation.
    void joinEnded(const QString& familyId, const QString& message);

private:
    std::shared_ptr<FindFamilyStore> m_store;
    std::unique_ptr<TaskOwner> m_tasks;
};

class FamilyDetailPort final : public QObject {
    Q_OBJECT
public:
    explicit FamilyDetailPort(std::shared_ptr<FamilyDetailStore> store);
    ~FamilyDetailPort() override;

    const std::optional<FamilyDetail>& detail() const;
    bool isLoading() const;
    const std::optional<QString>& loadError() const;
    bool isUploadingCrest() const;
    void load();
    void refresh();
    // The prepared picture at the path; the file goes once the upload has ended either way.
    void uploadCrest(const QString& path);

Q_SIGNALS:
    void changed();
    // The note for the page: the crest updated, or the failure; empty for a cancellation.
    void crestEnded(const QString& message);

private:
    std::shared_ptr<FamilyDetailStore> m_store;
    std::unique_ptr<TaskOwner> m_tasks;
};

class FamilyModerationPort final : public QObject {
    Q_OBJECT
public:
    enum class Queue { joins, tree };
    explicit FamilyModerationPort(std::shared_ptr<FamilyModerationStore> store);
    ~FamilyModerationPort() override;

    const std::optional<QList<JoinRequest>>& joinRequests() const;
    const std::optional<QList<TreeChangeRequest>>& treeRequests() const;
    const std::optional<QString>& joinError() const;
    const std::optional<QString>& treeError() const;
    bool isBusy(const QString& id) const;
    // Each queue not loaded yet.
    void load();
    void refresh(Queue queue);
    void decide(Queue queue, const QString& requestId, bool approve);

Q_SIGNALS:
    void changed();
    // A decision failed: its text for the page's notice.
    void notice(const QString& text);

private:
    std::shared_ptr<FamilyModerationStore> m_store;
    std::unique_ptr<TaskOwner> m_tasks;
};

// The account's families as the pages reach them; none of its ports once the account's
// container is gone.
class FamiliesPagesPort final {
public:
    FamiliesPagesPort();
    explicit FamiliesPagesPort(CommunityServices* community);
    ~FamiliesPagesPort();
    FamiliesPagesPort(const FamiliesPagesPort&);
    FamiliesPagesPort& operator=(const FamiliesPagesPort&);

    std::shared_ptr<MyFamiliesPort> myFamilies() const;
    std::shared_ptr<FindFamilyPort> findFamily() const;
    std::shared_ptr<FamilyDetailPort> familyDetail(const QString& familyId) const;
    std::shared_ptr<FamilyModerationPort> familyModeration(const QString& familyId) const;

private:
    QPointer<CommunityServices> m_community;
};

} // namespace qelt
