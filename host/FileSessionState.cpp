/*
 * Reads the simulated session from a file of whitespace-separated key/value pairs, and writes that
 * file as a whole with writeFileAtomically.
 */
#include "host/FileSessionState.h"

#include <fstream>
#include <string>

#include "platform/AtomicFile.h"

namespace pellox {

bool FileSessionState::flag(const char* name) const {
    std::ifstream in(m_file);
    // The first pair with the key decides. Any value other than "yes", and a missing file or key,
    // reads false.
    for (std::string key, value; in >> key >> value;)
        if (key == name) return value == "yes";
    return false;
}

bool FileSessionState::write(const std::filesystem::path& file, bool locked, bool appInFront) {
    // Returns whether the write succeeded.
    return writeFileAtomically(file, std::string("locked ") + (locked ? "yes" : "no") + "\napp " +
                                         (appInFront ? "yes" : "no") + "\n")
        .ok();
}

}  // namespace pellox
