#pragma once

#include <filesystem>
#include <string_view>

#include "common/Result.h"

namespace pellox {

// Replaces `file` with `content` so that a reader sees the old text or the new, never a part:
// the text goes to `file` with ".new" appended, which is then renamed over `file`. On failure
// `file` is as it was, and the message says why. Not synced to disk: meant for state that is
// rewritten often and read by other processes, not for what must survive a power cut. Two
// writers of one file at once must be kept apart by their caller.
Status writeFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace pellox
