#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace pellox {

// What a program asks of the operating system about its own process.
class ThisProcess {
public:
    // The name a listing of processes shows (at most 15 bytes are kept). Main thread, at start.
    static void setName(const std::string& name);
    // The running binary; empty when the system does not say.
    static std::filesystem::path executable();
    // Sets an environment variable of this process, which every program it starts inherits.
    // Main thread, before any other thread starts or reads the environment.
    static void setEnvironment(const std::string& name, const std::string& value);
    // Sets the allocator of this process for a long-running service: memory a burst took (a log
    // of years decoded for one reply) goes back to the system once freed, beyond a few megabytes
    // kept, while buffers of a few megabytes taken again and again stay mapped instead of
    // faulting in afresh on each use. Any thread, any time; later calls change nothing.
    static void keepAllocatorCompact();
    // Asks that the untouched memory of a buffer of many megabytes, about to be filled, be
    // backed by huge pages where the system has them: filling it then takes a few page faults
    // rather than thousands, which cost most in a virtual machine. Harmless where huge pages are
    // off. Memory the allocator hands out again must not keep the setting, or a few small
    // blocks there would each take a huge page: before such a buffer is freed, call
    // endHugePages() on it (a mapping of the caller's own takes the setting with it).
    static void preferHugePages(void* bytes, std::size_t size);
    static void endHugePages(void* bytes, std::size_t size);
};

}  // namespace pellox
