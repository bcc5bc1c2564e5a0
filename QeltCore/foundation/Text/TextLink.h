#pragma once
// A web address found in a text: where it stands and where it leads.

#include <QtCore/QString>

namespace qelt {

struct TextLink {
    // UTF-16 code units of the text.
    qsizetype location = 0;
    qsizetype length = 0;
    QString url;
    friend bool operator==(const TextLink&, const TextLink&) = default;
};

} // namespace qelt
