#include "Shell/StartOnlyPages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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

// The relocation tables of the program and its libraries leave memory, and read back the same
// from their files.
TEST(StartOnlyPages, TheRelocationTablesLeaveMemoryAndReadBackUnchanged)
{
    const std::vector<StartOnlyPages::Span> spans = StartOnlyPages::relocations();
    // This test program's own, and at least Qt's and the C++ library's.
    ASSERT_GE(spans.size(), 3u);
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<std::string> before;
    for (const StartOnlyPages::Span& span : spans) {
        ASSERT_GT(span.size, 0u);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(span.begin) % page, 0u);
        before.emplace_back(span.begin, span.size);
        ASSERT_EQ(residentPages(span), span.size / page);
    }

    StartOnlyPages::release();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(residentPages(spans[i]), 0u) << "table " << i;
        EXPECT_EQ(std::string(spans[i].begin, spans[i].size), before[i]) << "table " << i;
    }
}

// The program's static initialisers, laid together by the start order, leave memory once run
// and read back unchanged.
TEST(StartOnlyPages, TheStaticInitialisersLeaveMemoryAndReadBackUnchanged)
{
#if !defined(QELT_ORDERED_START)
    GTEST_SKIP() << "linked without the start order";
#endif
    const StartOnlyPages::Span code = StartOnlyPages::initializers();
    // This program's own run to many pages.
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    ASSERT_GE(code.size, 4 * page);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(code.begin) % page, 0u);
    EXPECT_GT(residentPages(code), 0u) << "the initialisers never ran";
    const std::string before(code.begin, code.size);

    StartOnlyPages::release();
    EXPECT_EQ(residentPages(code), 0u);
    EXPECT_EQ(std::string(code.begin, code.size), before);
}


namespace {

[[gnu::noinline]] void throwThrough(int depth)
{
    if (depth == 0)
        throw std::runtime_error("expected");
    throwThrough(depth - 1);
}

} // namespace

// The program's unwinding tables leave memory and read back unchanged, and an exception
// thrown afterwards is still caught.
TEST(StartOnlyPages, TheUnwindingTablesLeaveMemoryAndAThrowStillUnwinds)
{
    const std::vector<StartOnlyPages::Span> spans = StartOnlyPages::unwindTables();
    // At least the frame index and the frames of this program.
    ASSERT_GE(spans.size(), 2u);
    EXPECT_THROW(throwThrough(3), std::runtime_error);
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    std::size_t resident = 0;
    std::vector<std::string> before;
    for (const StartOnlyPages::Span& span : spans) {
        ASSERT_GT(span.size, 0u);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(span.begin) % page, 0u);
        resident += residentPages(span);
        before.emplace_back(span.begin, span.size);
    }
    EXPECT_GT(resident, 0u) << "the throw read none of the tables";

    StartOnlyPages::release();
    for (std::size_t i = 0; i < spans.size(); ++i)
        EXPECT_EQ(residentPages(spans[i]), 0u) << "table " << i;
    for (std::size_t i = 0; i < spans.size(); ++i)
        EXPECT_EQ(std::string(spans[i].begin, spans[i].size), before[i]) << "table " << i;
    bool caught = false;
    try {
        throwThrough(5);
    } catch (const std::runtime_error& error) {
        caught = std::string(error.what()) == "expected";
    }
    EXPECT_TRUE(caught);
}
