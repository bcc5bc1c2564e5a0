#pragma once
// The program's own table of load-time fixes (its relocations: about 1.4 MiB) is read once,
// before main(), and never again; its pages stay resident for the whole session unless they
// are handed back.

#include <cstddef>

namespace qelt::StartOnlyPages {

struct Span {
    const char* begin = nullptr;
    std::size_t size = 0;
};

// The whole pages of the program's relocation table, where that table lies in a read-only
// part of the program's file; empty otherwise (a written page would be lost).
Span relocations();
// Drops those pages from the process's memory; any later read would read them from the file
// again. Any thread.
void release();

} // namespace qelt::StartOnlyPages
