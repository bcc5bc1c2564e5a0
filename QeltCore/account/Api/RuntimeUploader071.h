#pragma once
// The runtime client's own upload route, which the API client's file upload hands
// the chat and status media paths to while a runtime client is attached.

#include "Api/APIRequest.h"
#include "Api/TaskContext.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class RuntimeUploader071 {
public:
    virtual ~RuntimeUploader071() = default;
    // The server's JSON answer for the file; CancellationError when there is no
    // account to upload for, else the failure of the transfer. `ctx` carries the
    // request session the upload is bound to and the caller's cancellation.
    // Called on the main thread.
    virtual QCoro::Task<JSONValue> upload(QString path, QString file, std::optional<QString> fileName,
                                          std::optional<QString> mime, APIRequest::Progress progress,
                                          TaskContext ctx) = 0;
};

} // namespace qelt
