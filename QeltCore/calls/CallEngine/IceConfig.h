#pragma once
// The STUN and TURN servers a call's peer connections are made with: the server's answer
// to GET "/calls/ice", or the fallback list of this installation.
//
// The fallback is configuration, never built in: the QELT_ICE_FALLBACK environment
// variable, else the "QeltIceFallback" device preference, each holding a JSON document
// of the server's answer form. Without either the list is empty, so an installation
// that configures nothing contacts no server of anyone else's.

#include "CallModel/CallWebRTCValues.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qelt {

namespace IceConfig {

inline const QString fallbackKey = QStringLiteral("QeltIceFallback");
inline const QString fallbackEnvironmentVariable = QStringLiteral("QELT_ICE_FALLBACK");

// The server's list, or none when the answer is unusable: anything malformed, or no TURN
// entry with its credentials. Addresses are kept as received, in order.
std::optional<QList<CallIceServer>> parse(const JSONValue& answer);

// The configured fallback list, read once on first use and then shared.
const QList<CallIceServer>& fallback();

// The rule behind fallback(): the first non-blank of the two texts, read with parse's
// entry rules but without needing a TURN entry (a local STUN server alone will do); an
// unreadable configuration gives an empty list.
QList<CallIceServer> fallbackFrom(const std::optional<QString>& environment,
                                  const std::optional<QString>& preference);

} // namespace IceConfig

} // namespace qelt
