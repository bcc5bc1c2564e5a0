#pragma once
// The answer to a request to start an outgoing call through the system-call layer,
// and the reason passed when such a call ends.

namespace qelt {

enum class OutgoingCallStart { unmanaged, managed, failed };

enum class CallSystemEndReason { local, remote, failed, unanswered };

} // namespace qelt
