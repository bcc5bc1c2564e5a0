#pragma once
// A GET whose answer is parsed on a worker: a long answer (the whole chat list) is
// not read on the main thread, which only waits for the value.

#include "Api/APIClient.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <utility>

namespace qelt {

class SerialQueue;

// APIClient::get's answer and errors, the body parsed on the parser's thread. A value
// parsed after the sign-in ended (or the task was cancelled) is dropped with
// CancellationError.
QCoro::Task<JSONValue> getParsedOn(APIClient& api, SerialQueue& parser, QString path, TaskContext ctx = {});
// The same, with a form of the value made from it on the parser's thread as well (for
// a long answer whose stored form differs): the value, then that form.
QCoro::Task<std::pair<JSONValue, JSONValue>> getParsedOn(APIClient& api, SerialQueue& parser, QString path,
                                                         APIClient::StoredForm alsoMade, TaskContext ctx = {});

} // namespace qelt
