#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/lookup/TweakRecord.h"

namespace pellox {

class pelloxServerController;
struct ChangeRecord;

// The analysis screen's journal section, without any widget: the newest rises with what changed
// before each, most likely cause first, and the idle drain under each kernel release, read through
// the service.
class ChangesModel {
public:
    // How many rises, and how many of the newest averages for the kernels, are read.
    static constexpr std::size_t ShownRises = 10;
    static constexpr std::size_t KernelAverages = 5000;

    struct Suspect {
        QString symbol;    // the kind's symbol
        QString text;      // "kernel 6.1.0-18 → 6.1.0-21"
        QString dateText;  // "HH:mm / dd-MM-yyyy" in local time
        QString package;   // the package a tap opens, or empty
    };
    struct Rise {
        QString title;     // "-110 mA → -260 mA"
        QString dateText;
        std::vector<Suspect> suspects;  // empty: nothing changed
    };
    struct Kernel {
        QString release;
        QString drain;  // "-260 mA median of 3 averages"
        QString seen;   // "dd-MM-yyyy – dd-MM-yyyy"
    };

    explicit ChangesModel(pelloxServerController& service);

    void load();
    // Newest first.
    const std::vector<Rise>& rises() const { return m_rises; }
    const std::vector<Kernel>& kernels() const { return m_kernels; }
    bool empty() const { return m_rises.empty() && m_kernels.empty(); }

    // The record the info screen gets for a suspect package, as for a culprit of that name.
    static TweakRecord packageRecord(const QString& package);
    // The symbol shown beside a change of `kind`.
    static QString symbolOf(const std::string& kind);
    // A change as a suspect row shows it.
    static Suspect suspect(const ChangeRecord& change);

private:
    pelloxServerController& m_service;
    std::vector<Rise> m_rises;
    std::vector<Kernel> m_kernels;
};

}  // namespace pellox
