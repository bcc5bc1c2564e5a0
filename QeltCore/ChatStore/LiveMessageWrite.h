#pragma once
// What the chat list's write of one live message came to, for the open chat that
// takes that write instead of one of its own.

#include <QtCore/QtGlobal>

namespace qelt {

struct LiveMessageWrite {
    // Written, and the account's generation still the one below after the write.
    bool stored = false;
    // The generation the write was checked against; -1 when nothing was.
    qint64 generation = -1;

    friend bool operator==(const LiveMessageWrite&, const LiveMessageWrite&) = default;
};

} // namespace qelt
