#pragma once
// Paths built from pieces that come from outside (ids, names): each piece is
// percent-encoded as exactly one path segment, so "/", "?", "#" or "%" in an
// id can never reach another endpoint or add a query.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <initializer_list>

namespace qelt::APIPath {

// The segment percent-encoded; only ASCII letters, digits, "-", ".", "_" and "~" stay as they are.
QString segment(QStringView text);

// "/" followed by the encoded segments joined with "/":
// join({u"chats", chatID, u"messages"}) gives "/chats/<chatID>/messages".
// Throws ValidationError for an empty, "." or ".." segment, which would address
// another resource.
QString join(std::initializer_list<QStringView> segments);

} // namespace qelt::APIPath
