#pragma once
// The STUN and TURN servers a call's peer connections are made with: the server's answer
// to GET "/calls/ice", or the fallback list of this installation.
//
// The fallback's hosts and TURN account are configuration, never built in: the
// QELT_ICE_FALLBACK environment variable, else the "QeltIceFallback" device preference,
// each a JSON object {"turnHost", "turnsHost", "stunHost", "username", "credential"}.
// Without them the list is empty, so an installation that configures nothing contacts
// no server of anyone else's.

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

// The rule behind fallback(): the first non-blank of the two texts names the hosts and
// the account of three entries: STUN on the TURN host at 3478, the public STUN host at
// 19302, and TURN over UDP and TCP at 3478, TLS at 5349 and TLS on the second host at 443.
// A configuration that is unreadable or lacks a member gives an empty list.
QList<CallIceServer> fallbackFrom(const std::optional<QString>& environment,
                                  const std::optional<QString>& preference);

} // namespace IceConfig

} // namespace qelt
