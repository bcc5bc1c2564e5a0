#pragma once
// An object of an account's scope lent to one holder (a chat pane, a send from a call):
// it is destroyed when the holder lets go of it (or, when it can be let go, once what it
// still holds to ends) or when the scope ends, whichever comes first, and from then on
// the handle reads as none. Move-only; main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <type_traits>
#include <utility>

namespace qelt {

template<typename T>
class AccountHeld {
    static_assert(std::is_base_of_v<QObject, T>);

public:
    AccountHeld() = default;
    // Takes the object; its scope, if any, keeps its own watch on it.
    explicit AccountHeld(T* object) : m_object(object) {}
    AccountHeld(AccountHeld&& other) noexcept : m_object(other.release()) {}
    AccountHeld& operator=(AccountHeld&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = other.release();
        }
        return *this;
    }
    // Of a derived type, as its base.
    template<typename U, typename = std::enable_if_t<std::is_base_of_v<T, U>>>
    AccountHeld(AccountHeld<U>&& other) noexcept : m_object(other.release())
    {
    }
    AccountHeld(const AccountHeld&) = delete;
    AccountHeld& operator=(const AccountHeld&) = delete;
    ~AccountHeld() { reset(); }

    T* get() const { return m_object.data(); }
    T* operator->() const { return m_object.data(); }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return !m_object.isNull(); }

    // Destroys the object now, unless its scope has already; an object that can be let go
    // (a room with a send under way) decides its own end.
    void reset()
    {
        T* object = std::exchange(m_object, nullptr).data();
        if constexpr (requires { object->letGo(); }) {
            if (object)
                object->letGo();
        } else {
            delete object;
        }
    }
    // Hands the object to an owner that frees it (a view parenting it); the scope still
    // destroys it at its end.
    T* release() { return std::exchange(m_object, nullptr).data(); }

private:
    QPointer<T> m_object;
};

} // namespace qelt
