#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/StreamedOutput.h"
#include "common/Value.h"

namespace pellox {

struct PreferenceStoreOptions {
    // Folder of the database; empty means $XDG_STATE_HOME/pellox, or ~/.local/state/pellox.
    std::filesystem::path folder;
    // How long a write waits for another process's transaction before it gives up.
    int busyTimeoutMs = 5000;
};

// A handle on one named domain of the cross-process preference store.
//
// Reads see this handle's own writes at once. Writes stay pending in the handle until
// synchronize(), which commits them in one transaction and picks up what other processes have
// committed since; a value another process wrote is seen here after its synchronize and ours.
// Absence is an empty optional, distinct from false, 0 and an empty list. A value read is a copy.
//
// A handle belongs to one thread at a time and never crosses fork(); open a new one in the child.
// Failures stay quiet: a failed commit keeps the writes pending so nothing is lost, and
// synchronize() says whether it succeeded for those who care. Writes still pending when the handle
// is destroyed are committed then.
class PreferenceStore {
public:
    PreferenceStore() = default;
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;
    virtual ~PreferenceStore() = default;

    // Opens a handle on `domain`, creating the database and its folder (0700, files 0600) when
    // missing. A database SQLite reports as corrupt is moved aside with a timestamped name and a
    // fresh one started. Returns nullptr only when no database can be opened at all.
    static std::unique_ptr<PreferenceStore> open(std::string_view domain,
                                                 const PreferenceStoreOptions& options = {});
    // The database file the default options use.
    static std::filesystem::path defaultDatabasePath();

    virtual std::optional<Value> object(std::string_view key) = 0;
    // What object() holds, appended to `out` as one tagged value (ValueCodec's form after its
    // version byte); false, with nothing appended, when it is absent. A long list goes from its
    // stored bytes to `out` without being decoded into values, and, with `stream`, handed on as
    // it is read.
    virtual bool appendEncodedObject(std::string_view key, Data& out,
                                     StreamedOutput* stream = nullptr);
    // The last `count` elements of the list under `key`, oldest first, as object() would hold
    // them; absent when the key is absent or holds something else. Reads no more of a long list
    // than it must.
    virtual std::optional<Value> newest(std::string_view key, std::size_t count) = 0;
    // Absent, and anything that is not a number, reads as false.
    virtual bool boolean(std::string_view key) = 0;
    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setInteger(std::string_view key, std::int64_t value) = 0;
    virtual void setObject(std::string_view key, Value value) = 0;
    virtual void removeObject(std::string_view key) = 0;
    virtual void removeAllObjects() = 0;
    virtual bool synchronize() = 0;

    // Reads `key`, lets `change` compute its new value (empty removes it), and writes it, as one
    // transaction against every other process: no write of the same key can slip in between.
    // Pending writes of this handle are committed with it. Returns whether it was committed.
    using Change = std::function<std::optional<Value>(std::optional<Value> current)>;
    virtual bool update(std::string_view key, const Change& change) = 0;

    // update() that appends `element` to the list under `key` (anything else there, or nothing,
    // becomes a list of the element alone), writing no more than the list's end: a long list
    // costs an append no more than a short one. Other pending writes are committed before it.
    virtual bool append(std::string_view key, Value element) = 0;
};

}  // namespace pellox
