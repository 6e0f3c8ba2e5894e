#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Value.h"

namespace pellox {

// One element of the culprit log ("CulpritLog") and of the culprits the user hid
// ("arrayOfGoodness"): when a rise in drain was blamed, on which package, and whether the app has
// reported it to the API server. Stored as a dictionary:
//   "time"     the date of the blame
//   "culrpit"  the package as the package list gave it (a text; "Unknown Cause" when none was new)
//   "posted"   present and non-zero once the server recorded the report
// The analysis screen adds members of its own (the server's verdict); a record keeps every member
// it was read with and writes them back.
class CulpritRecord {
public:
    CulpritRecord() = default;
    explicit CulpritRecord(Dictionary fields) : m_fields(std::move(fields)) {}
    // A new blame of `culprit` at `time`, not reported yet. The culprit is stored as it was
    // given, whatever its type, as the package list held it.
    CulpritRecord(DateTime time, Value culprit);
    // A stored element; anything but a dictionary reads as a record without members.
    static CulpritRecord from(const Value& stored);

    const Dictionary& fields() const { return m_fields; }
    Dictionary& fields() { return m_fields; }
    Value toValue() const { return Value(m_fields); }

    std::optional<DateTime> time() const;
    // The package as stored, or `fallback` when there is none or it is not a text.
    std::string culprit(std::string_view fallback = {}) const;
    void setCulprit(std::string_view culprit);
    // The package as it is shown and sent: its tabs removed (dpkg's list ends each name with one).
    std::string displayName(std::string_view fallback = {}) const;
    // Whether the server recorded the report.
    bool posted() const;
    void setPosted();
    // Whether both records are the same blame: the same time, and the same stored culprit text
    // (a missing culprit equals a missing one).
    bool sameBlame(const CulpritRecord& other) const;

private:
    Dictionary m_fields;
};

}  // namespace pellox
