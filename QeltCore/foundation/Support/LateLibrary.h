#pragma once
// A library opened on its first use rather than linked, so that the start maps none
// of it: a table of its entry points, filled once from whichever thread asks first.

#include <QtCore/QLibrary>

#include <mutex>

namespace qelt::LateLibrary {

// The entry `name` of `lib` into `into`; false when the library has none.
template<typename F>
bool resolve(QLibrary& lib, F& into, const char* name)
{
    into = reinterpret_cast<F>(lib.resolve(name));
    return into != nullptr;
}

// The one table of its kind, its load() run the first time it is asked for.
template<typename Table>
const Table& loaded()
{
    static Table table;
    static std::once_flag once;
    std::call_once(once, [] { table.load(); });
    return table;
}

} // namespace qelt::LateLibrary
