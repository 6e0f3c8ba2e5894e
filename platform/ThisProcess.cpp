#include "platform/ThisProcess.h"

#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <cstdint>

#include <system_error>

namespace pellox {

void ThisProcess::setName(const std::string& name) {
    ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

std::filesystem::path ThisProcess::executable() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

void ThisProcess::setEnvironment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ThisProcess::keepAllocatorCompact() {
    // Fixed values also end glibc's own adjustment, which raises the trim threshold after each
    // big block freed until up to 64 MiB of free memory stays resident in a thread's arena.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
}

namespace {

// The 2 MiB blocks that lie wholly inside the buffer: only those can be huge pages.
void adviseHugeBlocks(void* bytes, std::size_t size, int advice) {
    constexpr std::uintptr_t Huge = 2 * 1024 * 1024;
    const auto begin = (reinterpret_cast<std::uintptr_t>(bytes) + Huge - 1) & ~(Huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes) + size) & ~(Huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

void ThisProcess::preferHugePages(void* bytes, std::size_t size) {
    adviseHugeBlocks(bytes, size, MADV_HUGEPAGE);
}

void ThisProcess::endHugePages(void* bytes, std::size_t size) {
    adviseHugeBlocks(bytes, size, MADV_NOHUGEPAGE);
}

}  // namespace pellox
