#pragma once
// Desktop services answer properties wrapped in variants, some of them more than once.

#include <QtCore/QVariant>
#include <QtDBus/QDBusVariant>

namespace qelt {

inline QVariant unwrappedDBusVariant(const QVariant& value)
{
    QVariant inner = value;
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    return inner;
}

} // namespace qelt
