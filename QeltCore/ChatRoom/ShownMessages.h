#pragma once
// The shown messages of an open chat, oldest first, with what a live message asks of
// them kept beside them: where a message of a given id stands, and whether they are in
// the order a publication leaves. A burst of live messages into a long chat asks both
// once per message; each answer is kept up to date by every change instead of a walk
// of the whole list.
//
// Reading goes through the list itself (`rows()`, or the list's own const members);
// every change goes through the members below, so the index cannot fall behind. The
// same members keep a journal of the ids they touched, for a caller that checked the
// list once and must look again only where it changed since.

#include "Chats/ChatMessage.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class ShownMessages {
public:
    using const_iterator = std::vector<ChatMessage>::const_iterator;
    using const_reverse_iterator = std::vector<ChatMessage>::const_reverse_iterator;

    // The order a publication shows: server messages by time, then id; pending copies after them.
    static bool before(const ChatMessage& a, const ChatMessage& b);

    const std::vector<ChatMessage>& rows() const { return m_rows; }
    operator const std::vector<ChatMessage>&() const { return m_rows; }
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const ChatMessage& operator[](size_t i) const { return m_rows[i]; }
    const ChatMessage& front() const { return m_rows.front(); }
    const ChatMessage& back() const { return m_rows.back(); }
    const_iterator begin() const { return m_rows.begin(); }
    const_iterator end() const { return m_rows.end(); }
    const_reverse_iterator rbegin() const { return m_rows.rbegin(); }
    const_reverse_iterator rend() const { return m_rows.rend(); }

    // The place of the first message of this id.
    std::optional<size_t> indexOf(const QString& id) const;
    bool contains(const QString& id) const { return indexOf(id).has_value(); }
    // Whether every message stands after none that `before` puts later.
    bool isSorted() const;
    // Whether some id is there more than once.
    bool hasRepeats() const;

    // From here on, the ids of the messages put in, replaced (both ids) or taken out are
    // kept, until the whole list is assigned or more are touched than it holds (a walk
    // of the list then costs no more than looking at each).
    void startJournal();
    void stopJournal() { m_touched.reset(); }
    // The ids touched since startJournal; none once the journal stopped, or before it started.
    const std::optional<QSet<QString>>& touched() const { return m_touched; }

    // The whole list at once; `sorted` when the caller has just sorted it.
    void assign(std::vector<ChatMessage> rows, bool sorted);
    void push_back(ChatMessage message);
    void insert(size_t at, ChatMessage message);
    void replace(size_t at, ChatMessage message);
    // Removes the messages at these places (ascending, each once).
    void remove(const std::vector<size_t>& places);

private:
    void touch(const QString& id);
    // Every row indexed.
    void indexAll() const;
    // The places from `at` on are about to change: their entries go, to be found again.
    void forgetFrom(size_t at);
    // Whether a message put at `at` (or in place of the one there) stands in order with its neighbours.
    bool fitsAt(size_t at, const ChatMessage& message, bool replacing) const;

    std::vector<ChatMessage> m_rows;
    // The first place of each id among the first m_indexed rows, plus m_base; the rest
    // are indexed when next asked, so that appending costs nothing until a look-up. The
    // oldest rows leaving move m_base instead of every other entry.
    mutable QHash<QString, size_t> m_at;
    mutable size_t m_indexed = 0;
    size_t m_base = 0;
    // Known in order, known out of order, or to be found out when asked.
    mutable std::optional<bool> m_sorted = true;
    std::optional<QSet<QString>> m_touched;
};

} // namespace qelt
