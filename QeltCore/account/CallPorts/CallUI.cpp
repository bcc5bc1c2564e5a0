/*
 * Computes what the call screen shows from plain values: labels that follow a state, whether a
 * control is available, its size, and the route back to a running call. Nothing is stored here, so
 * the caller passes the current state each time.
 */
#include "CallPorts/CallUI.h"

#include "CallPorts/CallTexts.h"

#include <QtCore/QHashFunctions>

namespace qelt::CallUI {

size_t qHash(const Route& route, size_t seed)
{
    // An unknown direct and a false one are unequal routes; hashing has_value() beside the value
    // feeds them in differently.
    return qHashMulti(seed, route.roomId, route.title, route.video, route.incoming, route.direct.has_value(),
                      route.direct.value_or(false));
}

QString CallScreen::reinviteText(const QString& name)
{
    return QStringLiteral("Позвали ещё раз: ") + name;
}

QString CallScreen::muteState(bool muted)
{
    return muted ? QStringLiteral("микрофон выключен") : QStringLiteral("микрофон включён");
}

QString CallScreen::videoState(bool on)
{
    return on ? QStringLiteral("включено") : QStringLiteral("выключено");
}

QString CallScreen::holdLabel(bool onHold)
{
    // The label names what a press will do, not the present state.
    return onHold ? QStringLiteral("Продолжить") : holdingLabel;
}

QString CallScreen::holdRow(bool onHold)
{
    return onHold ? QStringLiteral("Продолжить разговор") : QStringLiteral("Удержать звонок");
}

QString CallScreen::moreLabel(bool)
{
    return moreLabelText;
}

QString CallScreen::deviceSwitchFailed(const CallAudioDevice& device)
{
    return QStringLiteral("Не получилось переключить на «") + device.title() + QStringLiteral("»");
}

bool CallScreen::screenShareEnabled(bool sharing, bool active, bool held, bool busy)
{
    // Sharing is tested first, so a hold or a busy moment does not disable the control that ends
    // it.
    return sharing || (active && !held && !busy);
}

double CallScreen::controlSize(double screenWidth, double screenHeight)
{
    // One short side is enough for the smaller button: 390 by 680 gives 60, 390 by 844 gives 68.
    return screenHeight < 700 || screenWidth < 360 ? 60 : 68;
}

bool CallScreen::showsReturnButton(bool active, bool screenOpen, const std::optional<QString>& roomId)
{
    return active && !screenOpen && roomId.has_value();
}

Route CallScreen::returnRoute(const QString& roomId, const std::optional<QString>& roomTitle, bool video)
{
    // The values fill the fields of Route by position, so reordering its fields changes their
    // meaning here. Incoming is true because the call already exists, and direct stays unknown.
    return Route{roomId, roomTitle.value_or(CallTexts::defaultTitle), video, true, std::nullopt};
}

} // namespace qelt::CallUI
