#pragma once
// The carrier of push registration attempts to the server, as the API client
// makes it: its identity, the journal and ports it serves, and the two
// operations bound to the client. Registration itself belongs to the journal's
// owner and is not part of this type yet.

#include "Api/APIRequest.h"
#include "Api/APIRequestSession.h"
#include "Api/APIResponse.h"
#include "Api/TaskContext.h"
#include "Push/InstallationPayload077.h"
#include "Push/InstallationSession077.h"
#include "Push/PushGenerationRecords077.h"
#include "Settings/MessageSoundChoice.h"

#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class PushRegistrationJournal077;

struct PushGenerationTransportReadiness077 {
    QString metadataGate;
    QString collectionGate;
    QString deliveryGate;
    QString generationGate;
    friend bool operator==(const PushGenerationTransportReadiness077&,
                           const PushGenerationTransportReadiness077&) = default;
};

struct PushGenerationCredentials077 {
    InstallationSession077 session;
    QString bearer;
    // The API client's request session when the credentials were taken.
    APIRequestSession context;
    friend bool operator==(const PushGenerationCredentials077&, const PushGenerationCredentials077&) = default;
};

class PushGenerationTransport077 {
public:
    struct Ports {
        std::function<QCoro::Task<std::optional<PushJournalDomain077>>()> currentDomain;
        std::function<QCoro::Task<std::optional<PushAcknowledgedBinding077>>(InstallationSession077)>
            acknowledgedBinding;
        std::function<QCoro::Task<std::optional<PushGenerationProvider077>>(InstallationSession077)> verifiedProvider;
    };
    // The bearer for a session (the expected one, or the current one when none).
    using Credentials =
        std::function<QCoro::Task<PushGenerationCredentials077>(std::optional<InstallationSession077>, TaskContext)>;
    // Sends one request with the credentials' bearer; the flag skips the request-session check.
    using Perform = std::function<QCoro::Task<APIResponse>(APIRequest, PushGenerationCredentials077,
                                                           bool ignoresSessionChange, TaskContext)>;

    PushGenerationTransport077(std::shared_ptr<PushRegistrationJournal077> journal, Ports ports,
                               Credentials credentials, Perform perform)
        : id(QUuid::createUuid()), journal(std::move(journal)), ports(std::move(ports)),
          credentials(std::move(credentials)), perform(std::move(perform))
    {
    }

    const QUuid id;
    const std::shared_ptr<PushRegistrationJournal077> journal;
    const Ports ports;
    const Credentials credentials;
    const Perform perform;
    // Unset: the transport is disabled.
    std::optional<PushGenerationTransportReadiness077> readiness;
    quint64 epoch = 0;
};

} // namespace qelt
