#pragma once
// The process's safety centre over the signed-in account's block list: those who
// subscribe see that account's blocked people (nobody while no one is signed in),
// and the wipe forgets the list and deletes its file, also when no account is bound.

#include "Services/ServicePorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <memory>
#include <optional>

namespace qelt {

class SerialQueue;

class SafetyCenter final : public QObject, public SafetyPort {
    Q_OBJECT
public:
    SafetyCenter(std::optional<QString> directory, std::shared_ptr<SerialQueue> disk, QObject* parent = nullptr);
    ~SafetyCenter() override;

    void setBlocks(BlockListStore* blocks) override;
    BlockListStore* blocks() const { return m_blocks; }
    void wipe() override;
    QMetaObject::Connection subscribeIDs(QObject* context,
                                         std::function<void(const QSet<QString>&)> handler) override;

Q_SIGNALS:
    void idsChanged(const QSet<QString>& ids);

private:
    void publish(const QSet<QString>& ids);

    std::optional<QString> m_directory;
    std::shared_ptr<SerialQueue> m_disk;
    QPointer<BlockListStore> m_blocks;
    QMetaObject::Connection m_follow;
    QSet<QString> m_ids;
};

} // namespace qelt
