#pragma once
// The shown messages of an open chat, oldest first, with what a live message asks of
// them kept beside them: where a message of a given id stands, and whether they are in
// the order a publication leaves. A burst of live messages into a long chat asks both
// once per message; each answer is kept up to date by every change instead of a walk
// of the whole list.
//
// Reading goes through a view of the list (`rows()`, or the list's own const members);
// every change goes through the members below, so the index cannot fall behind. The
// same members keep a journal of the ids they touched, for a caller that checked the
// list once and must look again only where it changed since.

#include "Chats/ChatMessage.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace qelt {

class ShownMessages {
public:
    using Rows = std::span<const ChatMessage>;
    using const_iterator = Rows::iterator;
    using const_reverse_iterator = Rows::reverse_iterator;

    // The order a publication shows: server messages by time, then id; pending copies after them.
    static bool before(const ChatMessage& a, const ChatMessage& b);

    // Valid until the next change.
    Rows rows() const { return Rows(m_rows).subspan(m_head); }
    operator Rows() const { return rows(); }
    // A list of its own, for a caller that goes on to change it.
    std::vector<ChatMessage> copy() const { return {begin(), end()}; }
    size_t size() const { return m_rows.size() - m_head; }
    bool empty() const { return size() == 0; }
    const ChatMessage& operator[](size_t i) const { return m_rows[m_head + i]; }
    const ChatMessage& front() const { return m_rows[m_head]; }
    const ChatMessage& back() const { return m_rows.back(); }
    const_iterator begin() const { return rows().begin(); }
    const_iterator end() const { return rows().end(); }
    const_reverse_iterator rbegin() const { return rows().rbegin(); }
    const_reverse_iterator rend() const { return rows().rend(); }

    // The place of the first message of this id.
    std::optional<size_t> indexOf(const QString& id) const;
    bool contains(const QString& id) const { return indexOf(id).has_value(); }
    // Whether every message stands after none that `before` puts later.
    bool isSorted() const;
    // How many times the order was found by a walk of the whole list, since the program
    // began: a burst into a long chat should make none per message.
    static quint64 orderWalks();
    // Whether some id is there more than once.
    bool hasRepeats() const;

    // From here on, the ids of the messages put in, replaced (both ids) or taken out are
    // kept, until the whole list is assigned or more are touched than it holds (a walk
    // of the list then costs no more than looking at each).
    void startJournal();
    void stopJournal();
    // The ids touched since startJournal; none once the journal stopped, or before it started.
    const std::optional<QSet<QString>>& touched() const { return m_touched; }

    // Every change counts. A reader that saw the list at one count asks how many of its
    // first messages have stood as they were since: it looks again only after them. The
    // answer may be fewer than stood (none once too many changes went by), never more.
    quint64 changes() const { return m_changes; }
    size_t keptSince(quint64 changes) const;

    // The whole list at once; `sorted` when the caller has just sorted it.
    void assign(std::vector<ChatMessage> rows, bool sorted);
    void push_back(ChatMessage message);
    void insert(size_t at, ChatMessage message);
    void replace(size_t at, ChatMessage message);
    // Removes the messages at these places (ascending, each once).
    void remove(const std::vector<size_t>& places);

private:
    void touch(const QString& id);
    // A change that leaves the messages before `at` as they were.
    void changedFrom(size_t at);
    // Every row indexed.
    void indexAll() const;
    // The places from `at` on are about to change: their entries go, to be found again.
    void forgetFrom(size_t at);
    // Whether the message at i + 1 stands before the one at i: one step down in the order.
    bool descentAt(size_t i) const { return before((*this)[i + 1], (*this)[i]); }

    // The shown messages are m_rows from m_head on: the oldest leaving move the head
    // instead of every other message, and the dead head goes once it outgrows the rest.
    std::vector<ChatMessage> m_rows;
    size_t m_head = 0;
    // The first place of each id among the first m_indexed rows, plus m_base; the rest
    // are indexed when next asked, so that appending costs nothing until a look-up. The
    // oldest rows leaving move m_base instead of every other entry.
    mutable QHash<QString, size_t> m_at;
    mutable size_t m_indexed = 0;
    size_t m_base = 0;
    // How many neighbours stand out of order (in order when none), kept by every change
    // once known; none until a list assigned unsorted is first asked.
    mutable std::optional<size_t> m_descents = 0;
    std::optional<QSet<QString>> m_touched;
    // How many the last journal held when stopped, to size the next.
    size_t m_lastJournalSize = 0;
    // The place before which each of the last changes left every message alone, change
    // n at n % keptChanges; a reader further back than those is told nothing kept.
    static constexpr size_t keptChanges = 64;
    std::array<size_t, keptChanges> m_changedFrom{};
    quint64 m_changes = 0;
};

} // namespace qelt
