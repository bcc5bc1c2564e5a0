/*
 * Carries a text between its UTF-8 and QString forms through an atomic state that says which one
 * to read. The first reader of a Pending text claims the decode, and later readers wait for Ready.
 * Copies made earlier stay Pending and decode on their own.
 */
#include "Values/DeferredText.h"

#include "Values/ValidUTF8.h"

namespace qelt {

void DeferredText::take(const DeferredText& other)
{
    if (other.m_state.load(std::memory_order_acquire) == Ready) {
        m_text = other.m_text;
        m_utf8 = QByteArray();
        m_state.store(Ready, std::memory_order_relaxed);
    } else {
        // Still bytes, or being decoded on another thread: the bytes do not change either way.
        m_text = QString();
        m_utf8 = other.m_utf8;
        // Pending even when the source is Decoding: no thread is decoding this copy, so a reader
        // waiting on it would never wake.
        m_state.store(Pending, std::memory_order_relaxed);
    }
}

DeferredText::DeferredText(const DeferredText& other)
{
    take(other);
}

DeferredText::DeferredText(DeferredText&& other) noexcept
    : m_text(std::move(other.m_text)), m_utf8(std::move(other.m_utf8)),
      m_state(other.m_state.load(std::memory_order_relaxed))
{
    other.m_state.store(Ready, std::memory_order_relaxed);
}

DeferredText& DeferredText::operator=(const DeferredText& other)
{
    if (this != &other)
        take(other);
    return *this;
}

DeferredText& DeferredText::operator=(DeferredText&& other) noexcept
{
    if (this != &other) {
        m_text = std::move(other.m_text);
        m_utf8 = std::move(other.m_utf8);
        m_state.store(other.m_state.load(std::memory_order_relaxed), std::memory_order_relaxed);
        // A move assignment need not leave its source empty, so both are cleared before Ready
        // makes the source read as an empty text.
        other.m_text = QString();
        other.m_utf8 = QByteArray();
        other.m_state.store(Ready, std::memory_order_relaxed);
    }
    return *this;
}

DeferredText& DeferredText::operator=(QString text)
{
    m_text = std::move(text);
    m_utf8 = QByteArray();
    m_state.store(Ready, std::memory_order_relaxed);
    return *this;
}

const QString& DeferredText::decode() const
{
    int seen = Pending;
    // One thread alone moves Pending to Decoding and writes m_text; for the others the exchange
    // fails and loads the current state into `seen`.
    if (m_state.compare_exchange_strong(seen, Decoding, std::memory_order_acquire)) {
        m_text = ValidUTF8::toString(std::string_view(m_utf8.constData(), std::size_t(m_utf8.size())));
        // The release pairs with the acquire loads of readers, so whoever sees Ready also sees the
        // finished m_text.
        m_state.store(Ready, std::memory_order_release);
        m_state.notify_all();
        return m_text;
    }
    // Another thread is decoding it: its text is the one to read.
    while (seen != Ready) {
        m_state.wait(seen, std::memory_order_acquire);
        seen = m_state.load(std::memory_order_acquire);
    }
    return m_text;
}

bool operator==(const DeferredText& a, const DeferredText& b)
{
    // Two texts still as bytes compare as their bytes: the same UTF-8 is the same text.
    if (a.m_state.load(std::memory_order_acquire) != DeferredText::Ready
        && b.m_state.load(std::memory_order_acquire) != DeferredText::Ready)
        return a.m_utf8 == b.m_utf8;
    // At least one side was Ready, so text() decodes the other if needed.
    return a.text() == b.text();
}

} // namespace qelt
