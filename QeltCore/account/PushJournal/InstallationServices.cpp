/*
 * Takes a signed-in session from its installation report to a push registration, and undoes the
 * registration at sign-out. start reports the installation, turns the acknowledged binding and the
 * login epoch into a journal domain, and then reserves and sends a registration if the journal
 * holds none. retireAtSignOut has the server retire the registration first and clears the journal
 * after that. m_session and m_domain are set midway through the start and are what a retirement
 * works on. m_ended is checked after waits, so that a start overtaken by the sign-out stops early.
 */
#include "PushJournal/InstallationServices.h"

#include "Api/APIClient.h"
#include "Push/InstallationAPI077.h"
#include "PushJournal/InstallationContainer077.h"
#include "PushJournal/InstallationReporter077.h"
#include "PushJournal/NormalLoginEpoch077.h"
#include "PushJournal/PushRegistrationJournal077.h"
#include "Support/OneShot.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSysInfo>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>

namespace qelt {

Q_LOGGING_CATEGORY(installationLog, "ru.soluvan.qelt.installation")

namespace {

// The configuration references of this client's binding: they key the stored
// states, so that a change of them is seen as a new configuration.
const QString liveReference = QStringLiteral("qelt.desktop.live");
// Used both for the reporter's readiness and for the linkage of epochs and journal, so changing it
// affects both. In the reporter it gives a new configuration key, which lifts an unsupported
// block.
const QString acceptanceReference = QStringLiteral("qelt.desktop.accept.1");
const QString ownerReference = QStringLiteral("qelt.desktop.owner");

const PushGenerationTransportReadiness077& transportGates()
{
    static const PushGenerationTransportReadiness077 gates{
        QStringLiteral("metadata"), QStringLiteral("collection"), QStringLiteral("delivery"),
        QStringLiteral("generation")};
    return gates;
}

} // namespace

std::shared_ptr<InstallationServices> InstallationServices::make(APIClient& client, Config config)
{
    try {
        // Owned by a shared pointer from the beginning, because start and retireAtSignOut call
        // shared_from_this. Callers must expect null when the construction throws.
        return std::shared_ptr<InstallationServices>(new InstallationServices(client, std::move(config)));
    } catch (...) {
        // The sign-in goes on without the binding; the next one tries again.
        qCWarning(installationLog) << "the installation's folders are not available";
        return nullptr;
    }
}

InstallationSnapshot077 InstallationServices::desktopSnapshot(const QString& versionName, qint64 versionCode)
{
    InstallationSnapshot077 s;
    s.platform = clientPlatform077;
    s.channel = InstallationSnapshot077::Channel::site;
    s.capabilities = {QStringLiteral("clientVersion.v1"), QStringLiteral("installationMetadata.v1")};
    s.camera = InstallationSnapshot077::MediaPermission::unsupported;
    s.microphone = InstallationSnapshot077::MediaPermission::unsupported;
    // A field the server would refuse is left out rather than failing the report.
    const auto keepIfValid = [&s](auto change) {
        // The change is tried on a copy, so a refused field leaves the snapshot as it was. Version
        // name and code are one change: if either is invalid, both are left out.
        InstallationSnapshot077 candidate = s;
        change(candidate);
        try {
            candidate.validate();
            s = std::move(candidate);
        } catch (...) {
        }
    };
    keepIfValid([&](InstallationSnapshot077& c) {
        c.versionName = versionName;
        c.versionCode = versionCode;
    });
    keepIfValid([](InstallationSnapshot077& c) { c.osVersion = QSysInfo::kernelVersion(); });
    return s;
}

InstallationServices::InstallationServices(APIClient& client, Config config)
    : m_client(client), m_config(std::move(config))
{
    // Seconds since the Unix epoch with a millisecond fraction, the unit in which the reporter
    // compares its due times.
    if (!m_config.now)
        m_config.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!m_config.jitter)
        m_config.jitter = [] { return 0.0; };
    // Captured as a plain pointer by the reporter's callbacks, so the client must outlive these
    // services.
    APIClient* api = &client;
    m_reporter = std::make_unique<InstallationReporter077>(
        std::make_shared<InstallationContainer077>(m_config.installationRoot),
        [api] { return InstallationAPI077(*api).installationSession077(); },
        [api](InstallationRequest077 request) {
            return InstallationAPI077(*api).reportInstallation077(std::move(request));
        },
        m_config.now, m_config.jitter);
    m_authority = NormalLoginEpochAuthority077::make();
    m_epochs = std::make_unique<NormalLoginEpochStore077>(m_config.epochRoot);
    m_journal = std::make_shared<PushRegistrationJournal077>(PushJournalDisk077(m_config.journalRoot), m_config.now,
                                                             m_config.jitter);
    const PushLinkageReadiness077 linkage = PushLinkageReadiness077::fromReferences(ownerReference, acceptanceReference);
    m_epochs->setReadiness(linkage);
    m_journal->setReadiness(linkage);

