#pragma once
// Hashing of the call values: each field in order, an optional one as a presence
// flag (0 absent, 1 present) followed by its value when present.

#include <QtCore/QHash>

#include <cstddef>
#include <optional>

namespace qelt {

class CallHasher {
public:
    explicit CallHasher(std::size_t seed = 0) : m_seed(seed) {}

    template <class T>
    CallHasher& add(const T& value)
    {
        m_seed = QtPrivate::QHashCombine{}(m_seed, value);
        return *this;
    }
    template <class T>
    CallHasher& add(const std::optional<T>& value)
    {
        add(int(value.has_value()));
        if (value)
            add(*value);
        return *this;
    }

    std::size_t value() const { return m_seed; }

private:
    std::size_t m_seed;
};

} // namespace qelt
