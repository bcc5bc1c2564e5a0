#pragma once
// The signed-in user's blocked people. Answers isBlocked from memory (a set lookup),
// blocks and unblocks with the people in flight marked busy, mirrors the block flags
// other answers carry (note), follows "user:block-updated" from the router's chat
// family, and keeps a copy in "blocked.json" (owner-tagged) so that a new sign-in of
// the same user answers before its first refresh. The file is read and written on the
// given worker, never on the main thread. Main thread only.
//
// Block and unblock return a Russian failure text or nothing, never throw; an answer
// that comes back after a reset (another owner, a wipe), to another sign-in or to a
// cancelled task changes nothing. There is no optimistic change, so a failure has
// nothing to roll back.

#include "ChatCompanions/BlockListSource.h"
#include "CommunityKit/Coalescer.h"
#include "SafetyStores/BlockListPort.h"
#include "SafetyStores/SafetyAPI.h"
#include "SafetyStores/SafetyDiskFile.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class SerialQueue;
class SocketEventRouter;

class BlockListStore final : public BlockListPort, public BlockListSource {
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("blocked.json");

    // Without an API the store works locally only; without a router it follows no
    // events; without a folder (or worker) it keeps no file.
    BlockListStore(std::optional<SafetyAPI> api, SocketEventRouter* events, std::optional<QString> directory,
                   std::shared_ptr<SerialQueue> disk, QObject* parent = nullptr);
    ~BlockListStore() override;

    const State& state() const override { return m_state; }
    const QSet<QString>& ids() const override { return m_ids; }
    const QSet<QString>& busy() const override { return m_busy; }
    const std::vector<BlockedUser>& users() const { return m_users; }
    const std::optional<QString>& userId() const { return m_userId; }

    bool isBlocked(const std::optional<QString>& userId) const override;
    QCoro::Task<std::optional<QString>> block(BlockedUser user,
                                              std::optional<APIRequestSession> expectedSession = std::nullopt);
    QCoro::Task<std::optional<QString>> unblock(QString userId,
                                                std::optional<APIRequestSession> expectedSession = std::nullopt);
    void note(const QString& userId, bool blocked, const std::optional<QString>& name,
              const std::optional<QString>& owner = std::nullopt) override;
    void requestBlock(BlockedUser user) override;
    void requestUnblock(QString userId) override;

    // Binds the store to the signed-in user, reads the file on the worker, then asks for
    // a refresh: a file of the same owner answers until the refresh lands (unless the
    // list changed meanwhile); another owner's is rewritten for this one, empty.
    QCoro::Task<void> open(std::optional<QString> userId);
    // Returns when no load is left, the one asked meanwhile included.
    QCoro::Task<void> refresh();
    void refreshSoon() override;
    // A load runs, or one more is owed.
    bool loading() const { return m_loads.isRunning(); }
    // Forgets the owner and the list and deletes the file; answers still on their way are dropped.
    void wipe();
    // The file's writes and deletions so far have reached the disk (tests).
    QCoro::Task<void> settleDisk();

    QMetaObject::Connection subscribeIDs(QObject* context,
                                         std::function<void(const QSet<QString>&)> handler) override;

private:
    QCoro::Task<std::optional<QString>> change(bool block, BlockedUser user,
                                               std::optional<APIRequestSession> expectedSession);
    static QCoro::Task<void> loadIfThere(QPointer<BlockListStore> self);
    QCoro::Task<void> load();
    void reset(const std::optional<QString>& owner);
    void setState(State state);
    void setList(std::vector<BlockedUser> users);
    void endBusy(const QString& userId, quint64 generation, const std::optional<QString>& owner);
    void commit();
    void persist();
    void removeFile();

    std::optional<SafetyAPI> m_api;
    SafetyDiskFile m_file;
    std::shared_ptr<SerialQueue> m_disk;
    State m_state = State::idle();
    QSet<QString> m_ids;
    QSet<QString> m_busy;
    std::vector<BlockedUser> m_users;
    std::optional<QString> m_userId;
    // Advanced by open() and reset(): work begun for the owner before is dropped.
    quint64 m_ownerGeneration = 0;
    // Moves with every change of the list, so a file read that lands late is dropped.
    quint64 m_changes = 0;
    // Loads start inside the request, so the state shows at once that one runs.
    Coalescer m_loads;
};

} // namespace qelt
