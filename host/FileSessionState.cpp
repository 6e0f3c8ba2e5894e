#include "host/FileSessionState.h"

#include <fstream>
#include <string>
#include <system_error>

namespace pellox {

bool FileSessionState::flag(const char* name) const {
    std::ifstream in(m_file);
    for (std::string key, value; in >> key >> value;)
        if (key == name) return value == "yes";
    return false;
}

bool FileSessionState::write(const std::filesystem::path& file, bool locked, bool appInFront) {
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "locked " << (locked ? "yes" : "no") << "\napp " << (appInFront ? "yes" : "no")
            << "\n";
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    return !ec;
}

}  // namespace pellox
