#pragma once
// The chat list the application leaves for the share program in the share folder
// ("chats.json"): who is signed in, the chats a share may go to and how much the user
// wrote in each lately. The share program has no server and no database of its own.

#include "Chats/MyChatActivity.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct ShareSnapshot {
    static inline const QString fileName = QStringLiteral("chats.json");

    QString userId; // empty: nobody is signed in
    std::vector<ChatSummary> chats;
    std::vector<MyChatActivity> activity; // by chatId
    Date savedAt;

    // The first entry of a chat wins.
    QHash<QString, MyChatActivity> activityMap() const;

    QByteArray encoded() const;
    static std::optional<ShareSnapshot> decode(const QByteArray& bytes);

    // None when the file is missing, unreadable or not a snapshot.
    static std::optional<ShareSnapshot> load(const QString& root);
    // Creates the root when needed and replaces the file atomically (0600); throws.
    void save(const QString& root) const;
    // Errors, a missing file included, are ignored.
    static void remove(const QString& root);

    friend bool operator==(const ShareSnapshot&, const ShareSnapshot&) = default;
};

} // namespace qelt
