#pragma once
// Which rows of a replaced message list to animate as newly arrived: only a few
// messages simply appended at the end, and only while nothing else goes on in the list.

#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

namespace qelt {

struct ChatInsertionMotion065 {
    // More appended at once is a reload, not an arrival.
    static constexpr int maxAppended = 8;

    static QSet<QString> appendedIDs(const std::vector<QString>& previous, const std::vector<QString>& next,
                                     bool visible, bool readingHistory, bool loading, bool explicitJump, bool selecting,
                                     bool animationsAllowed);

    ChatInsertionMotion065() = delete;
};

} // namespace qelt
