#pragma once
// Which presented sheet a completion belongs to. Every presentation takes a ticket; a
// completion closes only the sheet that is still presented, once, so a late answer of a
// sheet that was closed or replaced does not close the new one.

#include <QtCore/QtGlobal>

#include <optional>

namespace qelt {

class SheetGate {
public:
    using Ticket = quint64;

    // A new presentation; any earlier ticket stops counting.
    Ticket present()
    {
        m_current = ++m_last;
        return m_last;
    }
    // The first completion of the presented sheet: true, and the sheet counts as closed.
    bool complete(Ticket ticket)
    {
        if (!m_current || *m_current != ticket)
            return false;
        m_current.reset();
        return true;
    }
    // Closed by other means (sign-out, the window going away).
    void dismiss() { m_current.reset(); }
    bool isPresented(Ticket ticket) const { return m_current && *m_current == ticket; }
    bool isPresenting() const { return m_current.has_value(); }

private:
    Ticket m_last = 0;
    std::optional<Ticket> m_current;
};

} // namespace qelt
