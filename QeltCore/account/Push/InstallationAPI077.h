#pragma once
// Installation registration over the API client: the installation session
// (owner, server-side sign-in session read from the access token, and the two
// generations), the installation metadata report, and the push-generation
// transport's two client-bound operations. Nothing here refreshes, remembers or ends
// anything.

#include "Api/APIClient.h"
#include "Api/APIRequest.h"
#include "Api/APIRequestSession.h"
#include "Api/APIResponse.h"
#include "Push/InstallationRequest077.h"
#include "Push/InstallationSession077.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

struct InstallationCredentials077 {
    InstallationSession077 session;
    QString bearer;
    friend bool operator==(const InstallationCredentials077&, const InstallationCredentials077&) = default;
};

struct PushGenerationCredentials077 {
    InstallationSession077 session;
    QString bearer;
    // The API client's request session when the credentials were taken.
    APIRequestSession context;
    friend bool operator==(const PushGenerationCredentials077&, const PushGenerationCredentials077&) = default;
};

// The "sid" claim of a three-segment access token whose "sub" is the owner; the
// signature is neither checked nor needed (the identifier only recognises the
// server-side session, it grants nothing). None on any deviation.
std::optional<QString> signedSessionID(QStringView access, QStringView ownerID);
// One base64url segment (at most maxCharacters long) decoded to a JSON object.
std::optional<JSONObject> decodeTokenSegment(QStringView segment, qsizetype maxCharacters);

// A light handle on the client: a call keeps only the client, never the handle,
// so a temporary handle may be awaited.
class InstallationAPI077 {
public:
    explicit InstallationAPI077(APIClient& api) : m_api(api) {}

    // The session and bearer of the signed-in owner, equal in all four values to
    // `expected` when given. Throws CancellationError (signed out, owner or
    // generation moved, no usable token) or the broker's failure.
    QCoro::Task<InstallationCredentials077> installationCredentials077(std::optional<InstallationSession077> expected,
                                                                       TaskContext ctx = {}) const;
    // The current installation session; none on any failure.
    QCoro::Task<std::optional<InstallationSession077>> installationSession077(TaskContext ctx = {}) const;

    // POST "/app/installation-metadata" of a report of this client's own platform;
    // never throws.
    QCoro::Task<InstallationTransportResult077> reportInstallation077(InstallationRequest077 request,
                                                                      TaskContext ctx = {}) const;

    // The push-generation transport's credentials: those of `installationCredentials077`, with the
    // request session they were taken under; CancellationError once it moved.
    QCoro::Task<PushGenerationCredentials077> pushCredentials(std::optional<InstallationSession077> expected,
                                                              TaskContext ctx = {}) const;
    // Sends one request with the credentials' bearer, "no-store", redirects refused
    // (the transport keeps the registration path's Retry-After strictly). CancellationError before
    // sending when cancelled or, unless ignoresSessionChange, when the client's request
    // session is no longer the credentials' one.
    QCoro::Task<APIResponse> pushPerform(APIRequest request, PushGenerationCredentials077 credentials,
                                         bool ignoresSessionChange, TaskContext ctx = {}) const;

private:
    APIClient& m_api;
};

} // namespace qelt
