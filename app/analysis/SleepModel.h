#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "app/analysis/ChangesModel.h"

namespace pellox {

class pelloxServerController;

// The analysis screen's sleep section, without any widget: the newest sleeps the host measured,
// each with its drain as a bar of the graph's segments, its duration, mode and wake source, and
// for an abnormal one the changes before it, read through the service.
class SleepModel {
public:
    // How many of the newest sleeps are read.
    static constexpr std::size_t ShownSleeps = 14;
    static constexpr int SegmentsPerBar = 10;

    struct Sleep {
        QString dateText;  // its start, "HH:mm / dd-MM-yyyy" in local time
        QString duration;  // "7h 40m"
        QString power;     // "412 mW"
        QString rate;      // "0.41 %/h"
        QString mode;      // "s2idle", "deep", or "mode unknown"
        QString wake;      // "woken by PNP0C0D:00", or "wake source unknown"
        int litSegments = 0;
        bool abnormal = false;
        std::vector<ChangesModel::Suspect> suspects;  // most likely first; abnormal sleeps only
    };

    explicit SleepModel(pelloxServerController& service);

    void load();
    // Newest first.
    const std::vector<Sleep>& sleeps() const { return m_sleeps; }
    bool empty() const { return m_sleeps.empty(); }
    // The drain a whole bar stands for in the last load.
    double fullScale() const { return m_fullScale; }

    // The drain that fills a bar: the smallest of 1, 2 and 5 times a power of ten, and at least
    // 1000 mW, that holds `largest`; so that bars of a few sleeps keep their proportions and a
    // quiet week does not look full.
    static double fullScaleFor(double largest);
    // Segments lit for `milliwatts` of `fullScale`, halves away from zero; any drain lights one.
    static int litSegments(double milliwatts, double fullScale);

private:
    pelloxServerController& m_service;
    std::vector<Sleep> m_sleeps;
    double m_fullScale = 1000;
};

}  // namespace pellox
