#pragma once
// A timer wait on the calling thread's event loop that a cancellation, from any
// thread, ends early. It never throws; callers that must stop ask the token.

#include "Api/CancelToken.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace qelt {

QCoro::Task<void> cancellableSleep(std::chrono::milliseconds duration, CancelToken cancel);

} // namespace qelt
