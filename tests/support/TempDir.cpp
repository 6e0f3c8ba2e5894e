/*
 * Makes a uniquely named folder under the system temporary folder with mkdtemp, and on destruction
 * removes it recursively, ignoring any error.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pellox::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellox-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace pellox::test
