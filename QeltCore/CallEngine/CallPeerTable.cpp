/*
 * Keeps the id order, the record map and the ready-made list in step. add and take change the
 * first two and then rebuild the list from them, so a reference from ordered() sees new contents
 * after either call.
 */
#include "CallEngine/CallPeerTable.h"

#include <utility>

namespace qelt {

void CallPeerTable::add(std::shared_ptr<PeerConn> record)
{
    // The id is copied before the record is moved away. Adding b again to a, b, c keeps that
    // order.
    const QString id = record->id;
    if (!m_order.contains(id))
        m_order.push_back(id);
    m_records.insert(id, std::move(record));
    rebuildList();
}

std::shared_ptr<PeerConn> CallPeerTable::take(const QString& id)
{
    m_order.removeAll(id);
    std::shared_ptr<PeerConn> removed = m_records.take(id);
    rebuildList();
    return removed;
}

std::vector<std::shared_ptr<PeerConn>> CallPeerTable::takeAll()
{
    m_records.clear();
    m_order.clear();
    return std::exchange(m_list, {});
}

void CallPeerTable::rebuildList()
{
    m_list.clear();
    m_list.reserve(std::size_t(m_order.size()));
    for (const QString& id : std::as_const(m_order))
        if (const auto record = m_records.value(id))
            m_list.push_back(record);
}

} // namespace qelt
