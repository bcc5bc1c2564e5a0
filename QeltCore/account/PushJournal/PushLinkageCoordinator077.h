/*
 * Keeps one accepted receipt for the live session and a map of receipts still to be retired, and
 * moves receipts from the first to the second as sessions change. registerCurrent asks the ports
 * for session, binding and provider in that order, freezes the answers in a capture, has it
 * registered, and files the receipt according to whether the capture still holds. retire works
 * through the map for one session. Both flows return disabled until setReadiness has supplied a
 * value, and taking the value away empties both stores.
 */
#pragma once
// Links the signed-in session's acknowledged binding and verified provider tokens
// to a server registration, and retires registrations made for a session that is
// no longer current. Everything it reads before a wait is checked again after it
// through the generation, which every change of readiness, session or provider
// advances; the ports get permits that answer false once their work no longer
// counts.
//
// A main-thread object; flows are coroutines serialised by an operation gate that
// blocks no thread, and permits may be checked while their own flow holds it.
//
// Receipts live in memory only. The owner must hand back, at start, every accepted
// registration stored for a domain that is no longer current
// (restorePendingRetirement) and retire it, or the server would go on pushing an
// earlier account's messages to this installation.

#include "Api/CancelToken.h"
#include "PushJournal/AsyncGate.h"
#include "PushJournal/PushLinkageReadiness077.h"

#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace qelt {

struct PushProviderSnapshot077 {
    InstallationSession077 session;
    quint64 revision = 0;
    QString fcmToken;
    std::optional<QString> apnsToken;
    std::optional<QString> voipToken;

    // Throws InstallationValidation077 value for an empty token.
    static PushProviderSnapshot077 make(InstallationSession077 session, quint64 revision, QString fcmToken,
                                        std::optional<QString> apnsToken, std::optional<QString> voipToken)
    {
        // An absent optional token is allowed but an empty one is not, so "no token" has a single
        // form and snapshots compare reliably.
        if (fcmToken.isEmpty() || (apnsToken && apnsToken->isEmpty()) || (voipToken && voipToken->isEmpty()))
            throw InstallationValidation077(InstallationValidation077::Case::value);
        return {std::move(session), revision, std::move(fcmToken), std::move(apnsToken), std::move(voipToken)};
    }
    friend bool operator==(const PushProviderSnapshot077&, const PushProviderSnapshot077&) = default;
};

// One registration attempt, fixed at the moment it was put together. The operationID is the key of
// its receipt among the pending retirements, so two attempts with equal binding and provider stay
// distinct.
struct PushRegistrationCapture077 {
    QUuid operationID;
    PushAcknowledgedBinding077 binding;
    PushProviderSnapshot077 provider;
    const InstallationSession077& session() const { return binding.session; }
    friend bool operator==(const PushRegistrationCapture077&, const PushRegistrationCapture077&) = default;
};

// A question the port can ask again at any moment, not a stored answer: each isCurrent call runs
// the check anew, so an earlier true says nothing about later.
class PushLinkagePermit077 {
public:
    explicit PushLinkagePermit077(std::function<QCoro::Task<bool>()> check) : m_check(std::move(check)) {}
    QCoro::Task<bool> isCurrent() const { return m_check(); }

private:
    std::function<QCoro::Task<bool>()> m_check;
};

enum class PushRetirementResult077 { retired, rejected, unavailable, cancelled };

template<typename Handle>
struct PushRegistrationResult077 {
    struct Accepted {
        Handle handle;
    };
    enum class Refusal { rejected, unavailable, cancelled };
    std::variant<Accepted, Refusal> value;
};

template<typename Handle>
class PushLinkageCoordinator077 : public std::enable_shared_from_this<PushLinkageCoordinator077<Handle>> {
public:
    // In registerCurrent a cancelled token mostly shows as superseded, because the currency check
    // covers generation and cancellation together. cancelled is left for a port's own answer, a
    // destroyed coordinator, and a retire cancelled before its first candidate.
    enum class Outcome {
        disabled,
        noSession,
        noAcknowledgedBinding,
        noProvider,
        superseded,
        registered,
        retired,
        nothingToRetire,
        rejected,
        unavailable,
        cancelled,
    };
    using Result = PushRegistrationResult077<Handle>;
    struct Ports {
        std::function<QCoro::Task<std::optional<InstallationSession077>>()> currentSession;
        std::function<QCoro::Task<std::optional<PushAcknowledgedBinding077>>(InstallationSession077)>
            acknowledgedBinding;
        std::function<QCoro::Task<std::optional<PushProviderSnapshot077>>(InstallationSession077)>
            verifiedCurrentProvider;
        std::function<QCoro::Task<Result>(PushRegistrationCapture077, PushLinkagePermit077)> registerCaptured;
        std::function<QCoro::Task<PushRetirementResult077>(PushRegistrationCapture077, Handle, PushLinkagePermit077)>
            retireCaptured;
    };

