/*
 * Reads boot and firmware facts from kernel files below a chosen root, so a simulation folder can
 * stand in for the machine. Each fact is the trimmed first line of its file; the sleep mode is
 * then narrowed to its bracketed entry.
 */
#include "platform/MachineFacts.h"

#include <fcntl.h>
#include <unistd.h>

namespace pellox {

namespace {

// The first line of a small kernel file, without its line feed and surrounding blanks.
std::string readLine(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    std::string_view text(buffer, static_cast<std::size_t>(n));
    text = text.substr(0, text.find('\n'));
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Trims blanks: "  6.1.0 " gives first 2 and last 6, so length 5 and "6.1.0".
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    return std::string(text);
}

std::filesystem::path below(const std::filesystem::path& root, std::string_view absolute) {
    // relative_path drops the leading slash; without it, operator/ would discard root and read the
    // machine's own file.
    return root / std::filesystem::path(absolute).relative_path();
}

}  // namespace

MachineFacts MachineFacts::read(const std::filesystem::path& root) {
    MachineFacts facts;
    facts.bootId = readLine(below(root, "/proc/sys/kernel/random/boot_id"));
    facts.kernelRelease = readLine(below(root, "/proc/sys/kernel/osrelease"));
    facts.kernelCommandLine = readLine(below(root, "/proc/cmdline"));
    facts.biosVersion = readLine(below(root, "/sys/class/dmi/id/bios_version"));
    facts.biosDate = readLine(below(root, "/sys/class/dmi/id/bios_date"));
    facts.sleepMode = readSleepMode(root);
    return facts;
}

std::string MachineFacts::readSleepMode(const std::filesystem::path& root) {
    return chosenEntry(readLine(below(root, "/sys/power/mem_sleep")));
}

std::string MachineFacts::chosenEntry(std::string_view choices) {
    const std::size_t open = choices.find('[');
    const std::size_t close = choices.find(']', open);
    // A missing '[' makes open npos, and find from npos also gives npos, so this one test covers
    // both.
    if (open == std::string_view::npos || close == std::string_view::npos) return {};
    return std::string(choices.substr(open + 1, close - open - 1));
}

}  // namespace pellox
