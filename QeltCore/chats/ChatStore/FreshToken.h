#pragma once
// The revisions, tickets and marks the chat database's rows carry: each a new random
// UUID (version 4) as QUuid writes it, lower-case and without braces, 36 characters.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace qelt::FreshToken {

QString text();
// The same, as the UTF-8 a statement binds without converting it.
QByteArray utf8();

} // namespace qelt::FreshToken