    // The transport's views: the domain this sign-in established, while it lasts.
    InstallationReporter077* reporter = m_reporter.get();
    // The ports look at the members at the time of the call. The domain is therefore none before
    // runStart has set it and none again once m_ended is set, which keeps the transport from
    // working for a finished sign-in.
    PushGenerationTransport077::Ports ports;
    ports.currentDomain = [this]() -> QCoro::Task<std::optional<PushJournalDomain077>> {
        co_return m_ended ? std::nullopt : m_domain;
    };
    ports.acknowledgedBinding = [reporter](InstallationSession077 session) {
        return reporter->pushAcknowledgedBinding(std::move(session));
    };
    ports.verifiedProvider = [this](InstallationSession077 session)
        -> QCoro::Task<std::optional<PushGenerationProvider077>> {
        if (!m_config.verifiedProvider)
            co_return std::nullopt;
        auto reading = m_config.verifiedProvider(std::move(session));
        co_return co_await std::move(reading);
    };
    m_transport = PushGenerationTransport077::forClient(client, m_journal, std::move(ports));
    m_transport->setReadiness(transportGates());
}

InstallationServices::~InstallationServices() = default;

QCoro::Task<InstallationServices::Start> InstallationServices::start()
{
    // Holds the object for the whole run, even if the owner lets go of it during a wait.
    const std::shared_ptr<InstallationServices> self = shared_from_this();
    try {
        auto running = runStart();
        co_return co_await std::move(running);
    } catch (...) {
        // A storage or validation failure: nothing is sent, the next sign-in tries again.
        qCWarning(installationLog) << "the installation's start did not complete";
        co_return Start::failed;
    }
}

