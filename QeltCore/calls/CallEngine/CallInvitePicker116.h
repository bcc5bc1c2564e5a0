#pragma once
// Whom a running call asks in and how each invitation stands: who may be asked, who was,
// the server's lists merged by revision, the ring time of each invitee on the call's clock,
// and the call screen's picker (the server asked for it, it is open, the last failure).
// The engine owns one for its call, sends what the user asks for and publishes what the
// answers change; a leave ends all of it.

#include "CallEngine/CallInvitations116.h"
#include "CallModel/CallServerEvent.h"
#include "CallPorts/CallClock.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qelt {

class CallInvitePicker116 {
public:
    // The ring timers run on the clock while the context lives; when one comes due for the
    // invitation it was armed for, `due` is called and the owner runs expire().
    CallInvitePicker116(std::shared_ptr<CallClock> clock, QObject* context, std::function<void()> due);
    ~CallInvitePicker116();
    CallInvitePicker116(const CallInvitePicker116&) = delete;
    CallInvitePicker116& operator=(const CallInvitePicker116&) = delete;

    // Whom of `people` the user may ask now: each once, none without an id, not this user,
    // nobody in the call, nobody whose invitation still rings.
    QList<InvitedPeer> askable(const QList<InvitedPeer>& people, const std::optional<QString>& me,
                               const std::function<bool(const QString&)>& inCall) const;
    // The user asks them (again): what was kept of each is gone, a decline of the earlier
    // invitation no longer counts, and the entries to merge() as new invitations come back.
    QList<InvitedPeer> ask(const QList<InvitedPeer>& people);
    // A list of invitations, the server's or the user's own: newer revisions start over,
    // stale ones are skipped, a known invitation only ever rings shorter. Gives those who
    // began ringing.
    QList<InvitedPeer> merge(const QList<InvitedPeer>& people, const std::optional<QString>& me,
                             const std::function<bool(const QString&)>& inCall);
    // Whether a decline with this "inviteRevision" member (null: none) is of the current invitation.
    bool isFresh(const QString& id, const JSONValue* revision) { return m_book.isFresh(id, revision); }
    // The person declined (read as declined for five seconds), or left, or the invitation
    // ended otherwise (gone at once). True when that changed anything shown.
    bool end(const QString& id, bool declined);
    // The person is in the call now: no longer invited. True when they were.
    bool joined(const QString& id);
    // Every invitation to now: past its deadline one reads as not answered, past its
    // removal it is gone. True when that changed anything shown.
    bool expire();
    // The invitations in the order they began, as they read now.
    QList<InvitedPeer> ordered() const;
    bool ringing() const { return !m_book.lifetimes.isEmpty(); }

    // The call screen's picker: the server asks for it once a call starts with nobody.
    bool pickPeers() const { return m_pickPeers; }
    // True when the ask is new.
    bool askToPick();
    void pickPeersShown() { m_pickPeers = false; }
    bool picking() const { return m_picking; }
    void setPicking(bool on) { m_picking = on; }
    const std::optional<QString>& error() const { return m_error; }
    void setError(const QString& reason) { m_error = reason; }
    void clearError() { m_error.reset(); }

    // What a leave ends, and a join starts from: no invitation, no timer, no picker, no error.
    void clear();

private:
    // Arms the person's timer for its next moment: the deadline, or the removal once declined or not answered.
    void arm(const QString& id);

    const std::shared_ptr<CallClock> m_clock;
    QObject* const m_context;
    const std::function<void()> m_due;
    CallInvitations116 m_book;
    bool m_pickPeers = false;
    bool m_picking = false;
    std::optional<QString> m_error;
};

} // namespace qelt
