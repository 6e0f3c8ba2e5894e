/*
 * Writes the whole text to a sibling file with ".new" appended, then renames it over the target.
 */
#include "platform/AtomicFile.h"

#include <fstream>
#include <system_error>

namespace pellox {

Status writeFileAtomically(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closing before the check makes a failure to flush the buffered text show in the stream
        // state too, and the partial file is then removed.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return Status::failure("cannot write " + temporary.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) return Status::failure("cannot rename " + temporary.string() + ": " + ec.message());
    return success();
}

}  // namespace pellox
