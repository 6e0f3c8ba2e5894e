#include "platform/ThisProcess.h"

#include <stdlib.h>
#include <sys/prctl.h>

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

}  // namespace pellox
