#pragma once
// The application's block and report flows as the chat header's menu reaches them:
// the block list read when the menu is drawn, blocking after the user confirmed it,
// unblocking at once, and the report sheet for a person.

#include "ChatListActions/ChatListActionPorts084.h"
#include "Chats/ReportTarget.h"

#include <QtCore/QString>

namespace qelt {

class ChatSafetyFlows {
public:
    virtual ~ChatSafetyFlows() = default;
    virtual bool isBlocked(const QString& userId) const = 0;
    // Asks the user first; blocks on confirmation only.
    virtual void confirmBlock(const BlockedUser& user) = 0;
    // Unblocks without asking and tells the outcome.
    virtual void unblock(const QString& userId, const QString& name) = 0;
    virtual void report(const ReportTarget& target) = 0;
};

} // namespace qelt
