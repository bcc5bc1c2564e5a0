#pragma once
// Whether a group call is a conference, whose moderators may mute and remove people: it
// becomes one once two people besides this user are live in the room at the same time, or
// when the server says so, and stays one until a new call. Who is live is what the server
// says: its roster on admission, arrivals, departures and its reports of their links.

#include "CallModel/CallServerEvent.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class CallConference116 {
public:
    bool latched() const { return m_latched; }
    // The people besides this user the server says are in the room.
    const QSet<QString>& live() const { return m_live; }
    // Who the server said was in the room when it let this call in.
    const QSet<QString>& admittedWith() const { return m_admittedWith; }

    // The server's roster on admission: its people, this user and nameless ids left out.
    void admitted(const std::vector<CallPeerInfo>& peers, const std::optional<QString>& myId, bool conference);
    // Someone came in while the server holds this call in the room.
    void arrived(const QString& id);
    void left(const QString& id) { m_live.remove(id); }
    // The server's word on someone's link, read until the call is a conference; an online
    // link counts for someone else, named, while the server holds this call in the room.
    void linkReported(const QString& id, bool online, const std::optional<QString>& myId, bool inRoom);
    // The room is entered anew: nobody is known live; the conference ends only with the call.
    void reset(bool endConference);
    void forgetAdmitted() { m_admittedWith.clear(); }

private:
    QSet<QString> m_live;
    QSet<QString> m_admittedWith;
    bool m_latched = false;
};

} // namespace qelt
