#pragma once
// A GET whose answer is parsed on a worker: a long answer (the whole chat list) is
// not read on the main thread, which only waits for the value.

#include "Api/APIClient.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace qelt {

class SerialQueue;

// APIClient::get's answer and errors, the body parsed on the parser's thread. A value
// parsed after the sign-in ended (or the task was cancelled) is dropped with
// CancellationError.
QCoro::Task<JSONValue> getParsedOn(APIClient& api, SerialQueue& parser, QString path, TaskContext ctx = {});
// The same, with the value's stored form made from it on the parser's thread as well
// (for a long answer whose stored form may differ: none when it is the value itself),
// and the answer's body, which is the text of a value stored as it came.
struct ParsedAnswer {
    JSONValue value;
    std::optional<JSONValue> stored;
    QByteArray body;
};
using StoredChange = std::function<std::optional<JSONValue>(const JSONValue& value)>;
QCoro::Task<ParsedAnswer> getParsedOn(APIClient& api, SerialQueue& parser, QString path, StoredChange storedForm,
                                      TaskContext ctx = {});

} // namespace qelt