QCoro::Task<InstallationServices::Start> InstallationServices::runStart()
{
    auto reading = InstallationAPI077(m_client).installationSession077();
    const std::optional<InstallationSession077> session = co_await std::move(reading);
    if (!session || m_ended)
        co_return Start::noSession;

    // Readiness and session come first: without them queue and foreground would refuse with
    // disabled, sessionChanged or unauthenticated.
    auto ready = m_reporter->setReadiness(InstallationReadiness077::fromReferences(liveReference, acceptanceReference));
    co_await std::move(ready);
    auto adopting = m_reporter->setSession(*session);
    co_await std::move(adopting);
    if (m_config.snapshot) {
        auto queueing = m_reporter->queue(m_config.snapshot(), *session);
        co_await std::move(queueing);
    }
    // Counts as a launch, so an unsupported block whose day has passed may be lifted. The outcome
    // is not looked at: a throttled report does no harm while an earlier acknowledgement is still
    // fresh, and the binding asked for next decides that.
    auto reporting = m_reporter->foreground(*session, true);
    co_await std::move(reporting);
    auto binding = m_reporter->pushAcknowledgedBinding(*session);
    const std::optional<PushAcknowledgedBinding077> bound = co_await std::move(binding);
    if (!bound || m_ended)
        co_return Start::unbound;

    // The epoch of this sign-in: the one kept for it, else a new one.
    m_authority->establishedSessionDidChange(*session);
    std::optional<NormalLoginEpoch077> epoch;
    // An epoch kept for this session is preferred. A new login is admitted only when there is no
    // permit or nothing could be restored.
    if (const std::optional<NormalLoginCurrent077> permit = m_authority->currentPermit(*session)) {
        auto restoring = m_epochs->restore(*permit);
        epoch = co_await std::move(restoring);
    }
    if (!epoch) {
        const std::optional<NormalLoginSuccess077> success =
            m_authority->normalLoginSucceeded(*session, NormalLoginSuccessKind077::login);
        if (!success)
            co_return Start::unbound;
        auto admitting = m_epochs->admitSuccessfulNormalLogin(*success);
        epoch = co_await std::move(admitting);
    }
    if (!epoch || m_ended)
        co_return Start::unbound;
    const PushJournalDomain077 domain = epoch->domain(*bound);

    // Runs before the reconcile, so that earlier work of the same owner is out of the journal when
    // the new domain is brought in.
    auto settling = settleEarlier(*session, domain);
    co_await std::move(settling);
    if (m_ended)
        co_return Start::noSession;
    // No wait lies between the check of m_ended and these assignments. From here on the
    // transport's domain port answers and a sign-out has something to retire.
    m_session = session;
    m_domain = domain;

    auto reconciling = m_journal->reconcile(domain, *bound);
    const PushJournalStatus077 reconciled = co_await std::move(reconciling);
    if (reconciled == PushJournalStatus077::waitingDomain)
        co_return Start::waiting;
    // Anything but an empty journal means that a registration or its work is already recorded, so
    // no second one is begun.
    if (reconciled != PushJournalStatus077::noReservation)
        co_return Start::unchanged;

    // Asked through the port, which also covers a configuration without a provider callback.
    auto providing = m_transport->ports.verifiedProvider(*session);
    const std::optional<PushGenerationProvider077> provider = co_await std::move(providing);
    if (!provider || m_ended)
        co_return Start::noProvider;
    // The reservation must precede beginAttempt. Its own result is not read; the admission shows
    // whether an attempt may be sent.
    auto reserving = m_journal->reserve(domain, *bound, *provider);
    co_await std::move(reserving);
    auto admitting = m_journal->beginAttempt(domain, *bound, provider->revision, true);
    const PushGenerationAdmission077 admission = co_await std::move(admitting);
    const auto* attempt = std::get_if<PushGenerationAttempt077>(&admission.value);
    if (!attempt || m_ended)
        co_return Start::unchanged;
    auto sending = m_transport->registerAttempt(*attempt);
    const PushGenerationTransportOutcome077 outcome = co_await std::move(sending);
    const auto* completed = outcome.completed();
    // Success needs a completed outcome and an accepted status; a completed request with any other
    // status leaves things unchanged.
    co_return completed && completed->status == PushJournalStatus077::accepted ? Start::registered : Start::unchanged;
}

QCoro::Task<void> InstallationServices::settleEarlier(InstallationSession077 session, PushJournalDomain077 domain)
{
    // Handles the same owner under another domain, as after a new login epoch. An empty journal,
    // the current domain or another owner ends it without any change.
    auto reading = m_journal->storedDomain();
    const std::optional<PushJournalDomain077> stored = co_await std::move(reading);
    // Another account's state is the reconcile's: kept while it holds a registration.
    if (!stored || *stored == domain || stored->ownerHash != domain.ownerHash || m_ended)
        co_return;
    auto proving = m_journal->storedProof();
    const std::optional<PushGenerationProof077> proof = co_await std::move(proving);
    // A proof stands for a registration the server may still hold, so it is retired before the
    // journal is cleared. Clearing first would lose the proof needed to try again. Without a proof
    // the work is cleared right away.
    if (proof) {
        auto capturing = m_transport->captureEarlier(*proof, session);
        const std::optional<PushGenerationCleanupCapture077> capture = co_await std::move(capturing);
        if (!capture || m_ended)
            co_return;
        auto retiring = m_transport->retire(*capture);
        if (co_await std::move(retiring) != PushGenerationCleanupOutcome077::acknowledged)
            co_return; // still registered: the reconcile keeps it for another try
    }
    auto clearing = m_journal->clearOwnedWork(*stored);
    co_await std::move(clearing);
}

