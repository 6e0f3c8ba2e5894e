/*
 * Supplies the facilities handed to plug-ins: a set for the real machine, built once on first use,
 * and an atomically replaceable pointer to a set the host gives instead. shared() reads that
 * pointer and falls back to machine(); setShared() replaces it.
 */
#include "platform/HostFacilities.h"

#include <atomic>

#include "platform/Clock.h"
#include "platform/GnomeExtensions.h"
#include "platform/NotificationPoster.h"
#include "platform/PowerSource.h"
#include "platform/PowerStack.h"
#include "platform/ProcessRunner.h"
#include "platform/SessionState.h"
#include "platform/SleepFacts.h"

namespace pellox {

namespace {

// Null until the host calls setShared(); atomic so that shared() may read it while another thread
// sets it.
std::atomic<const HostFacilities*> sharedFacilities{nullptr};

}  // namespace

const HostFacilities& HostFacilities::machine() {
    // The function-local static is initialized once, even with concurrent first calls; the objects
    // released here are never freed.
    static const HostFacilities* facilities = [] {
        auto* f = new HostFacilities;
        f->clock = &Clock::system();
        f->powerSource = PowerSource::sysfs(f->powerSupply).release();
        f->session = SessionState::assumedIdle().release();
        f->poster = NotificationPoster::library().release();
        f->processRunner = &ProcessRunner::system();
        f->powerStack = PowerStack::systemBus({}).release();
        f->extensions = GnomeExtensions::gsettings(ProcessRunner::system()).release();
        f->asleepSinceBoot = &SleepFacts::asleepSinceBootNs;
        return f;
    }();
    return *facilities;
}

const HostFacilities& HostFacilities::shared() {
    const HostFacilities* facilities = sharedFacilities.load();
    // Null, whether never set or reset by setShared(nullptr), means machine().
    return facilities ? *facilities : machine();
}

void HostFacilities::setShared(const HostFacilities* facilities) {
    sharedFacilities.store(facilities);
}

}  // namespace pellox
