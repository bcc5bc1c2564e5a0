#pragma once
// The records of a call's remote participants: one per user id, kept in the order the
// participants appeared. A record rebuilt for a peer keeps the peer's place; a peer that
// left and came back goes last. A call has a handful of peers: one ordered list, searched,
// serves the lookups and the loops that run every second. Main thread only.

#include "CallEngine/PeerConn.h"
#include "CallModel/CallPayload.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>
#include <vector>

namespace qelt {

class CallPeerTable {
public:
    // The peer's record; none when it has none.
    const std::shared_ptr<PeerConn>& record(QStringView id) const
    {
        static const std::shared_ptr<PeerConn> none;
        for (const auto& record : m_records)
            if (record->id.size() == id.size()
                && callPayloadSameUnits(QStringView(record->id).utf16(), id.utf16(), id.size()))
                return record;
        return none;
    }
    // The same, held by the caller.
    std::shared_ptr<PeerConn> value(QStringView id) const { return record(id); }
    bool contains(QStringView id) const { return record(id) != nullptr; }
    bool isEmpty() const { return m_records.empty(); }
    qsizetype size() const { return qsizetype(m_records.size()); }
    // The records, and their ids, in the order their participants appeared.
    const std::vector<std::shared_ptr<PeerConn>>& ordered() const { return m_records; }
    QList<QString> ids() const;

    // The peer's record, in its place when it had one, else last.
    void add(std::shared_ptr<PeerConn> record);
    // The peer's record, gone from the table; none when it had none.
    std::shared_ptr<PeerConn> take(QStringView id);
    // Every record in order, the table left empty.
    std::vector<std::shared_ptr<PeerConn>> takeAll();

    // Moves whenever what the call's phase reads of its peers may have changed: the table's
    // own adds and takes, and touch() for a change made inside a record (a connection state,
    // the recovery attempts, a restart, a remote flag, a link monitor).
    quint64 revision() const { return m_revision; }
    void touch() { ++m_revision; }

private:
    std::vector<std::shared_ptr<PeerConn>> m_records;
    quint64 m_revision = 0;
};

} // namespace qelt
