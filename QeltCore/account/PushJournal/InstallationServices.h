#pragma once
// The installation binding's services of one signed-in account, held by its account
// scope: the metadata reporter over the installation's folder, the login epoch, the
// registration journal and the transport of its attempts.
//
// start() is the sign-in's duty: report the installation for the session, open (or,
// after a restart, find) the login epoch, retire what the same account left
// registered under an earlier sign-in, then register the verified provider tokens
// when there are any (this desktop has none). retireAtSignOut() retires the
// account's registration while the sign-in's credentials still exist, within a
// bound. A registration that cannot be retired then stays in the journal, which
// keeps no credential: the next account registers nothing over it until that account
// comes back and retires it.
//
// Main thread; made by make() and kept alive by its running tasks.

#include "Api/CancelToken.h"
#include "Push/InstallationPayload077.h"
#include "Push/InstallationSession077.h"
#include "Push/PushGenerationRecords077.h"
#include "PushJournal/PushGenerationTransport077.h"
#include "PushJournal/PushJournalState077.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class APIClient;
class InstallationReporter077;
class NormalLoginEpochAuthority077;
class NormalLoginEpochStore077;
class PushRegistrationJournal077;

class InstallationServices : public std::enable_shared_from_this<InstallationServices> {
public:
    struct Config {
        // The folders of the installation, the login epoch and the journal; none: the
        // application's support folder.
        std::optional<QString> installationRoot;
        std::optional<QString> epochRoot;
        std::optional<QString> journalRoot;
        // What the installation reports of itself.
        std::function<InstallationSnapshot077()> snapshot;
        // The session's verified provider tokens; none where the platform has none.
        std::function<QCoro::Task<std::optional<PushGenerationProvider077>>(InstallationSession077)> verifiedProvider;
        // Wall-clock seconds, and the reporter's and journal's jitter.
        std::function<double()> now;
        std::function<double()> jitter;
    };

    enum class Start {
        noSession,
        unbound,   // the server has not acknowledged the installation
        waiting,   // another account's registration waits for its retirement
        noProvider,
        registered,
        unchanged, // the journal had nothing to send (already accepted, back-off, blocked)
        failed,
    };
    enum class Retirement { nothingToRetire, retired, kept };

    // Seconds a sign-out waits for the retirement.
    static constexpr double signOutBound = 6;

    // None when the installation's folders cannot be had.
    static std::shared_ptr<InstallationServices> make(APIClient& client, Config config);
    // What this desktop reports of itself: its version when the server would take it,
    // the kernel's release as the system's version, no camera or microphone gate.
    static InstallationSnapshot077 desktopSnapshot(const QString& versionName, qint64 versionCode);
    ~InstallationServices();

    QCoro::Task<Start> start();
    // Retires this sign-in's registration; never throws and never waits past the bound.
    QCoro::Task<Retirement> retireAtSignOut(double bound = signOutBound);

    // The sign-in is over: nothing more is sent or written for it.
    void end();

    PushRegistrationJournal077& journal() const { return *m_journal; }
    PushGenerationTransport077& transport() const { return *m_transport; }

private:
    InstallationServices(APIClient& client, Config config);

    QCoro::Task<Start> runStart();
    // Retires an earlier sign-in's proof of this account and clears its journal file.
    QCoro::Task<void> settleEarlier(InstallationSession077 session, PushJournalDomain077 domain);
    QCoro::Task<Retirement> retire(CancelToken cancel);

    APIClient& m_client;
    Config m_config;
    std::unique_ptr<InstallationReporter077> m_reporter;
    std::shared_ptr<NormalLoginEpochAuthority077> m_authority;
    std::unique_ptr<NormalLoginEpochStore077> m_epochs;
    std::shared_ptr<PushRegistrationJournal077> m_journal;
    std::shared_ptr<PushGenerationTransport077> m_transport;
    // The session and domain start() established; the transport's current domain.
    std::optional<InstallationSession077> m_session;
    std::optional<PushJournalDomain077> m_domain;
    bool m_ended = false;
};

} // namespace qelt
