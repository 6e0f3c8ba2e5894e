/*
 * Gives each recorder test its own temporary folder holding the recorder's preference store, a
 * sysfs-style power-supply tree, a shell script posing as the package tool and the file of posts
 * the poster library writes. options() wires these, the manual clock and m_asleepNs into
 * RecorderOptions. manager() builds the recorder from them on first use, and store() opens a
 * separate handle on the same folder so a test can seed values before a call and read what was
 * committed after it. The setters rewrite the files the recorder reads, so each call changes what
 * the next sample or snapshot sees.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/PreferenceKeys.h"
#include "platform/ManualClock.h"
#include "platform/NotificationPoster.h"
#include "platform/PowerSource.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "recorder/PelloxManager.h"
#include "tests/support/TempDir.h"

namespace pellox::test {

// A recorder on a temporary store, a fixture power-supply folder, a fixture package-list program,
// a manual clock (and time asleep) and the recording poster library.
class RecorderFixture : public testing::Test {
protected:
    RecorderFixture() {
        setCurrent(-110);
        setPackageOutput("");
        // The script cats the selections file, so the package tool prints exactly what
        // setPackageOutput last wrote.
        std::ofstream(m_dir / "dpkg")
            << "#!/bin/sh\nexec /bin/cat '" << (m_dir / "selections").string() << "'\n";
        // Without the execute bit the script could not be started, which is the failure
        // PackageToolThatCannotStartChangesNothing produces by deleting it.
        std::filesystem::permissions(m_dir / "dpkg", std::filesystem::perms::owner_all);
    }

    RecorderOptions options() {
        RecorderOptions o;
        const auto folder = m_dir / "state";
        // Each call opens the store anew on the fixture's folder.
        o.openStore = [folder] {
            return PreferenceStore::open(PrefKey::Domain, PreferenceStoreOptions{folder});
        };
        o.powerSource = m_power.get();
        o.clock = &m_clock;
        o.processRunner = &ProcessRunner::system();
        o.poster = m_poster.get();
        o.packageTool = (m_dir / "dpkg").string();
        // Captures this, so the value is read at each call and later changes to m_asleepNs reach
        // the recorder.
        o.asleepSinceBoot = [this] { return m_asleepNs; };
        return o;
    }
    PelloxManager& manager() {
        // Built lazily so a test can change settings or files first; a derived fixture may fill
        // m_manager itself with other options.
        if (!m_manager) m_manager = std::make_unique<PelloxManager>(options());
        return *m_manager;
    }
    // A fresh handle, so it sees everything the recorder committed.
    std::unique_ptr<PreferenceStore> store() {
        return PreferenceStore::open(PrefKey::Domain, PreferenceStoreOptions{m_dir / "state"});
    }

    // A charge-based battery discharging (or charging) at `mA`, in sysfs layout.
    void setCurrent(int mA, bool onAC = false) {
        const auto bat = m_dir / "power" / "BAT0";
        const auto ac = m_dir / "power" / "AC";
        std::filesystem::create_directories(bat);
        std::filesystem::create_directories(ac);
        std::ofstream(bat / "type") << "Battery\n";
        std::ofstream(bat / "status") << (onAC ? "Charging\n" : "Discharging\n");
        // sysfs gives current in microamps as a magnitude; the direction comes from status. For
        // -110 this writes 110000 with Discharging.
        std::ofstream(bat / "current_now") << (mA < 0 ? -mA : mA) * 1000 << "\n";
        std::ofstream(ac / "type") << "Mains\n";
        std::ofstream(ac / "online") << (onAC ? 1 : 0) << "\n";
    }
    void removeBattery() { std::filesystem::remove_all(m_dir / "power" / "BAT0"); }
    void setPackageOutput(const std::string& output) {
        std::ofstream(m_dir / "selections", std::ios::binary) << output;
    }

    // Every post the poster library recorded, as name -> value.
    std::vector<std::map<std::string, std::string>> posts() {
        std::vector<std::map<std::string, std::string>> result;
        std::ifstream in(m_dir / "posts");
        for (std::string line; std::getline(in, line);) {
            std::map<std::string, std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) {
                const auto eq = field.find('=');
                // A field without '=' makes eq npos: the key is then the whole field and, as npos
                // + 1 wraps to 0, so is the value.
                fields[field.substr(0, eq)] = field.substr(eq + 1);
            }
            result.push_back(std::move(fields));
        }
        return result;
    }

    static Value average(DateTime when, std::int64_t drain) {
        return Value(Dictionary{{"time", Value(when)}, {"drain", Value(drain)}});
    }

    TempDir m_dir;
    ManualClock m_clock;
    // The time asleep since boot the recorder sees.
    std::int64_t m_asleepNs = 0;
    // Declared after m_dir because members initialize in declaration order and this and the poster
    // build paths inside it.
    std::unique_ptr<PowerSource> m_power = PowerSource::sysfs(m_dir / "power");
    std::unique_ptr<NotificationPoster> m_poster =
        NotificationPoster::library(PELLOX_TEST_POSTER, (m_dir / "posts").string());
    std::unique_ptr<PelloxManager> m_manager;
};

}  // namespace pellox::test
