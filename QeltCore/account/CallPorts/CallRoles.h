#pragma once
// Which side of a pair of peers is the polite one when both negotiate.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace qelt {

struct CallRoles {
    // This side is polite when its identifier (empty when absent) sorts first.
    static bool isPolite(const std::optional<QString>& myId, const QString& peerId);
    // -1, 0 or 1 by UTF-16 code units, unsigned; a proper prefix sorts first.
    static int compareUTF16(QStringView a, QStringView b);
};

} // namespace qelt
