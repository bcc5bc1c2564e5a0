/*
 * Finds the voice attachment that follows the one just played. A chain takes its position in
 * begin, needs didStart with the current token, and moves or stops in naturalEnd. Each new
 * position, suspension or cancel raises the token, so a report of an earlier attempt no longer
 * matches. The position is held by ids and looked up again in the sorted rows, which lets refresh
 * replace them during playback.
 */
#include "Chats/VoiceChain.h"

#include <QtCore/QSet>

#include <algorithm>

namespace qelt {

bool VoiceListeningRules::incomingListened(bool mine, const std::optional<QString>& currentUserId,
                                           const std::optional<QStringList>& listenedBy, bool locallyStarted)
{
    if (mine || !currentUserId || currentUserId->isEmpty())
        return false;
    // A local start counts before the server's list names the user, but only after the checks for
    // own messages and a missing user.
    if (locallyStarted)
        return true;
    return listenedBy && listenedBy->contains(*currentUserId);
}

namespace {

const QString audioKind = QStringLiteral("audio");
const QString unavailableType = QStringLiteral("unavailable");

void sortInChainOrder(std::vector<ChatMessage>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ChatMessage& a, const ChatMessage& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        // Equal times are ordered by id, so the neighbour of a message does not depend on the
        // order of the input.
        return a.id < b.id;
    });
}

// Keeps the id and time, which fix the place in the chain, and drops the attachments, so the row
// can be neither played nor skipped.
ChatMessage placeholderOf(const ChatMessage& gone)
{
    ChatMessage row;
    row.id = gone.id;
    row.chatId = gone.chatId;
    row.senderId = gone.senderId;
    row.createdAt = gone.createdAt;
    row.type = unavailableType;
    row.status = ChatMessage::Status::failed;
    return row;
}

} // namespace

std::vector<ChatMessage> VoiceChain::rowsOfChat(std::span<const ChatMessage> messages, const QString& chatId)
{
    std::vector<ChatMessage> rows;
    for (const ChatMessage& message : messages) {
        if (message.chatId == chatId)
            rows.push_back(message);
    }
    return rows;
}

std::optional<VoiceChain::Item> VoiceChain::begin(const VoiceIdentity& identity, std::span<const ChatMessage> messages)
{
    // Raised before any check, so even a begin that finds nothing invalidates reports of the
    // previous attempt.
    ++m_token;
    m_current.reset();
    m_started = false;
    m_eligible = false;
    m_visited.clear();
    m_rows = rowsOfChat(messages, identity.chatId);
    sortInChainOrder(m_rows);
    const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                  [&](const ChatMessage& m) { return m.id == identity.messageId; });
    if (row == m_rows.end() || row->status != ChatMessage::Status::sent)
        return std::nullopt;
    const auto attachment = std::find_if(row->attachments.begin(), row->attachments.end(), [&](const Attachment& a) {
        return a.kind == audioKind && a.url == identity.attachmentURL;
    });
    if (attachment == row->attachments.end())
        return std::nullopt;
    m_current = Item{identity, *attachment};
    m_visited = {identity};
    m_eligible = true;
    return m_current;
}

void VoiceChain::cancel()
{
    ++m_token;
    m_current.reset();
    m_rows.clear();
    m_started = false;
    m_eligible = false;
    m_visited.clear();
}

void VoiceChain::refresh(std::span<const ChatMessage> messages)
{
    if (!m_current)
        return;
    std::vector<ChatMessage> rows = rowsOfChat(messages, m_current->identity.chatId);
    QSet<QString> fresh;
    for (const ChatMessage& row : rows)
        fresh.insert(row.id);
    // A vanished message must hold its place. If B disappears from A, B, C, the end of A reports B
    // as unavailable instead of jumping to C. Rows that are placeholders already are carried over
    // as they are.
    for (const ChatMessage& old : m_rows) {
        if (!fresh.contains(old.id))
            rows.push_back(old.type == unavailableType ? old : placeholderOf(old));
    }
    sortInChainOrder(rows);
    m_rows = std::move(rows);
}

std::optional<VoiceChain::Item> VoiceChain::didStart(qint64 token)
{
    if (token != m_token || !m_eligible || m_started || !m_current)
        return std::nullopt;
    m_started = true;
    return m_current;
}

VoiceChain::Advance VoiceChain::naturalEnd(qint64 token)
{
    if (token != m_token || !m_eligible || !m_started || !m_current)
        return End{};
    // One end is handled once per position; a second report finds the chain no longer eligible.
    m_eligible = false;
    // A copy, because cancel and the move below both overwrite the current item.
    const VoiceIdentity now = m_current->identity;
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const ChatMessage& m) { return m.id == now.messageId; });
    if (row == m_rows.end()) {
        cancel();
        return End{};
    }
    const auto& attachments = row->attachments;
    const auto at = std::find_if(attachments.begin(), attachments.end(),
                                 [&](const Attachment& a) { return a.url == now.attachmentURL && a.kind == audioKind; });
    if (at == attachments.end()) {
        cancel();
        return End{};
    }
    const ChatMessage* candidateRow = nullptr;
    const Attachment* candidate = nullptr;
    // The rest of the same message comes first: with two voice attachments in A and one in B, the
    // order is A's first, A's second, then B's. Any other kind of attachment in between ends the
    // run.
    if (std::next(at) != attachments.end()) {
        if (std::next(at)->kind != audioKind) {
            cancel();
            return End{};
        }
        candidateRow = &*row;
        candidate = &*std::next(at);
    } else if (std::next(row) != m_rows.end()) {
        const ChatMessage& next = *std::next(row);
        if (next.type == unavailableType) {
            // Built before cancel, which clears the rows that next refers to. A placeholder has no
            // attachment, hence the empty URL.
            const VoiceIdentity gone{now.accountId, next.chatId, next.id, QString()};
            cancel();
            return Unavailable{gone};
        }
        if (next.attachments.empty() || next.attachments.front().kind != audioKind) {
            cancel();
            return End{};
        }
        candidateRow = &next;
        candidate = &next.attachments.front();
    } else {
        cancel();
        return End{};
    }
    const VoiceIdentity identity{now.accountId, candidateRow->chatId, candidateRow->id, candidate->url};
    // Compares all four fields, so two attachments of one message count as different, while the
    // same one listed twice is not played again.
    const bool fresh = std::find(m_visited.begin(), m_visited.end(), identity) == m_visited.end();
    if (candidateRow->status == ChatMessage::Status::sent && !candidate->url.trimmed().isEmpty() && fresh) {
        m_visited.push_back(identity);
        m_current = Item{identity, *candidate};
        // The new position gets its own token and waits for its own didStart before it can end.
        ++m_token;
        m_started = false;
        m_eligible = true;
        return Play{*m_current};
    }
    cancel();
    return Unavailable{identity};
}

} // namespace qelt
