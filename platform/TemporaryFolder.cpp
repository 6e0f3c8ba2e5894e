/*
 * Creates a uniquely named folder under the system's temporary folder with mkdtemp and ties its
 * lifetime to one TemporaryFolder object. make() is the only way to get one, through the private
 * constructor. Move assignment and the destructor both go through remove(), which deletes the tree
 * and empties the path, so an emptied object owns nothing.
 */
#include "platform/TemporaryFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pellox {

Result<TemporaryFolder> TemporaryFolder::make(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return Result<TemporaryFolder>::failure("no temporary folder: " + ec.message());
    // mkdtemp needs a pattern ending in six X characters, which it overwrites in place, so the
    // pattern is a mutable string whose data() is passed.
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Result<TemporaryFolder>::failure("cannot make a folder in " + base.string() + ": " +
                                                std::strerror(errno));
    return TemporaryFolder(std::filesystem::path(pattern));
}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept {
    if (this != &other) {
        // Assigning onto an object that owns a folder deletes that folder first. Clearing other's
        // path afterwards keeps its destructor from removing the folder now owned here.
        remove();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

TemporaryFolder::~TemporaryFolder() {
    remove();
}

void TemporaryFolder::remove() noexcept {
    if (m_path.empty()) return;
    // Nothing to tell anyone when it fails: the system's cleaning of its temporary folder takes
    // what is left.
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing inside this noexcept function.
    std::filesystem::remove_all(m_path, ec);
    // An empty path makes every later call a no-op, such as the destructor running after a move.
    m_path.clear();
}

}  // namespace pellox
