#pragma once
// GLib registers its types on their first use. The network monitor's backend and the Secret
// Service client register the same ones, and two threads doing that at once can deadlock.
// The monitor loads on its own thread; the keychain's first use of the Secret Service waits
// here until that load is over, so the two never overlap, as when both ran in turn.

namespace qelt::GLibSetup {

// A load that registers GLib types is under way: begin() before it is queued, end() once it
// is over, from any thread.
void begin();
void end();
// Returns once no such load is under way; at once when none is.
void waitUntilIdle();

} // namespace qelt::GLibSetup
