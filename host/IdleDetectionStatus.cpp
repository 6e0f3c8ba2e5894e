/*
 * Maps a session reading's idle source to an IdleDetection text and publishes it to the preference
 * domain, opening the store on first use and writing only when the stored value differs.
 */
#include "host/IdleDetectionStatus.h"

#include "common/PreferenceKeys.h"

namespace pellox {

std::string_view IdleDetectionStatus::of(const SessionReading& reading) {
    switch (reading.idleSource) {
        case IdleSource::Logind:
            return IdleDetection::Logind;
        case IdleSource::ScreenSaver:
            return IdleDetection::ScreenSaver;
        case IdleSource::Simulated:
            return IdleDetection::Simulated;
        case IdleSource::Assumed:
            return IdleDetection::Assumed;
        case IdleSource::None:
            break;
    }
    // With no idle source, the lock state alone decides between the two remaining texts.
    return reading.locked ? IdleDetection::LockedOnly : IdleDetection::None;
}

void IdleDetectionStatus::publish(const SessionReading& reading) {
    if (!m_store) m_store = PreferenceStore::open(PrefKey::Domain);
    if (!m_store) return;
    const Value status(of(reading));
    // Synchronizing before comparing picks up outside changes, so a wiped domain is noticed and
    // written again.
    m_store->synchronize();
    if (m_store->object(PrefKey::IdleDetection) == status) return;
    m_store->setObject(PrefKey::IdleDetection, status);
    m_store->synchronize();
}

}  // namespace pellox
