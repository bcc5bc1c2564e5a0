#pragma once
// The application's block and report flows as the chat's views reach them (the
// header's menu, the chat-info panel): the block list and its busy set read when a
// view is drawn, blocking after the user confirmed it, unblocking at once, and the
// report sheet for a person.

#include "Account/BlockedUser.h"
#include "Chats/ReportTarget.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

namespace qelt {

class ChatSafetyFlows {
public:
    virtual ~ChatSafetyFlows() = default;
    virtual bool isBlocked(const QString& userId) const = 0;
    // A block or unblock of the person is on its way.
    virtual bool isBusy(const QString&) const { return false; }
    // Asks the user first; blocks on confirmation only.
    virtual void confirmBlock(const BlockedUser& user) = 0;
    // Unblocks without asking and tells the outcome.
    virtual void unblock(const QString& userId, const QString& name) = 0;
    virtual void report(const ReportTarget& target) = 0;
    // What another answer said of the person (a loaded card), for the block list.
    virtual void note(const QString&, bool, const QString&) {}
    // The handler runs after every change of the block list or its busy set, while the
    // context lives.
    virtual QMetaObject::Connection subscribeChanges(QObject*, std::function<void()>) { return {}; }
};

} // namespace qelt
