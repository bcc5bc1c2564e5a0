#pragma once
// The Russian texts of preparing a status's photo or video, exactly as the screens show
// them; the statuses' own texts name them too.

#include <QtCore/QString>

namespace qelt {

struct StatusMediaTexts {
    static inline const QString photoBroken = QStringLiteral("Фото не открывается");
};

} // namespace qelt
