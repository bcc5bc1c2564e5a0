#pragma once
// The ranking of chats by how much the user wrote in them lately: the few most
// frequent ones, then the rest by recency.

#include "Chats/MyChatActivity.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <vector>

namespace qelt {

struct ShareSections {
    std::vector<ChatSummary> frequent;
    std::vector<ChatSummary> recent;
    std::vector<ChatSummary> all() const;
    friend bool operator==(const ShareSections&, const ShareSections&) = default;
};

struct ShareRanking {
    static constexpr int frequentMax = 5;
    static constexpr int frequentMinMessages = 2;
    static constexpr qint64 activityWindow = 5'184'000; // seconds: 60 days

    // Chats one can write to: no system chats, read-only chats or the system account.
    static std::vector<ChatSummary> targets(const std::vector<ChatSummary>& chats);
    static ShareSections sections(const std::vector<ChatSummary>& chats, const QHash<QString, MyChatActivity>& activity,
                                  const QString& query);
    // The first `max` chats of the unfiltered sections, frequent ones first.
    static std::vector<ChatSummary> suggestionTargets(const std::vector<ChatSummary>& chats,
                                                      const QHash<QString, MyChatActivity>& activity, int max);

    ShareRanking() = delete;
};

} // namespace qelt
