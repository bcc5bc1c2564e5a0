#pragma once
// The records of a call's remote participants: one per user id, kept in the order the
// participants appeared. A record rebuilt for a peer keeps the peer's place; a peer that
// left and came back goes last. The ordered list is kept beside the map for the loops
// that run every second. Main thread only.

#include "CallEngine/PeerConn.h"
#include "CallModel/CallPayload.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>
#include <vector>

namespace qelt {

class CallPeerTable {
public:
    std::shared_ptr<PeerConn> value(const QString& id) const { return m_records.value(id); }
    // The same record, found in the ordered list: a call has a handful of peers, and the
    // per-second traffic asks for them with every event.
    const std::shared_ptr<PeerConn>& record(QStringView id) const
    {
        static const std::shared_ptr<PeerConn> none;
        for (const auto& record : m_list)
            if (record->id.size() == id.size()
                && callPayloadSameUnits(QStringView(record->id).utf16(), id.utf16(), id.size()))
                return record;
        return none;
    }
    bool contains(const QString& id) const { return m_records.contains(id); }
    bool isEmpty() const { return m_records.isEmpty(); }
    qsizetype size() const { return m_records.size(); }
    // The records, and their ids, in the order their participants appeared.
    const std::vector<std::shared_ptr<PeerConn>>& ordered() const { return m_list; }
    const QList<QString>& ids() const { return m_order; }

    // The peer's record, in its place when it had one, else last.
    void add(std::shared_ptr<PeerConn> record);
    // The peer's record, gone from the table; none when it had none.
    std::shared_ptr<PeerConn> take(const QString& id);
    // Every record in order, the table left empty.
    std::vector<std::shared_ptr<PeerConn>> takeAll();

private:
    void rebuildList();

    QHash<QString, std::shared_ptr<PeerConn>> m_records;
    QList<QString> m_order;
    std::vector<std::shared_ptr<PeerConn>> m_list;
};

} // namespace qelt
