#include "platform/PackageFiles.h"

#include <sys/utsname.h>

#include <fstream>
#include <string_view>

namespace pellox {

namespace {

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool isSystemPiece(std::string_view path) {
    if (path.find("/systemd/system/") != std::string_view::npos ||
        path.find("/systemd/user/") != std::string_view::npos)
        for (std::string_view unit : {".service", ".timer", ".socket", ".path"})
            if (endsWith(path, unit)) return true;
    if (path.find("/lib/modules/") != std::string_view::npos)
        for (std::string_view module : {".ko", ".ko.xz", ".ko.zst", ".ko.gz"})
            if (endsWith(path, module)) return true;
    return path.find("/udev/rules.d/") != std::string_view::npos && endsWith(path, ".rules");
}

// The Debian name of the machine's own architecture, which dpkg puts in the list file's name of a
// package that may be installed for several.
std::string nativeArchitecture() {
    struct utsname name {};
    if (::uname(&name) != 0) return {};
    const std::string_view machine = name.machine;
    if (machine == "x86_64") return "amd64";
    if (machine == "aarch64") return "arm64";
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "i386";
    if (machine.substr(0, 5) == "armv7") return "armhf";
    return std::string(machine);
}

}  // namespace

PackageFiles::PackageFiles(std::filesystem::path root)
    : m_info(root / "var/lib/dpkg/info") {}

bool PackageFiles::shipsSystemPieces(const std::string& package) const {
    // A name from outside must stay a file name in dpkg's folder.
    if (package.empty() || package.find('/') != std::string::npos || package[0] == '.')
        return false;
    static const std::string arch = nativeArchitecture();
    std::ifstream list(m_info / (package + ".list"));
    if (!list) list.open(m_info / (package + ":" + arch + ".list"));
    for (std::string line; std::getline(list, line);)
        if (isSystemPiece(line)) return true;
    return false;
}

}  // namespace pellox
