#pragma once
// Stored forms of a write encoded on a helper thread while the database's worker runs the
// write's other statements, and taken by the worker as it binds them. A form the helper
// has not begun the worker encodes itself, so that a busy or late helper never holds the
// write up: the worker waits at most for the one form the helper is encoding right then.

#include "Support/SerialQueue.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <functional>
#include <memory>

namespace qelt {

class EncodedAhead {
public:
    using Encode = std::function<QByteArray(size_t)>;
    // The fewest forms worth the helper's wake; fewer the worker encodes as it binds them.
    static constexpr size_t worthFrom = 16;
    // Begins encode(0), encode(1), ... encode(count - 1) on the helper, in that order.
    // `encode` is called from both threads and must stay callable until this object goes.
    EncodedAhead(SerialQueue& helper, size_t count, Encode encode);
    // Waits for the form the helper is encoding, if any; the helper begins no other.
    ~EncodedAhead();
    EncodedAhead(const EncodedAhead&) = delete;
    EncodedAhead& operator=(const EncodedAhead&) = delete;

    // The form of item `i`, taken once: the helper's, or encoded here when the helper has
    // not begun it (or failed it: the encoding's error is then thrown here).
    QByteArray take(size_t i);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace qelt
