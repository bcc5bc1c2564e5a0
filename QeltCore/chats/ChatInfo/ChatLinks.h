#pragma once
// The web addresses in a message text. One finder serves the clickable message text,
// the feed and the chat's list of shared links, so its ranges match the text exactly.

#include "Text/TextLink.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace qelt {

struct ChatLinks {
    // The web links of a text, in text order and without overlaps. Pure; any thread.
    static QList<TextLink> find(const QString& text);
};

} // namespace qelt
