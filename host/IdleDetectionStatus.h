#pragma once

#include <memory>
#include <string_view>

#include "platform/PreferenceStore.h"
#include "platform/SessionState.h"

namespace pellox {

// Keeps "IdleDetection" of the preference domain saying whether the host can tell idle from
// active use, so that pelloxctl and the app can tell a user why nothing is recorded. Owned and
// used by the host's main thread.
class IdleDetectionStatus {
public:
    // One of the IdleDetection texts of common/PreferenceKeys.h.
    static std::string_view of(const SessionReading& reading);

    // Writes the status of `reading` unless the domain holds it already (so a wipe of the domain
    // gets it back at the next update). Quietly does nothing when the store cannot be opened.
    void publish(const SessionReading& reading);

private:
    std::unique_ptr<PreferenceStore> m_store;
};

}  // namespace pellox
