#pragma once
// The API client's one file upload: a multipart body with the single part "file",
// streamed from its body file, or the runtime client's resumable route for the
// chat and status media paths when a runtime client is attached.

#include "Api/APIClient.h"
#include "Api/APIRequest.h"
#include "Api/TaskContext.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

// What the runtime client offers for uploads; the runtime client attached to the
// API client's hooks implements it beside RuntimeSampleRecorder071.
class RuntimeUploader071 {
public:
    virtual ~RuntimeUploader071() = default;
    // The server's JSON answer for the file; CancellationError when there is no
    // account to upload for, else the failure of the transfer.
    virtual QCoro::Task<JSONValue> upload(QString path, QString file, std::optional<QString> fileName,
                                          std::optional<QString> mime, APIRequest::Progress progress) = 0;
};

// Uploads `file` to `path` under the given session (else the task-bound one, else
// the current one): CancellationError without building or sending anything when it
// is not current; POST of 120 s with the multipart body otherwise. The answer as
// JSON, null when it is not JSON; the body file is removed on every path.
QCoro::Task<JSONValue> upload(APIClient& api, QString path, QString file, std::optional<QString> fileName = std::nullopt,
                              std::optional<QString> mime = std::nullopt, APIRequest::Progress progress = {},
                              std::optional<APIRequestSession> expectedSession = std::nullopt, TaskContext ctx = {});

} // namespace qelt
