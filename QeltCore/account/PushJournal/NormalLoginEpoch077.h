#pragma once
// The login epoch: every completed login or registration of an account on this
// installation opens a new random epoch, kept on disk with one-way hashes of the
// owner and the session binding. The registration journal keys its work by a
// domain containing it, so work done under an earlier login never counts as
// current.
//
// The authority follows the established session and hands out tokens that stay
// good only while nothing has changed: a success token right after a normal login,
// a permit in the quiet state. A new fence at every change makes every older token
// worthless. Its lock is held only for a few field reads, never across file work,
// so the main thread may call it freely.
//
// The store keeps the one epoch record. Its operations run on its own worker under
// the process-wide epoch file lock and are awaited; every step that touched the
// disk is followed by a check of the token, and a write whose token went stale is
// rolled back.

#include "Api/CancelToken.h"
#include "Push/PushGenerationRecords077.h"
#include "PushJournal/AsyncGate.h"
#include "PushJournal/PushLinkageReadiness077.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qelt {

enum class NormalLoginSuccessKind077 { login, register_ };

class NormalLoginEpochError077 final : public Error {
public:
    enum class Case { notCurrent, cancelled, corrupt, storageFailure };

    explicit NormalLoginEpochError077(Case value) : m_case(value) {}
    Case value() const { return m_case; }
    QString description() const override;
    friend bool operator==(const NormalLoginEpochError077& a, const NormalLoginEpochError077& b)
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

// Only its identity matters.
struct NormalLoginFence077 {};

class NormalLoginEpochAuthority077;

struct NormalLoginSuccess077 {
    std::shared_ptr<NormalLoginEpochAuthority077> authority;
    InstallationSession077 session;
    std::shared_ptr<const NormalLoginFence077> fence;
};

struct NormalLoginCurrent077 {
    std::shared_ptr<NormalLoginEpochAuthority077> authority;
    InstallationSession077 session;
    std::shared_ptr<const NormalLoginFence077> fence;
};

class NormalLoginEpochAuthority077 : public std::enable_shared_from_this<NormalLoginEpochAuthority077> {
public:
    static std::shared_ptr<NormalLoginEpochAuthority077> make();

    // A session equal to the current one keeps the fence, so tokens stay good.
    void establishedSessionDidChange(const std::optional<InstallationSession077>& session);
    // A new fence and the pending state; none for another session or a cancelled task.
    std::optional<NormalLoginSuccess077> normalLoginSucceeded(const InstallationSession077& session,
                                                              NormalLoginSuccessKind077 kind,
                                                              const CancelToken& cancel = CancelToken());
    // None while a normal login waits for its epoch.
    std::optional<NormalLoginCurrent077> currentPermit(const InstallationSession077& session,
                                                       const CancelToken& cancel = CancelToken());

    // Throws cancelled or notCurrent unless the session, the very fence and the
    // pending flag are still those given.
    void verifyCurrent(const InstallationSession077& session, const std::shared_ptr<const NormalLoginFence077>& fence,
                       bool pending, const CancelToken& cancel) const;
    // verifyCurrent (pending) and the end of the pending state in one step.
    void finishAdmission(const InstallationSession077& session,
                         const std::shared_ptr<const NormalLoginFence077>& fence, const CancelToken& cancel);

    bool isPending() const;

private:
    NormalLoginEpochAuthority077() = default;
    void verifyLocked(const InstallationSession077& session, const std::shared_ptr<const NormalLoginFence077>& fence,
                      bool pending, const CancelToken& cancel) const;

    mutable std::mutex m_lock;
    std::optional<InstallationSession077> m_session;
    std::shared_ptr<const NormalLoginFence077> m_fence = std::make_shared<NormalLoginFence077>();
    bool m_pendingNormalLogin = false;
};

struct NormalLoginEpoch077 {
    QString ownerHash;
    QString bindingHash;
    QString value;

    // The journal domain of this epoch for the binding; PushJournalError077 invalid
    // for an identifier that is not a lower-case v4 UUID, notCurrent for a binding of
    // another owner or binding key.
    PushJournalDomain077 domain(const PushAcknowledgedBinding077& binding) const;

    friend bool operator==(const NormalLoginEpoch077&, const NormalLoginEpoch077&) = default;
};

class NormalLoginEpochStore077 {
public:
    static constexpr qint64 maxRecordBytes = 1024;
    static inline const QString fileName = QStringLiteral("normal-login-epoch.json");

    // Called on the store's worker at fixed points of the file work; a throw fails
    // the operation there.
    using Hook = std::function<void()>;

    // Where the application's support folder is; empty when it cannot be found.
    using SupportFolder = std::function<QString()>;

    // Without a root: "NormalLoginEpoch077" in the application's support folder, looked up
    // through `supportFolder` (the XDG data folder's when not given).
    explicit NormalLoginEpochStore077(std::optional<QString> root = std::nullopt, SupportFolder supportFolder = {});
    ~NormalLoginEpochStore077();
    NormalLoginEpochStore077(const NormalLoginEpochStore077&) = delete;
    NormalLoginEpochStore077& operator=(const NormalLoginEpochStore077&) = delete;

    bool isEnabled() const;
    void setReadiness(std::optional<PushLinkageReadiness077> readiness);

    // The new epoch, or none while disabled (the authority stays pending).
    QCoro::Task<std::optional<NormalLoginEpoch077>> admitSuccessfulNormalLogin(NormalLoginSuccess077 success,
                                                                              CancelToken cancel = CancelToken());
    // The stored epoch of the permit's owner and binding, or none.
    QCoro::Task<std::optional<NormalLoginEpoch077>> restore(NormalLoginCurrent077 permit,
                                                           CancelToken cancel = CancelToken());
    // True when the file held exactly that epoch and it was removed.
    QCoro::Task<bool> clearCaptured(NormalLoginEpoch077 epoch, CancelToken cancel = CancelToken());

    void setHooks(Hook beforeWrite, Hook afterWrite, Hook afterRead);

    static std::mutex& epochFileLock();
    QString filePath() const;

private:
    template<typename R, typename F>
    QCoro::Task<R> onWorker(F work);

    std::optional<NormalLoginEpoch077> admit(const NormalLoginSuccess077& success, const CancelToken& cancel);
    std::optional<NormalLoginEpoch077> read(const NormalLoginCurrent077& permit, const CancelToken& cancel);
    bool clear(const NormalLoginEpoch077& epoch, const CancelToken& cancel);

    std::optional<QString> m_root;
    SupportFolder m_supportFolder;
    mutable std::mutex m_readinessLock;
    std::optional<PushLinkageReadiness077> m_readiness;
    Hook m_beforeWrite = [] {};
    Hook m_afterWrite = [] {};
    Hook m_afterRead = [] {};
    AsyncGate m_gate;
    std::unique_ptr<SerialQueue> m_worker;
};

} // namespace qelt
