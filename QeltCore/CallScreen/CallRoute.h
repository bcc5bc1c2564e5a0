#pragma once
// What a call window is opened for.

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <optional>

namespace qelt::CallUI {

struct Route {
    QString roomId;
    QString title;
    bool video = false;
    // Joins a call that already exists: one being answered, or the running call.
    bool incoming = false;
    // One-to-one, group, or not known.
    std::optional<bool> direct;
    friend bool operator==(const Route&, const Route&) = default;
};

inline size_t qHash(const Route& route, size_t seed = 0)
{
    return qHashMulti(seed, route.roomId, route.title, route.video, route.incoming, route.direct.value_or(false),
                      route.direct.has_value());
}

} // namespace qelt::CallUI