    // Shared ownership is required: the permits use weak_from_this, which stays empty for an
    // object no shared_ptr owns. The constructor is private so that no other kind of instance can
    // be made.
    static std::shared_ptr<PushLinkageCoordinator077> make(Ports ports)
    {
        return std::shared_ptr<PushLinkageCoordinator077>(new PushLinkageCoordinator077(std::move(ports)));
    }

    bool isEnabled() const { return m_readiness.has_value(); }
    quint64 generation() const { return m_generation; }
    bool hasAccepted() const { return m_accepted.has_value(); }
    std::size_t pendingRetirementCount() const { return m_pending.size(); }

    void setReadiness(std::optional<PushLinkageReadiness077> readiness)
    {
        // Setting an equal value must not advance the generation, or it would supersede a running
        // flow for nothing.
        if (readiness == m_readiness)
            return;
        m_readiness = std::move(readiness);
        m_generation += 1;
        // Changing from one value to another keeps the receipts and only outdates running flows;
        // losing readiness drops them all.
        if (!m_readiness) {
            m_accepted.reset();
            m_pending.clear();
            m_observedSession.reset();
        }
    }

    void sessionDidChange()
    {
        m_generation += 1;
        // The server still holds this registration, so its receipt waits in the pending map for a
        // retire call naming its session.
        if (m_accepted) {
            m_pending.insert_or_assign(m_accepted->capture.operationID, *m_accepted);
            m_accepted.reset();
        }
        m_observedSession.reset();
    }

    // The accepted receipt stays, since the session is the same; only flows and permits started
    // with the old provider values become stale.
    void providerDidChange() { m_generation += 1; }

    // An accepted registration kept from an earlier run, to be retired.
    void restorePendingRetirement(PushRegistrationCapture077 capture, Handle handle)
    {
        if (!m_readiness)
            return;
        const QUuid id = capture.operationID;
        m_pending.insert_or_assign(id, Receipt{std::move(capture), std::move(handle)});
    }

