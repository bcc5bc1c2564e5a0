#include "Shell/StartOnlyPages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

using namespace qelt;

namespace {

// How many of the span's pages this process has in its memory, from its page map.
std::size_t residentPages(const StartOnlyPages::Span& span)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const int map = open("/proc/self/pagemap", O_RDONLY);
    if (map < 0)
        return std::size_t(-1);
    std::size_t resident = 0;
    for (std::size_t at = 0; at < span.size; at += page) {
        std::uint64_t entry = 0;
        const auto index = (reinterpret_cast<std::uintptr_t>(span.begin) + at) / page;
        if (pread(map, &entry, sizeof entry, off_t(index * sizeof entry)) == sizeof entry && (entry >> 63) != 0)
            ++resident;
    }
    close(map);
    return resident;
}

} // namespace

// The program's relocation table leaves its memory, and reads back the same from the file.
TEST(StartOnlyPages, TheRelocationTableLeavesMemoryAndReadsBackUnchanged)
{
    const StartOnlyPages::Span span = StartOnlyPages::relocations();
    ASSERT_GT(span.size, 0u) << "this test program has a relocation table of whole pages";
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(span.begin) % std::uintptr_t(sysconf(_SC_PAGESIZE)), 0u);
    const std::string before(span.begin, span.size);
    ASSERT_EQ(residentPages(span), span.size / std::size_t(sysconf(_SC_PAGESIZE)));

    StartOnlyPages::release();
    EXPECT_EQ(residentPages(span), 0u);
    EXPECT_EQ(std::string(span.begin, span.size), before);
}
