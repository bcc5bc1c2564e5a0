#include "ChatRoom/ShownMessages.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace qelt {

bool ShownMessages::before(const ChatMessage& a, const ChatMessage& b)
{
    const bool aLocal = a.isLocal();
    const bool bLocal = b.isLocal();
    if (aLocal != bLocal)
        return !aLocal;
    if (a.createdAt != b.createdAt)
        return a.createdAt < b.createdAt;
    return a.id < b.id;
}

void ShownMessages::indexAll() const
{
    // One look-up per row: a repeated id keeps its first place.
    for (; m_indexed < size(); ++m_indexed) {
        const qsizetype before = m_at.size();
        size_t& at = m_at[(*this)[m_indexed].id];
        if (m_at.size() != before)
            at = m_indexed + m_base;
    }
}

std::optional<size_t> ShownMessages::indexOf(const QString& id) const
{
    indexAll();
    const auto it = m_at.constFind(id);
    if (it == m_at.cend())
        return std::nullopt;
    return *it - m_base;
}

bool ShownMessages::hasRepeats() const
{
    indexAll();
    return size_t(m_at.size()) != size();
}

void ShownMessages::startJournal()
{
    // Sized as the last one ended: between two changes of a burst about as many come.
    m_touched.emplace();
    m_touched->reserve(qsizetype(m_lastJournalSize));
}

void ShownMessages::stopJournal()
{
    if (m_touched)
        m_lastJournalSize = size_t(m_touched->size());
    m_touched.reset();
}

void ShownMessages::touch(const QString& id)
{
    if (!m_touched)
        return;
    m_touched->insert(id);
    if (size_t(m_touched->size()) > size() + 64)
        m_touched.reset();
}

void ShownMessages::changedFrom(size_t at)
{
    ++m_changes;
    m_changedFrom[m_changes % keptChanges] = at;
}

size_t ShownMessages::keptSince(quint64 changes) const
{
    if (changes > m_changes || m_changes - changes > keptChanges)
        return 0;
    size_t kept = size();
    for (quint64 n = changes + 1; n <= m_changes; ++n)
        kept = std::min(kept, m_changedFrom[n % keptChanges]);
    return kept;
}

namespace {

quint64 walks = 0;

} // namespace

quint64 ShownMessages::orderWalks() { return walks; }

bool ShownMessages::isSorted() const
{
    if (!m_descents) {
        ++walks;
        size_t descents = 0;
        for (size_t i = 0; i + 1 < size(); ++i)
            descents += descentAt(i) ? 1 : 0;
        m_descents = descents;
    }
    return *m_descents == 0;
}

void ShownMessages::forgetFrom(size_t at)
{
    for (size_t i = at; i < m_indexed; ++i) {
        const auto it = m_at.find((*this)[i].id);
        if (it != m_at.end() && *it - m_base >= at)
            m_at.erase(it);
    }
    m_indexed = std::min(m_indexed, at);
}

void ShownMessages::assign(std::vector<ChatMessage> rows, bool sorted)
{
    m_rows = std::move(rows);
    m_head = 0;
    m_at.clear();
    m_indexed = 0;
    m_base = 0;
    m_descents = sorted ? std::optional<size_t>(0) : std::nullopt;
    m_touched.reset();
    changedFrom(0);
}

void ShownMessages::push_back(ChatMessage message)
{
    if (m_descents && !empty() && before(message, back()))
        ++*m_descents;
    touch(message.id);
    changedFrom(size());
    m_rows.push_back(std::move(message));
}

void ShownMessages::insert(size_t at, ChatMessage message)
{
    if (m_descents) {
        // The pair the message comes between gives way to the two it makes.
        if (at > 0 && at < size() && descentAt(at - 1))
            --*m_descents;
        if (at > 0 && before(message, (*this)[at - 1]))
            ++*m_descents;
        if (at < size() && before((*this)[at], message))
            ++*m_descents;
    }
    forgetFrom(at);
    touch(message.id);
    changedFrom(at);
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(m_head + at), std::move(message));
}

void ShownMessages::replace(size_t at, ChatMessage message)
{
    if (m_descents) {
        const size_t last = size() - 1;
        if (at > 0)
            *m_descents += size_t(before(message, (*this)[at - 1])) - size_t(descentAt(at - 1));
        if (at < last)
            *m_descents += size_t(before((*this)[at + 1], message)) - size_t(descentAt(at));
    }
    ChatMessage& row = m_rows[m_head + at];
    if (message.id != row.id) {
        forgetFrom(at);
        touch(row.id);
    }
    touch(message.id);
    changedFrom(at);
    row = std::move(message);
}

void ShownMessages::remove(const std::vector<size_t>& places)
{
    if (places.empty())
        return;
    if (m_descents) {
        // Each run of places leaving takes its pairs with it and joins its neighbours.
        for (size_t k = 0; k < places.size();) {
            size_t end = k;
            while (end + 1 < places.size() && places[end + 1] == places[end] + 1)
                ++end;
            const size_t first = places[k], last = places[end];
            for (size_t i = first == 0 ? 0 : first - 1; i <= last && i + 1 < size(); ++i)
                *m_descents -= descentAt(i) ? 1 : 0;
            if (first > 0 && last + 1 < size() && before((*this)[last + 1], (*this)[first - 1]))
                ++*m_descents;
            k = end + 1;
        }
    }
    for (const size_t i : places)
        touch((*this)[i].id);
    changedFrom(places.front());
    // The oldest leaving (a full window's old end, a change after a burst) move the head
    // past them and keep the places of the rest, each one back by as many through the
    // base, not found again, while no id is there twice (else a later copy's place would
    // have to be found).
    if (places.back() + 1 == places.size()) {
        if (hasRepeats()) {
            m_at.clear();
            m_indexed = 0;
            m_base = 0;
        } else {
            for (size_t i = 0; i < places.size(); ++i)
                m_at.remove((*this)[i].id);
            m_base += places.size();
            m_indexed = size() - places.size();
        }
        m_head += places.size();
        // Moving the rest down once the dead head outgrows them costs each departure
        // no more than one move of its own.
        if (m_head > size()) {
            m_rows.erase(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(m_head));
            m_head = 0;
        }
        return;
    }
    forgetFrom(places.front());
    size_t next = 0, kept = m_head + places.front();
    for (size_t i = places.front(); i < size(); ++i) {
        if (next < places.size() && places[next] == i) {
            ++next;
            continue;
        }
        m_rows[kept++] = std::move(m_rows[m_head + i]);
    }
    m_rows.resize(kept);
}

} // namespace qelt
