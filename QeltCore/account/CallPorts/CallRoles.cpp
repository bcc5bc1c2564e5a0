/*
 * Orders two identifiers so that both ends of a pair reach matching roles without a message; with
 * equal identifiers neither side is polite.
 */
#include "CallPorts/CallRoles.h"

#include <algorithm>

namespace qelt {

bool CallRoles::isPolite(const std::optional<QString>& myId, const QString& peerId)
{
    return compareUTF16(myId.value_or(QString()), peerId) == -1;
}

int CallRoles::compareUTF16(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The shared part is equal, so length decides: "ab" against "abc" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace qelt
