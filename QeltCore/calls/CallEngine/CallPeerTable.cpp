/*
 * Finds records by a linear search over their ids, which keeps one record per id in a stable
 * order, and moves the revision whenever a record is put in or taken out.
 */
#include "CallEngine/CallPeerTable.h"

#include <algorithm>
#include <utility>

namespace qelt {

QList<QString> CallPeerTable::ids() const
{
    QList<QString> out;
    out.reserve(size());
    for (const auto& record : m_records)
        out.push_back(record->id);
    return out;
}

void CallPeerTable::add(std::shared_ptr<PeerConn> record)
{
    const auto same = std::find_if(m_records.begin(), m_records.end(),
                                   [&](const auto& held) { return held->id == record->id; });
    // With A, B and C held, a new record for B lands in second place again; only an unknown id is
    // appended.
    if (same != m_records.end())
        *same = std::move(record);
    else
        m_records.push_back(std::move(record));
    touch();
}

std::shared_ptr<PeerConn> CallPeerTable::take(QStringView id)
{
    const auto found = std::find_if(m_records.begin(), m_records.end(),
                                    [&](const auto& held) { return QStringView(held->id) == id; });
    if (found == m_records.end())
        return nullptr;
    // Moved out before the erase destroys its slot. A miss has returned above and leaves the
    // revision alone.
    std::shared_ptr<PeerConn> removed = std::move(*found);
    m_records.erase(found);
    touch();
    return removed;
}

std::vector<std::shared_ptr<PeerConn>> CallPeerTable::takeAll()
{
    if (!m_records.empty())
        touch();
    return std::exchange(m_records, {});
}

} // namespace qelt