    QCoro::Task<Outcome> registerCurrent(CancelToken cancel = CancelToken())
    {
        if (!isEnabled())
            co_return Outcome::disabled;
        // Taken before queueing at the gate, so a change that happens while this call waits its
        // turn also outdates it. With generation 4 here and 5 once the lease is held, the call
        // ends as superseded without asking any port.
        const quint64 g = m_generation;
        AsyncGate::Lease lease = co_await m_operation.enter();
        const auto staleOutcome = [this] { return isEnabled() ? Outcome::superseded : Outcome::disabled; };
        if (!isGenerationCurrent(g, cancel))
            co_return staleOutcome();
        // A copy of the shared flag lives in the coroutine frame and can be read after the
        // coordinator is gone. It has to be tested after a port's await before any member is
        // touched.
        const std::shared_ptr<bool> alive = m_alive;

        auto asking = m_ports.currentSession();
        const std::optional<InstallationSession077> s = co_await std::move(asking);
        if (!*alive)
            co_return Outcome::cancelled;
        // Tested ahead of the generation, so a sign-out during the wait is reported as noSession
        // and not as superseded.
        if (!s)
            co_return Outcome::noSession;
        if (!isGenerationCurrent(g, cancel))
            co_return Outcome::superseded;
        // Lets retire recognise that a flow for this session may be under way and outdate it.
        m_observedSession = s;

        auto binding = m_ports.acknowledgedBinding(*s);
        const std::optional<PushAcknowledgedBinding077> b = co_await std::move(binding);
        if (!*alive)
            co_return Outcome::cancelled;
        if (!b)
            co_return Outcome::noAcknowledgedBinding;
        // The generation alone does not show that the port answered for the session asked about,
        // so the binding's own session is compared too.
        if (!isGenerationCurrent(g, cancel) || b->session != *s)
            co_return Outcome::superseded;

        auto providing = m_ports.verifiedCurrentProvider(*s);
        const std::optional<PushProviderSnapshot077> p = co_await std::move(providing);
        if (!*alive)
            co_return Outcome::cancelled;
        if (!p)
            co_return Outcome::noProvider;
        if (!isGenerationCurrent(g, cancel) || p->session != *s)
            co_return Outcome::superseded;

        const PushRegistrationCapture077 c{QUuid::createUuid(), *b, *p};
        // The three answers came from separate waits and may not belong together, so all of them
        // are read again and compared with the capture before anything reaches the server.
        auto first = isCaptureCurrent(c, g, cancel);
        if (!co_await std::move(first))
            co_return Outcome::superseded;

        auto registering = m_ports.registerCaptured(c, registrationPermit(c, g, cancel));
        const Result r = co_await std::move(registering);
        if (!*alive)
            co_return Outcome::cancelled;
        // The result is judged only after another full comparison, because the registration itself
        // may have taken long enough for session, binding or tokens to change.
        auto again = isCaptureCurrent(c, g, cancel);
        const bool v = co_await std::move(again);

        if (const auto* accepted = std::get_if<typename Result::Accepted>(&r.value)) {
            if (v) {
                // Registrations of other sessions still wait for their retirement:
                // dropping them would leave an earlier account's pushes coming here.
                std::erase_if(m_pending, [&](const auto& item) { return item.second.capture.session() == c.session(); });
                m_accepted = Receipt{c, accepted->handle};
                co_return Outcome::registered;
            }
            // The server accepted a registration that is already out of date. Keeping its receipt
            // is what makes a later retire possible; when linkage was disabled meanwhile the
            // receipt is not kept.
            if (isEnabled())
                m_pending.insert_or_assign(c.operationID, Receipt{c, accepted->handle});
            co_return staleOutcome();
        }
        // A refusal of an outdated capture says nothing about the current state, so staleness is
        // reported in its place.
        if (!v)
            co_return staleOutcome();
        switch (std::get<typename Result::Refusal>(r.value)) {
        case Result::Refusal::rejected: co_return Outcome::rejected;
        case Result::Refusal::unavailable: co_return Outcome::unavailable;
        case Result::Refusal::cancelled: co_return Outcome::cancelled;
        }
        co_return Outcome::cancelled;
    }

    QCoro::Task<Outcome> retire(InstallationSession077 s, CancelToken cancel = CancelToken())
    {
        if (!isEnabled())
            co_return Outcome::disabled;
        // Done before waiting at the gate, so that a registration now holding it sees its permits
        // turn false. Say it runs with generation 4: this makes it 5, an acceptance arriving later
        // goes to the pending map, and this call finds it there once it gets the lease.
        if (m_observedSession && *m_observedSession == s)
            m_generation += 1;
        if (m_accepted && m_accepted->capture.session() == s) {
            m_pending.insert_or_assign(m_accepted->capture.operationID, *m_accepted);
            m_accepted.reset();
        }
        AsyncGate::Lease lease = co_await m_operation.enter();
        if (!isEnabled() || cancel.isCancelled())
            co_return isEnabled() ? Outcome::cancelled : Outcome::disabled;
        // Collected only after the gate is entered, to include receipts filed by the flow that
        // held it. The ids are copied because the loop erases from the map, and other calls may
        // change it during the waits.
        std::vector<QUuid> candidates;
        for (const auto& [id, receipt] : m_pending) {
            if (receipt.capture.session() == s)
                candidates.push_back(id);
        }
        if (candidates.empty())
            co_return Outcome::nothingToRetire;
        const std::shared_ptr<bool> alive = m_alive;
        for (const QUuid& id : candidates) {
            const quint64 g = m_generation;
            if (!isRetirementCurrent(id, g, cancel))
                co_return Outcome::superseded;
            // Copied, since the map entry may disappear while the port works. The check just above
            // guarantees that the id is present, so at() does not throw.
            const Receipt receipt = m_pending.at(id);
            auto retiring = m_ports.retireCaptured(receipt.capture, receipt.handle, retirementPermit(id, g, cancel));
            const PushRetirementResult077 r = co_await std::move(retiring);
            if (!*alive)
                co_return Outcome::cancelled;
            // After a change during the wait even a retired answer is not applied; if the receipt
            // is still in the map it stays there for another retire call.
            if (!isRetirementCurrent(id, g, cancel))
                co_return isEnabled() ? Outcome::superseded : Outcome::disabled;
            // The first refusal ends the run. With three candidates and the second unavailable,
            // the first is already erased while the second and third stay pending.
            switch (r) {
            case PushRetirementResult077::rejected: co_return Outcome::rejected;
            case PushRetirementResult077::unavailable: co_return Outcome::unavailable;
            case PushRetirementResult077::cancelled: co_return Outcome::cancelled;
            case PushRetirementResult077::retired: m_pending.erase(id); break;
            }
        }
        co_return Outcome::retired;
    }

