#pragma once
// A GET whose answer is parsed on a worker: a long answer (the whole chat list) is
// not read on the main thread, which only waits for the value.

#include "Api/APIClient.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qelt {

class SerialQueue;

// APIClient::get's answer and errors, the body parsed on the parser's thread. A value
// parsed after the sign-in ended (or the task was cancelled) is dropped with
// CancellationError.
QCoro::Task<JSONValue> getParsedOn(APIClient& api, SerialQueue& parser, QString path, TaskContext ctx = {});

} // namespace qelt
