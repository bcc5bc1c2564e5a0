#pragma once
// Request bodies of one member, built outside the await expression: GCC cannot
// keep initializer-list temporaries alive across a co_await.

#include "Values/JSONValue.h"

#include <QtCore/QString>

namespace qelt::ChatsAPIBodies {

inline JSONValue one(const QString& key, JSONValue value)
{
    return JSONValue::object({{key, std::move(value)}});
}

} // namespace qelt::ChatsAPIBodies
