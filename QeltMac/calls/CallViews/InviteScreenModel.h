#pragma once
// The model of the sheet that invites one person into the running call: it watches the
// call (a call that was active and no longer is ends the sheet), starts loading the
// candidates, invites through the call and ends exactly once through `finish`, telling
// whether anybody was invited. Main thread only.

#include "CallHistory/InviteCandidatesPort.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallScreenState;

class InviteScreenModel final : public QObject {
    Q_OBJECT
public:
    InviteScreenModel(std::shared_ptr<CallScreenState> call, std::unique_ptr<InviteCandidatesPort> store,
                      std::optional<QString> myId, std::function<void(const QString&)> showMessage,
                      std::function<void(bool)> finish, QObject* parent = nullptr);
    ~InviteScreenModel() override;

    CallScreenState& call() const { return *m_call; }
    InviteCandidatesPort& store() const { return *m_store; }
    bool invitedAny() const { return m_invitedAny; }
    bool isClosing() const { return m_closing; }

    // Once, when the sheet is on screen.
    void start();
    void checkActive();
    void invite(const CallUI::InviteCandidate& candidate);
    CallUI::InviteRowState rowState(const CallUI::InviteCandidate& candidate) const;
    void close();

private:
    std::shared_ptr<CallScreenState> m_call;
    std::unique_ptr<InviteCandidatesPort> m_store;
    std::optional<QString> m_myId;
    std::function<void(const QString&)> m_showMessage;
    std::function<void(bool)> m_finish;
    bool m_invitedAny = false;
    bool m_wasActive = false;
    bool m_closing = false;
    QMetaObject::Connection m_changes;
};

} // namespace qelt
