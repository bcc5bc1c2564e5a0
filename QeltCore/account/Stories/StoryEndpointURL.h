#pragma once
// Addresses of the stories contract, built from the API base address and never
// from anything the server sent.

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

namespace qelt {

// The scheme, host and port of `base` with `path` in place of its path, and one
// query item per pair, ascending by name. Throws StoryMediaTransport114::Failure
// invalidOrigin for a base address with a user, password, query or fragment, a
// path other than "/api" or "/api/", no host, or a scheme other than "https"
// ("http" only for 127.0.0.1, ::1 and localhost).
QUrl makeEndpointURL(const QUrl& base, const QString& path, const QMap<QString, QString>& query);

// True when the whole text matches the regular expression.
bool wholeMatch(QStringView text, const QString& pattern);

} // namespace qelt