void InstallationServices::end()
{
    // Cancels nothing by itself: running operations notice the flag at their next check.
    m_ended = true;
}

QCoro::Task<InstallationServices::Retirement> InstallationServices::retireAtSignOut(double bound)
{
    const std::shared_ptr<InstallationServices> self = shared_from_this();
    // The sign-out does not wait past the bound: the retirement is cancelled then, and
    // whatever was not retired stays in the journal for a later sign-in of the account.
    struct Race {
        OneShot<Retirement> result;
    };
    const auto race = std::make_shared<Race>();
    const CancelToken cancel;
    // The bound is in seconds, so 1.5 becomes 1500 milliseconds. The timer and the retirement
    // settle the same result, and the sign-out waits for that result alone.
    QTimer::singleShot(int(bound * 1000), [race, cancel] {
        cancel.cancel();
        race->result.settle(Retirement::kept);
    });
    // Everything is passed as a parameter because parameters are copied into the coroutine's
    // frame. Captures would live in the temporary lambda, which is gone after this statement while
    // the coroutine may still be waiting.
    [](std::shared_ptr<InstallationServices> self, std::shared_ptr<Race> race, CancelToken cancel)
        -> QCoro::Task<void> {
        // A retirement that throws counts as kept, so the sign-out goes on.
        Retirement outcome = Retirement::kept;
        try {
            auto retiring = self->retire(cancel);
            outcome = co_await std::move(retiring);
        } catch (...) {
        }
        race->result.settle(outcome);
    }(self, race, cancel);
    const Retirement outcome = co_await race->result.future();
    // Set after the wait, not before: retire and the domain port answer with nothing once the flag
    // is up, so an earlier flag would skip the retirement.
    m_ended = true;
    if (outcome == Retirement::kept)
        qCInfo(installationLog) << "the push registration stays until the account retires it";
    co_return outcome;
}

QCoro::Task<InstallationServices::Retirement> InstallationServices::retire(CancelToken cancel)
{
    if (!m_session || !m_domain || m_ended)
        co_return Retirement::nothingToRetire;
    // Copied, so that the later steps work on one session and domain whatever happens to the
    // members during the waits.
    const InstallationSession077 session = *m_session;
    const PushJournalDomain077 domain = *m_domain;
    auto reading = m_journal->currentProof(domain);
    const std::optional<PushGenerationProof077> proof = co_await std::move(reading);
    if (!proof)
        co_return Retirement::nothingToRetire;
    auto capturing = m_transport->captureCleanup(*proof, session, cancel);
    const std::optional<PushGenerationCleanupCapture077> capture = co_await std::move(capturing);
    // Without a capture nothing can be sent to the server, and the journal keeps its record.
    if (!capture)
        co_return Retirement::kept;
    auto retiring = m_transport->retire(*capture, cancel);
    if (co_await std::move(retiring) != PushGenerationCleanupOutcome077::acknowledged)
        co_return Retirement::kept;
    // Reached only after the server's acknowledgement. If the clearing throws, retireAtSignOut
    // reports kept.
    auto clearing = m_journal->clearOwnedWork(domain);
    co_await std::move(clearing);
    co_return Retirement::retired;
}

} // namespace qelt
