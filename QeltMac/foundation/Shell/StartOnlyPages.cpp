#include "Shell/StartOnlyPages.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#endif

#include <cstdint>

#if defined(__linux__) && defined(__GLIBC__)
// The marks around the static initialisers in the start order; never called.
extern "C" __attribute__((used, noinline)) void qelt_initializers_begin()
{
    asm volatile("");
}
extern "C" __attribute__((used, noinline)) void qelt_initializers_end()
{
    asm volatile("");
}
#endif

namespace qelt::StartOnlyPages {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

struct Found {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The object's relocation table, where it may be dropped.
Found tableOf(const dl_phdr_info* info)
{
    Found found;
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    if (!dynamic)
        return found;
    std::uintptr_t table = 0;
    std::uintptr_t size = 0;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_RELA)
            table = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_RELASZ)
            size = entry->d_un.d_val;
        // Its loading wrote into read-only pages, which may then share a page with the table.
        else if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0))
            return found;
    }
    if (table == 0 || size == 0)
        return found;
    // The loader may have made the address absolute in place.
    if (table < info->dlpi_addr)
        table += info->dlpi_addr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        // Only what the file holds: pages past its size are zeros the loader wrote.
        const std::uintptr_t to = from + segment.p_filesz;
        if (table >= from && table + size <= to) {
            if ((segment.p_flags & PF_W) == 0) {
                found.begin = table;
                found.end = table + size;
            }
            break;
        }
    }
    return found;
}

// Whether [from, to) lies in what the object's file holds of one of its read-only segments.
bool readOnlyFromFile(const dl_phdr_info* info, std::uintptr_t from, std::uintptr_t to)
{
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (from >= begin && to <= begin + segment.p_filesz)
            return (segment.p_flags & PF_W) == 0;
    }
    return false;
}

bool textRelocated(const dl_phdr_info* info)
{
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
            continue;
        for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
             entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0))
                return true;
        }
    }
    return false;
}

Span wholePages(std::uintptr_t from, std::uintptr_t to)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (from + page - 1) / page * page;
    const std::uintptr_t end = to / page * page;
    if (end <= begin)
        return {};
    return {reinterpret_cast<const char*>(begin), std::size_t(end - begin)};
}

// The program's unwinding sections as its file's section headers place them; the loaded
// image has no such headers.
int collectUnwind(dl_phdr_info* info, std::size_t, void* data)
{
    auto* spans = static_cast<std::vector<Span>*>(data);
    if (textRelocated(info))
        return 1;
    const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 1;
    ElfW(Ehdr) header {};
    std::vector<ElfW(Shdr)> sections;
    std::vector<char> names;
    const bool read = pread(file, &header, sizeof header, 0) == ssize_t(sizeof header)
        && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_shentsize == sizeof(ElfW(Shdr))
        && header.e_shstrndx < header.e_shnum && [&] {
               sections.resize(header.e_shnum);
               const auto size = ssize_t(sections.size() * sizeof(ElfW(Shdr)));
               if (pread(file, sections.data(), size_t(size), off_t(header.e_shoff)) != size)
                   return false;
               const ElfW(Shdr)& table = sections[header.e_shstrndx];
               names.resize(table.sh_size + 1, '\0');
               return pread(file, names.data(), table.sh_size, off_t(table.sh_offset)) == ssize_t(table.sh_size);
           }();
    close(file);
    if (!read)
        return 1;
    for (const ElfW(Shdr)& section : sections) {
        if (section.sh_name >= names.size() - 1 || section.sh_type == SHT_NOBITS || (section.sh_flags & SHF_ALLOC) == 0
            || (section.sh_flags & SHF_WRITE) != 0)
            continue;
        const char* name = names.data() + section.sh_name;
        if (std::strcmp(name, ".eh_frame_hdr") != 0 && std::strcmp(name, ".eh_frame") != 0
            && std::strcmp(name, ".gcc_except_table") != 0)
            continue;
        const std::uintptr_t from = info->dlpi_addr + section.sh_addr;
        const std::uintptr_t to = from + section.sh_size;
        if (!readOnlyFromFile(info, from, to))
            continue;
        if (const Span span = wholePages(from, to); span.size > 0)
            spans->push_back(span);
    }
    // The loader lists the program first; the libraries are left alone.
    return 1;
}

int collect(dl_phdr_info* info, std::size_t, void* data)
{
    auto* spans = static_cast<std::vector<Span>*>(data);
    const Found found = tableOf(info);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Whole pages only: the pages at either end hold other data too.
    const std::uintptr_t begin = (found.begin + page - 1) / page * page;
    const std::uintptr_t end = found.end / page * page;
    if (found.end != 0 && end > begin)
        spans->push_back({reinterpret_cast<const char*>(begin), std::size_t(end - begin)});
    return 0;
}

} // namespace

std::vector<Span> relocations()
{
    // The loader lists the program first, then the libraries.
    std::vector<Span> spans;
    dl_iterate_phdr(&collect, &spans);
    return spans;
}

Span initializers()
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(&qelt_initializers_begin);
    const auto to = reinterpret_cast<std::uintptr_t>(&qelt_initializers_end);
    // Whole pages only, past the first mark's page and short of the last's: the code on
    // either side runs on.
    const std::uintptr_t begin = (from / page + 1) * page;
    const std::uintptr_t end = to / page * page;
    if (to <= from || end <= begin)
        return {};
    return {reinterpret_cast<const char*>(begin), std::size_t(end - begin)};
}

std::vector<Span> unwindTables()
{
    std::vector<Span> spans;
    dl_iterate_phdr(&collectUnwind, &spans);
    return spans;
}

void release()
{
    // A later throw reads what it needs of the tables back from the file.
    for (const Span& span : unwindTables())
        madvise(const_cast<char*>(span.begin), span.size, MADV_DONTNEED);
    for (const Span& span : relocations())
        madvise(const_cast<char*>(span.begin), span.size, MADV_DONTNEED);
    // The code is the file's, never written: a later run of it reads it back.
    if (const Span code = initializers(); code.size > 0)
        madvise(const_cast<char*>(code.begin), code.size, MADV_DONTNEED);
}

#else

Span initializers()
{
    return {};
}

std::vector<Span> relocations()
{
    return {};
}

std::vector<Span> unwindTables()
{
    return {};
}

void release() {}

#endif

} // namespace qelt::StartOnlyPages
