#pragma once
// The shape of identifiers that push registration sends and stores.

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace qelt {

// Non-empty, at most 128 UTF-8 bytes, only ASCII letters, digits, "_" and "-".
inline bool isPushIdentifier(QStringView text)
{
    if (text.isEmpty() || text.size() > 128)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true; // ASCII only, so UTF-16 units are UTF-8 bytes
}

} // namespace qelt
