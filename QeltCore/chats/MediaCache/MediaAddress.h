#pragma once
// Which addresses of media the client fetches: what a message names is joined to the
// server's address as a URL (never glued as text), and only the server's own origin
// or its media hosts over https are fetched. Local files, other hosts, user
// information and plain http off this machine are refused.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace qelt::MediaAddress {

// A path ("/uploads/...") resolved against `server`, or an absolute address `isAllowed` takes.
std::optional<QUrl> resolve(const QString& text, const QUrl& server, const QStringList& hosts);
// Against the API's base address and the configured media hosts.
std::optional<QUrl> resolve(const QString& text);

// The server's origin (scheme, host and port), plain http only when that origin is
// on this machine; or https on the default port to one of `hosts`.
bool isAllowed(const QUrl& url, const QUrl& server, const QStringList& hosts);
bool isServerOrigin(const QUrl& url, const QUrl& server);

} // namespace qelt::MediaAddress
