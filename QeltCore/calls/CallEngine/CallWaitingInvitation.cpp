/*
 * Hashes the same two fields that key equality compares, and keeps retired keys in a set for
 * lookup and a list for eviction order.
 */
#include "CallEngine/CallWaitingInvitation.h"

#include <QtCore/QHashFunctions>

namespace qelt {

std::size_t qHash(const CallWaitingInvitation::Key& key, std::size_t seed)
{
    return qHashMulti(seed, key.room, key.callId);
}

void RetiredWaitingCalls::retire(const CallWaitingInvitation::Key& key)
{
    // A repeated key keeps its old place. The 129th distinct key pushes out the oldest.
    if (m_keys.contains(key))
        return;
    m_keys.insert(key);
    m_order.append(key);
    if (m_order.size() > capacity)
        m_keys.remove(m_order.takeFirst());
}

} // namespace qelt
