#pragma once
// GLib registers its types on their first use. The network monitor's backend and the Secret
// Service client register the same ones, and two threads doing that at once can deadlock.
// The monitor loads on its own thread; a keychain use waits while that load is under way,
// and the load waits for a keychain use already under way, so the two never overlap.

namespace qelt::GLibSetup {

// A load that registers GLib types is under way: begin() before it is queued, end() once it
// is over, from any thread.
void begin();
void end();
// Returns once no such load is under way; at once when none is.
void waitUntilIdle();
// On the load's own thread, after begin() and before it runs: returns once no use begun
// before it is under way (later ones wait for the load).
void waitUntilUnused();

// A use of the Secret Service client: waits while a load is under way, and holds the next
// load off until it ends.
class Use {
public:
    Use();
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
};

} // namespace qelt::GLibSetup
