#pragma once
// The server's theme list and the user's choice of theme.

#include "Appearance/ServerTheme.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class ThemeAPI {
public:
    virtual ~ThemeAPI() = default;
    virtual QCoro::Task<QList<ServerTheme>> fetchThemes() = 0;
    virtual QCoro::Task<void> applyTheme(QString id) = 0;
    // The list of the last fetch, without the network; none without one.
    virtual std::optional<QList<ServerTheme>> savedThemes() { return std::nullopt; }
};

} // namespace qelt
