// A child process for the registration kill test: signs in as u1 with the access
// token given, reserves u1's provider in the journal folder and sends the admitted
// attempt, printing "sent <registration id>" as the request goes out; it waits for
// the answer until it is killed.
//
// usage: QeltPushAttemptChild <api base> <journal folder> <cache folder> <access token>
//                             <installation id> <login epoch>

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Push/InstallationAPI077.h"
#include "PushJournal/PushGenerationTransport077.h"
#include "PushJournal/PushRegistrationJournal077.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace qelt;

// Only asks the event loop to end with status 2; it doesn't stop the calling coroutine, which
// therefore has to co_return itself.
void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    QCoreApplication::exit(2);
}

// The journal and strings are taken by value so that they live in the coroutine frame across
// suspensions. The client is a reference and must outlive the attempt.
QCoro::Task<void> attempt(APIClient& client, std::shared_ptr<PushRegistrationJournal077> journal,
                          QString installation, QString loginEpoch)
{
    auto reading = InstallationAPI077(client).installationSession077();
    const std::optional<InstallationSession077> session = co_await std::move(reading);
    if (!session) {
        fail("no session");
        co_return;
    }
    const PushAcknowledgedBinding077 binding = PushAcknowledgedBinding077::fromSession(*session, installation);
    const PushJournalDomain077 domain = PushJournalDomain077::make(*session, loginEpoch, installation);
    const PushGenerationProvider077 provider = PushGenerationProvider077::make(
        1, InstallationSnapshot077::Platform::ios, QStringLiteral("fcm-token-u1"), std::nullopt, std::nullopt, std::nullopt);
    // Each journal step is awaited before the next, so beginAttempt decides on a journal that
    // already holds this provider's reservation.
    co_await journal->reconcile(domain, binding);
    co_await journal->reserve(domain, binding, provider);
    const PushGenerationAdmission077 admission = co_await journal->beginAttempt(domain, binding, 1, true);
    // Gives null when the admission holds another alternative. The pointer refers into admission,
    // which stays alive in the coroutine frame while the transport uses it.
    const auto* admitted = std::get_if<PushGenerationAttempt077>(&admission.value);
    if (!admitted) {
        fail("not admitted");
        co_return;
    }
    PushGenerationTransport077::Ports ports;
    // The ports answer with copies of the values the journal was given, so the transport sees the
    // same domain, binding and provider as the admitted attempt.
    ports.currentDomain = [domain]() -> QCoro::Task<std::optional<PushJournalDomain077>> { co_return domain; };
    ports.acknowledgedBinding = [binding](InstallationSession077) -> QCoro::Task<std::optional<PushAcknowledgedBinding077>> {
        co_return binding;
    };
    ports.verifiedProvider = [provider](InstallationSession077) -> QCoro::Task<std::optional<PushGenerationProvider077>> {
        co_return provider;
    };
    auto transport = PushGenerationTransport077::forClient(client, journal, std::move(ports));
    transport->setReadiness(PushGenerationTransportReadiness077{"m", "c", "d", "g"});
    std::printf("sent %s\n", qPrintable(admitted->request.registrationID));
    // Output to a pipe is buffered in full, so without the flush a parent waiting for the line
    // might not see it before the kill.
    std::fflush(stdout);
    co_await transport->registerAttempt(*admitted);
    fail("answered before the kill");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Six arguments plus the program name. Wrong usage ends with 1, a failure during the attempt
    // with 2.
    if (a.size() != 7) {
        std::fprintf(stderr, "usage: QeltPushAttemptChild <api base> <journal> <cache> <access> <installation> <epoch>\n");
        return 1;
    }
    // Later objects are built from earlier ones, and all stay alive until app.exec returns, which
    // the coroutine's reference to the client depends on.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(a[3]);
    APIClient client(QUrl(a[1]), tokens, nullptr, cache);
    auto journal = std::make_shared<PushRegistrationJournal077>(
        PushJournalDisk077(a[2]), [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; },
        [] { return 0.0; });
    journal->setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
    // Runs once the event loop is up; QCoreApplication::exit, called by fail, has no effect before
    // that.
    QTimer::singleShot(0, &app, [&] {
        tokens.save(a[4], QStringLiteral("refresh"));
        cache.setUser(QStringLiteral("u1"));
        // Captures nothing on purpose: captures would live in this temporary closure, gone at the
        // end of the statement while the coroutine is still suspended. Parameters are kept in the
        // coroutine frame instead.
        [](APIClient& c, QString access, std::shared_ptr<PushRegistrationJournal077> j, QString i,
           QString e) -> QCoro::Task<void> {
            co_await c.didSaveTokens(access);
            co_await attempt(c, std::move(j), std::move(i), std::move(e));
        }(client, a[4], journal, a[5], a[6]);
    });
    return app.exec();
}
