/*
 * Keeps the member roster of one chat and replaces it as a whole. A refresh empties the roster,
 * starts a coroutine load and fills the roster again only if that load's ticket is still the
 * current one when it ends. Readers get a copy of the roster with the exclusions asked at that
 * moment.
 */
#include "ChatMentionSource089.h"


#include <algorithm>
#include <exception>

namespace qelt {

ChatMentionSource089::ChatMentionSource089(QString chatID, QString viewerID, Valid valid, Load load,
                                           Excluded excluded, QObject* parent)
    : QObject(parent)
    , m_chatID(std::move(chatID))
    , m_viewerID(std::move(viewerID))
    , m_valid(std::move(valid))
    , m_load(std::move(load))
    , m_excluded(std::move(excluded))
    , m_ticket(QUuid::createUuid())
{
}

ChatMentionSource089::~ChatMentionSource089()
{
    cancelTask();
}

std::optional<ChatMentionContext089> ChatMentionSource089::currentContext() const
{
    if (!m_valid() || !m_roster)
        return std::nullopt;
    ChatMentionContext089 context = *m_roster;
    context.chatID = m_chatID;
    context.viewerID = m_viewerID;
    context.canAccess = true;
    context.excludedIDs = m_excluded ? m_excluded() : QSet<QString>();
    return context;
}

void ChatMentionSource089::cancelTask()
{
    if (m_task) {
        m_task->cancel.cancel();
        m_task.reset();
    }
}

void ChatMentionSource089::invalidate()
{
    // Cancelling only asks the load to stop; the new ticket is what makes a load that finishes
    // anyway fail its test.
    m_ticket = QUuid::createUuid();
    cancelTask();
    m_roster.reset();
    Q_EMIT changed();
}

void ChatMentionSource089::refresh()
{
    invalidate();
    if (!m_valid())
        return;
    auto run = std::make_shared<Run>();
    m_task = run;
    runLoad(QPointer<ChatMentionSource089>(this), m_ticket, std::move(run), m_load);
}

// Static, with its arguments held by value, so that the coroutine can outlive the source; after
// the await `self` is tested before any member is read.
QCoro::Task<void> ChatMentionSource089::runLoad(QPointer<ChatMentionSource089> self, QUuid ticket,
                                                std::shared_ptr<Run> run, Load load)
{
    if (!self)
        co_return;
    std::optional<ChatMembers> result;
    try {
        auto loading = load(run->cancel);
        result = co_await std::move(loading);
    } catch (const std::exception&) {
        result.reset();
    }
    // Everything may have moved on while the request ran.
    if (!self || run->cancel.isCancelled())
        co_return;
    if (self->m_ticket != ticket || !self->m_valid() || !result)
        co_return;
    const QString& viewer = self->m_viewerID;
    // A list without the viewer is not accepted, an empty one included: the roster stays empty and
    // `changed` is not emitted.
    const bool listsViewer = std::any_of(result->members.begin(), result->members.end(),
                                         [&](const ChatMember& member) { return member.id == viewer; });
    if (!listsViewer)
        co_return;
    ChatMentionContext089 roster;
    roster.identity = ticket;
    roster.chatID = self->m_chatID;
    roster.viewerID = self->m_viewerID;
    roster.members = std::move(result->members);
    roster.canAccess = true;
    self->m_roster = std::move(roster);
    self->m_task.reset();
    Q_EMIT self->changed();
}

} // namespace qelt
