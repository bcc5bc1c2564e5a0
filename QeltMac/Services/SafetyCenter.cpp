/*
 * Keeps a copy of the bound block list's ids in m_ids and tells subscribers when that set changes.
 * Binding, unbinding and list changes all pass through publish, so the copy and the signal stay in
 * step.
 */
#include "Services/SafetyCenter.h"

#include "SafetyStores/BlockListStore.h"
#include "Support/SerialQueue.h"

namespace qelt {

SafetyCenter::SafetyCenter(std::optional<QString> directory, std::shared_ptr<SerialQueue> disk, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_disk(std::move(disk))
{
}

SafetyCenter::~SafetyCenter() = default;

void SafetyCenter::setBlocks(BlockListStore* blocks)
{
    // The old list is let go first, so its later changes cannot overwrite the new account's ids.
    disconnect(m_follow);
    m_blocks = blocks;
    if (blocks)
        m_follow = connect(blocks, &BlockListStore::idsChanged, this, &SafetyCenter::publish);
    publish(blocks ? blocks->ids() : QSet<QString>());
}

void SafetyCenter::wipe()
{
    if (m_blocks)
        m_blocks->wipe();
    // The file goes also when no account holds the list any more.
    const SafetyDiskFile file = SafetyDiskFile::in(m_directory, BlockListStore::fileName);
    // The job holds its own copy of file, so it does not depend on this object when the queue runs
    // it.
    if (m_disk && file.url)
        m_disk->submit([file] { file.remove(); });
}

QMetaObject::Connection SafetyCenter::subscribeIDs(QObject* context,
                                                   std::function<void(const QSet<QString>&)> handler)
{
    // The handler hears the current set at once, since the signal tells only of later changes.
    handler(m_ids);
    return connect(this, &SafetyCenter::idsChanged, context, std::move(handler));
}

void SafetyCenter::publish(const QSet<QString>& ids)
{
    if (ids == m_ids)
        return;
    m_ids = ids;
    Q_EMIT idsChanged(m_ids);
}

} // namespace qelt
