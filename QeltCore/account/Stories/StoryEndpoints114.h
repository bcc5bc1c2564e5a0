#pragma once
// The calls of the versioned stories contract over the API client: a guarded read
// of a small fixed family of story paths, a guarded write of one story operation,
// and the story media upload. None of them uses the general request path: each
// builds its own network manager and request, takes the bearer of the caller's
// expected session, never refreshes or retries, and accepts the answer only
// through StoryMediaReceiver114's strict checks. Whenever the expected session
// stops being current, the task is cancelled or the admission withdraws, the
// call ends with CancellationError instead of a result.

#include "Api/APIClient.h"
#include "Stories/StoryMediaTransport114.h"
#include "Stories/StoryWriteOperation114.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qelt {

// A light handle on the client: a call keeps only the client, never the handle,
// so a temporary handle may be awaited.
class StoryEndpoints114 {
public:
    explicit StoryEndpoints114(APIClient& api) : m_api(api) {}

    // Reads "/statuses/stories" (query "scope", "cursor", "limit"), the stories of one
    // author "/statuses/stories/by/<id>" (same query), "/statuses/stories/capabilities"
    // and "/statuses/stories/contacts/source" (no query). Throws
    // StoryMediaTransport114::Failure (invalidPath before anything else), the broker's
    // failures, JSONParseError, APIError.transport, or CancellationError.
    QCoro::Task<JSONValue> storiesJSONRead114(QString path, QMap<QString, QString> query,
                                              APIRequestSession expectedSession, TaskContext ctx = {});
    QCoro::Task<JSONValue> storiesJSONRead114(QString path, QMap<QString, QString> query,
                                              APIRequestSession expectedSession,
                                              StoryMediaTransport114::Configuration configuration,
                                              TaskContext ctx = {});

    // Carries out one write and answers the server's JSON. The overload without an
    // admission admits whenever the session is current.
    QCoro::Task<JSONValue> storiesJSONWrite114(StoryWriteOperation114 operation, APIRequestSession expectedSession,
                                               StoryMediaTransport114::Admission admission,
                                               StoryMediaTransport114::Configuration configuration,
                                               TaskContext ctx = {});
    QCoro::Task<JSONValue> storiesJSONWrite114(StoryWriteOperation114 operation, APIRequestSession expectedSession,
                                               StoryMediaTransport114::Configuration configuration,
                                               TaskContext ctx = {});

    // Uploads one photo or video (1 to StoryContract114::maxUploadBytes bytes) as a
    // single multipart part "file" named "media.bin" to "/statuses/stories/upload".
    QCoro::Task<JSONValue> storiesMediaUpload114(QByteArray media, APIRequestSession expectedSession,
                                                 StoryMediaTransport114::Admission admission,
                                                 StoryMediaTransport114::Configuration configuration,
                                                 TaskContext ctx = {});
    QCoro::Task<JSONValue> storiesMediaUpload114(QByteArray media, APIRequestSession expectedSession,
                                                 StoryMediaTransport114::Configuration configuration,
                                                 TaskContext ctx = {});

    // The multipart body of an upload with boundary B (exposed for tests).
    static QByteArray uploadBody(const QByteArray& media, const QByteArray& boundary);
    // "Stories114-" followed by a fresh upper-case UUID.
    static QByteArray uploadBoundary();

private:
    static QCoro::Task<JSONValue> readWith(APIClient& api, QString path, QMap<QString, QString> query,
                                           APIRequestSession expectedSession,
                                           StoryMediaTransport114::Configuration configuration, TaskContext ctx);
    static QCoro::Task<JSONValue> writeWith(APIClient& api, StoryWriteOperation114 operation,
                                            APIRequestSession expectedSession,
                                            StoryMediaTransport114::Admission admission,
                                            StoryMediaTransport114::Configuration configuration, TaskContext ctx);
    static QCoro::Task<JSONValue> uploadWith(APIClient& api, QByteArray media, APIRequestSession expectedSession,
                                             StoryMediaTransport114::Admission admission,
                                             StoryMediaTransport114::Configuration configuration, TaskContext ctx);

    APIClient& m_api;
};

} // namespace qelt
