#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Value.h"
#include "common/ValueCodec.h"

namespace pellox {

// The one-line export text of the settings screen, from the service's replies for
// "DrainAvarageLog", "CulpritLog" and "TweakList" (absent or malformed ones print as "[]"):
// Drain Average Log: [...], Culprit Tweaks: [...], Tweak List: [...]
// Packages containing "gsc." are left out and tabs removed from the rest. When the change journal
// holds anything ("ChangeLog", "RiseLog"), it follows: , Change Log: [...], Rise Log: [...]
// and when a sleep was measured ("SleepLog"): , Sleep Log: [...]
std::string buildExportText(const std::optional<Value>& drainAverageLog,
                            const std::optional<Value>& culpritLog,
                            const std::optional<Value>& tweakList,
                            const std::optional<Value>& changeLog = std::nullopt,
                            const std::optional<Value>& riseLog = std::nullopt,
                            const std::optional<Value>& sleepLog = std::nullopt);

// The same text written to `out` as it is made, never whole in memory.
void writeExportText(std::ostream& out, const std::optional<Value>& drainAverageLog,
                     const std::optional<Value>& culpritLog, const std::optional<Value>& tweakList,
                     const std::optional<Value>& changeLog = std::nullopt,
                     const std::optional<Value>& riseLog = std::nullopt,
                     const std::optional<Value>& sleepLog = std::nullopt);

// The same text with the averages given as the encoded list a reply carries, checked by the
// reader already (ValueCodec::ListReader::isList()), printed from its bytes one entry at a time.
// `averagesMadeAhead`: the text appendExportLogBlock() made of the list's first blocks as it
// arrived, used only when the reader was taken from the checker that checked them.
void writeExportText(std::ostream& out, const ValueCodec::ListReader& drainAverageLog,
                     const std::optional<Value>& culpritLog, const std::optional<Value>& tweakList,
                     const std::optional<Value>& changeLog, const std::optional<Value>& riseLog,
                     const std::optional<Value>& sleepLog,
                     const std::vector<std::string_view>& averagesMadeAhead = {});

// A block of the averages' entries as writeExportText() prints it, to be made ahead
// (ListTextAhead) while the rest of the list arrives.
void appendExportLogBlock(ValueCodec::ListBlock block, std::string& out);

// One date as the export prints it: "2021-03-04 17:05:09 +0000".
std::string exportDateText(DateTime when);

}  // namespace pellox
