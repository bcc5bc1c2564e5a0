#pragma once
// The one file upload of the core over the API client: a multipart body with the
// single part "file", streamed from its body file, or the runtime client's own
// route for the chat and status media paths when a runtime client is attached.

#include "Api/APIClient.h"
#include "Api/APIRequest.h"
#include "Api/TaskContext.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

// A light handle on the client: a call keeps only the client, never the handle,
// so a temporary handle may be awaited.
class FileUploadAPI {
public:
    explicit FileUploadAPI(APIClient& api) : m_api(api) {}

    // Uploads `file` to `path` under the task-bound session (else the current one):
    // CancellationError without building or sending anything when it is not current.
    // "/chats/upload" and "/statuses/upload" go to the attached runtime client's route,
    // bound to that session; every other path, and those without a runtime client, is
    // a POST of 120 s with the multipart body. The answer as JSON, null when it is not
    // JSON; the body file is removed on every path. An answer that arrives once the
    // session is no longer current ends in CancellationError.
    QCoro::Task<JSONValue> upload(QString path, QString file, std::optional<QString> fileName = std::nullopt,
                                  std::optional<QString> mime = std::nullopt, APIRequest::Progress progress = {},
                                  TaskContext ctx = {}) const;

    // The multipart POST alone, never the runtime route: what the runtime client sends
    // a file with when it does not send it in chunks.
    // With `maxBytes`, a file read longer than that is refused (MultipartFile) before
    // anything is sent.
    QCoro::Task<JSONValue> uploadWhole(QString path, QString file, std::optional<QString> fileName,
                                       std::optional<QString> mime, APIRequest::Progress progress, TaskContext ctx,
                                       std::optional<qint64> maxBytes = std::nullopt) const;

    // Whether the runtime client's route serves `path`.
    static bool isRuntimeRoute(const QString& path);

private:
    APIClient& m_api;
};

} // namespace qelt
