#pragma once
// The tables of load-time fixes (relocations) of the program and of each library it has
// loaded are read once, when that object is loaded, and never again: about 3 MiB that stay
// resident for the whole session unless they are handed back. The program's unwinding
// tables are read only while an exception passes: the start's few throws leave most of a
// MiB of them resident.

#include <cstddef>
#include <vector>

namespace qelt::StartOnlyPages {

struct Span {
    const char* begin = nullptr;
    std::size_t size = 0;
};

// The whole pages of each loaded object's relocation table, the program's first, where that
// table lies in a read-only part of the object's file (a written page would be lost) and the
// object changes none of its read-only parts at load.
std::vector<Span> relocations();
// The whole pages of the program's static initialisers, which run before main and never
// again: the start order lays them together between two marks. Empty where the linker did
// not (the marks then lie side by side).
Span initializers();
// The whole pages of the program's unwinding tables (the frame index, the frames, the
// handler tables), those that lie in read-only parts of its file.
std::vector<Span> unwindTables();
// Drops those pages and the tables' from the process's memory; any later read would read
// them from the file again. Any thread.
void release();

} // namespace qelt::StartOnlyPages
