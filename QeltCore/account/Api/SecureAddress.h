#pragma once
// Which addresses may carry a bearer token. Plain http and ws are allowed only to
// this machine (the tests and the demo server run on loopback); everything else
// must be https or wss, and an exchange that started on https never steps down to http.

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace qelt::SecureAddress {

// "localhost" (any case, with or without a trailing dot), 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString& host);
// https or wss to anywhere, or http or ws to a loopback host. Other schemes are
// not judged here (true): the transport refuses them on its own.
bool allows(const QUrl& url);
// A redirect hop from `from` to `to`: allowed when `to` is allowed and the hop is
// not a step down from https to http.
bool allowsRedirect(const QUrl& from, const QUrl& to);
// An address public media may be fetched from, with no token: https (plain http only to
// this machine, as for the server address), a non-empty plain host (no white space,
// control characters, "%", "/", "\\" or "@"), no user, password or fragment, and no port
// or one from 1 to 65535.
bool isMediaAddress(const QUrl& url);

// What the user sees when the server address is refused.
inline const QString refusedText =
    QStringLiteral("Небезопасный адрес сервера: соединение должно использовать https://.");

} // namespace qelt::SecureAddress
