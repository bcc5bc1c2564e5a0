#pragma once
// Small helpers shared by the secure store and token store tests.

#include "Harness/TestTask.h"
#include "Secrets/KeychainError.h"

#include <QtCore/QString>

#include <optional>
#include <ostream>

// Readable failure messages for the values these tests compare.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qelt {
inline void PrintTo(const KeychainError& error, std::ostream* os) { *os << error.description().toStdString(); }
} // namespace qelt

namespace qelt::test {

// The KeychainError thrown by f, or nullopt when it returned normally.
template<typename F>
std::optional<KeychainError> keychainErrorOf(F&& f)
{
    return thrownBy<KeychainError>(std::forward<F>(f));
}

} // namespace qelt::test
