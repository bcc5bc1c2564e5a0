/*
 * Turns a connectivity verdict into its fixed Russian status line.
 */
#include "Presentation/NetStatus.h"

namespace qelt {

QString text(NetStatus status)
{
    switch (status) {
    case NetStatus::online: return QString();
    case NetStatus::noInternet: return QStringLiteral("Нет интернета");
    case NetStatus::connecting: return QStringLiteral("Переподключение…");
    case NetStatus::serviceUnavailable: return QStringLiteral("Сервис VAMO временно недоступен");
    case NetStatus::vamoUnreachable: return QStringLiteral("Нет связи с VAMO");
    }
    // Reached only by a value outside the enumerators, which then reads the same as online.
    return QString();
}

} // namespace qelt