    // Flows still suspended in a port hold a copy of this flag and learn from it that the members
    // are gone.
    ~PushLinkageCoordinator077() { *m_alive = false; }

private:
    struct Receipt {
        PushRegistrationCapture077 capture;
        Handle handle;
    };

    explicit PushLinkageCoordinator077(Ports ports) : m_ports(std::move(ports)) {}

    bool isGenerationCurrent(quint64 g, const CancelToken& cancel) const
    {
        return isEnabled() && m_generation == g && !cancel.isCancelled();
    }
    // The receipt must still be pending as well: clearing or erasing it withdraws the permission
    // to retire.
    bool isRetirementCurrent(const QUuid& id, quint64 g, const CancelToken& cancel) const
    {
        return isGenerationCurrent(g, cancel) && m_pending.contains(id);
    }

    // Parameters are taken by value because the coroutine outlives the call expression across its
    // waits. An empty port answer compares unequal to the captured value and so yields false. The
    // alive flag is tested first in each condition, before the generation is read from the object.
    QCoro::Task<bool> isCaptureCurrent(PushRegistrationCapture077 c, quint64 g, CancelToken cancel)
    {
        const std::shared_ptr<bool> alive = m_alive;
        if (!isGenerationCurrent(g, cancel))
            co_return false;
        auto asking = m_ports.currentSession();
        const std::optional<InstallationSession077> first = co_await std::move(asking);
        if (!*alive || first != c.session() || !isGenerationCurrent(g, cancel))
            co_return false;
        auto binding = m_ports.acknowledgedBinding(c.session());
        const std::optional<PushAcknowledgedBinding077> b = co_await std::move(binding);
        if (!*alive || b != c.binding || !isGenerationCurrent(g, cancel))
            co_return false;
        auto providing = m_ports.verifiedCurrentProvider(c.session());
        const std::optional<PushProviderSnapshot077> p = co_await std::move(providing);
        if (!*alive || p != c.provider || !isGenerationCurrent(g, cancel))
            co_return false;
        // The session is asked for a second time to notice one that changed while binding and
        // provider were being read, even if no notification has advanced the generation yet.
        auto again = m_ports.currentSession();
        const std::optional<InstallationSession077> second = co_await std::move(again);
        co_return *alive && second == c.session() && isGenerationCurrent(g, cancel);
    }

    PushLinkagePermit077 registrationPermit(const PushRegistrationCapture077& c, quint64 g, const CancelToken& cancel)
    {
        // A weak reference, so a port that keeps the permit does not keep the coordinator alive.
        // Once locked, the object stays alive until the check ends.
        std::weak_ptr<PushLinkageCoordinator077> weak = this->weak_from_this();
        return PushLinkagePermit077([weak, c, g, cancel]() -> QCoro::Task<bool> {
            const std::shared_ptr<PushLinkageCoordinator077> self = weak.lock();
            if (!self)
                co_return false;
            auto checking = self->isCaptureCurrent(c, g, cancel);
            co_return co_await std::move(checking);
        });
    }

    // Looks only at memory and does not ask for the current session: the session being retired is
    // usually no longer the current one, and a full capture check would then refuse it.
    PushLinkagePermit077 retirementPermit(const QUuid& id, quint64 g, const CancelToken& cancel)
    {
        std::weak_ptr<PushLinkageCoordinator077> weak = this->weak_from_this();
        return PushLinkagePermit077([weak, id, g, cancel]() -> QCoro::Task<bool> {
            const std::shared_ptr<PushLinkageCoordinator077> self = weak.lock();
            co_return self && self->isRetirementCurrent(id, g, cancel);
        });
    }

    Ports m_ports;
    std::optional<PushLinkageReadiness077> m_readiness;
    quint64 m_generation = 0;
    std::optional<InstallationSession077> m_observedSession;
    std::optional<Receipt> m_accepted;
    // Keyed by operationID, so filing the same receipt twice replaces it instead of leaving two
    // retirements.
    std::map<QUuid, Receipt> m_pending;
    AsyncGate m_operation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qelt
