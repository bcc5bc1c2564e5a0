#pragma once
// The text scale of the application.

#include <QtCore/QString>

namespace qelt {

struct TextScale {
    // The preference key of the stored text scale.
    static inline const QString storageKey = QStringLiteral("text_scale");
};

} // namespace qelt
