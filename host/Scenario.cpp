/*
 * Reads a scenario's text into settings and a list of steps ordered by time. Each nonblank line,
 * with anything after '#' dropped, is split into words and handed to readLine, which either sets a
 * setting or passes an "at" line through readStep and readStepKind, and through readSleep for
 * sleeps. Each of these returns an empty string on success or a reason, which parse prefixes with
 * the line number before stopping. Once all lines are read, the steps are stably sorted by time
 * and checked so that no sleep starts before the previous one ends.
 */
#include "host/Scenario.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/DateFormat.h"

namespace pellox {

namespace {

std::optional<bool> parseYesNo(const std::string& word) {
    if (word == "yes") return true;
    if (word == "no") return false;
    return std::nullopt;
}

// The whole word must be the number, so "12a", " 12" and "+12" are refused, while a leading '-' is
// accepted.
std::optional<std::int64_t> parseInteger(const std::string& word) {
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
    return value;
}

std::optional<DateTime> parseDate(const std::string& word) {
    // The dates the store and pelloxctl write; an impossible day is refused, not rolled over.
    return DateFormat::parseIso8601(word);
}

}  // namespace

// Each part is a count followed by one unit letter, and the parts are summed: "2d6h" is 2·86400 +
// 6·3600 = 194400 s. Units may repeat and come in any order ("1m1h" is 3660 s). A bare number
// other than "0" is refused, since every count must end on a unit.
std::optional<std::chrono::seconds> Scenario::parseDuration(std::string_view text) {
    if (text == "0") return std::chrono::seconds(0);
    if (text.empty()) return std::nullopt;
    std::int64_t total = 0;
    while (!text.empty()) {
        std::int64_t n = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // ptr at the end means a count with no unit after it; a negative count is refused here as
        // well.
        if (ec != std::errc() || ptr == text.data() + text.size() || n < 0) return std::nullopt;
        const char unit = *ptr;
        const std::int64_t scale = unit == 'd'   ? 86400
                                   : unit == 'h' ? 3600
                                   : unit == 'm' ? 60
                                   : unit == 's' ? 1
                                                 : 0;
        // Capping each count at 2^40 keeps n·scale within int64: 2^40 days is about 9.5e16
        // seconds.
        if (scale == 0 || n > (std::int64_t{1} << 40)) return std::nullopt;
        total += n * scale;
        // Drops the digits and the unit letter, leaving the next part.
        text.remove_prefix(static_cast<std::size_t>(ptr - text.data()) + 1);
    }
    return std::chrono::seconds(total);
}

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string w; in >> w;) result.push_back(w);
    return result;
}

// "sleep DURATION current MA [mode s2idle|deep|hibernate] [wake NAME] [hw DURATION]"; a reason when it does
// not read, else empty.
std::string readSleep(const std::vector<std::string>& w, Scenario::Step& step) {
    constexpr const char* usage = "sleep takes a duration, current MA, and maybe mode, wake and hw";
    // The words are at, time, sleep, duration, current and mA, followed by option/value pairs, so
    // a sleep line needs at least six words and an even count: "at 3d14h sleep 8h current -28 mode
    // deep" has eight.
    if (w.size() < 6 || w.size() % 2 != 0 || w[4] != "current") return usage;
    const auto duration = Scenario::parseDuration(w[3]);
    if (!duration || duration->count() <= 0) return "sleep takes a positive duration";
    const auto mA = parseInteger(w[5]);
    // Unlike the current step, a sleep's current may not be positive; the accepted range is 0 down
    // to -100000 mA.
    if (!mA || *mA > 0 || *mA < -100000) return "a sleep's current must be in mA, 0 or below";
    step.kind = Scenario::Step::Kind::Sleep;
    step.duration = *duration;
    step.current = *mA;
    bool mode = false, wake = false;
    // Each option may come only once. A second mode gets its own reason, while a second wake or hw
    // falls to the usage text. On an 8h sleep, hw 9h is refused and hw 0 is kept.
    for (std::size_t i = 6; i + 1 < w.size(); i += 2) {
        const std::string& option = w[i];
        const std::string& value = w[i + 1];
        if (option == "mode" && !mode && (value == "s2idle" || value == "deep" || value == "hibernate")) {
            step.mode = value;
            mode = true;
        } else if (option == "mode") {
            return "a sleep's mode is s2idle, deep or hibernate, once";
        } else if (option == "wake" && !wake) {
            step.wake = value;
            wake = true;
        } else if (option == "hw" && !step.hardwareSleep) {
            const auto hw = Scenario::parseDuration(value);
            if (!hw || *hw > *duration)
                return "a sleep's hw is a duration no longer than the sleep";
            step.hardwareSleep = *hw;
        } else {
            return usage;
        }
    }
    return {};
}

// What a step does, from its words after the time; a reason when they do not read, else empty.
std::string readStepKind(const std::vector<std::string>& w, Scenario::Step& step) {
    using Kind = Scenario::Step::Kind;
    const std::string& what = w[2];
    // w[2] is the step's word, since readLine only passes "at" lines of three or more words;
    // oneArgument means exactly one word follows it.
    const bool oneArgument = w.size() == 4;
    if (what == "current" && oneArgument) {
        auto mA = parseInteger(w[3]);
        if (!mA || *mA > 100000 || *mA < -100000) return "current must be in mA";
        step.kind = Kind::Current;
        step.current = *mA;
    } else if ((what == "plugged" || what == "locked" || what == "app") && oneArgument) {
        auto flag = parseYesNo(w[3]);
        if (!flag) return what + " takes yes or no";
        step.kind = what == "plugged" ? Kind::Plugged : what == "locked" ? Kind::Locked : Kind::App;
        step.flag = *flag;
    } else if (what == "packages") {
        step.kind = Kind::Packages;
        step.packages.assign(w.begin() + 3, w.end());
    } else if ((what == "install" && w.size() == 5) || (what == "upgrade" && w.size() == 6) ||
               (what == "remove" && oneArgument)) {
        step.kind = what == "install" ? Kind::Install : what == "upgrade" ? Kind::Upgrade : Kind::Remove;
        step.packages.assign(w.begin() + 3, w.end());
    } else if (what == "daemon" && w.size() == 5 && (w[4] == "active" || w[4] == "inactive")) {
        step.kind = Kind::Daemon;
        step.packages = {w[3], w[4]};
    } else if (what == "daemon") {
        return "daemon takes a name and active or inactive";
    } else if (what == "extension" && w.size() == 5 && (w[3] == "enable" || w[3] == "disable")) {
        step.kind = Kind::Extension;
        step.packages = {w[3], w[4]};
    } else if (what == "extension") {
        return "extension takes enable or disable and a uuid";
    } else if (what == "profile" && oneArgument) {
        step.kind = Kind::Profile;
        step.packages = {w[3]};
    } else if ((what == "kernel" || what == "firmware") && oneArgument) {
        step.kind = what == "kernel" ? Kind::Kernel : Kind::Firmware;
        step.packages = {w[3]};
    } else if (what == "install" || what == "upgrade" || what == "remove" || what == "kernel" ||
               what == "firmware" || what == "profile") {
        return what + (what == "install"   ? " takes a package and its version"
                       : what == "upgrade" ? " takes a package, its old version and its new one"
                       : what == "remove"  ? " takes a package"
                       : what == "kernel"  ? " takes a release"
                       : what == "profile" ? " takes a profile"
                                           : " takes a version");
    } else if (what == "sleep") {
        return readSleep(w, step);
    } else if ((what == "restart" || what == "end") && w.size() == 3) {
        step.kind = what == "restart" ? Kind::Restart : Kind::End;
    } else {
        return "unknown step \"" + what + "\"";
    }
    return {};
}

// One "at" line, added to the scenario; a reason when it does not read, else empty.
std::string readStep(Scenario& scenario, const std::vector<std::string>& w, int number) {
    Scenario::Step step;
    // The line number stays with the step so that the overlap check in parse can name both lines.
    step.line = number;
    auto at = Scenario::parseDuration(w[1]);
    if (!at) return "bad time \"" + w[1] + "\"";
    step.at = *at;
    if (std::string why = readStepKind(w, step); !why.empty()) return why;
    scenario.steps.push_back(std::move(step));
    return {};
}

// One setting line, or a step; a reason when it does not read, else empty.
std::string readLine(Scenario& scenario, const std::vector<std::string>& w, int number,
                     const std::string& line, const std::filesystem::path& folder) {
    const std::string& head = w[0];
    if (head == "speed" && w.size() == 2) {
        char* end = nullptr;
        // *end is nonzero when text follows the number, and !(speed > 0) also refuses NaN.
        scenario.speed = std::strtod(w[1].c_str(), &end);
        if (*end || !(scenario.speed > 0)) return "speed must be a positive number";
    } else if (head == "sample" && w.size() == 3 && w[1] == "every") {
        auto d = Scenario::parseDuration(w[2]);
        if (!d || d->count() <= 0) return "sample interval must be a positive duration";
        scenario.sampleInterval = *d;
    } else if (head == "start" && w.size() == 2) {
        scenario.start = parseDate(w[1]);
        if (!scenario.start) return "start must look like 2026-12-01T08:00:00Z";
    } else if (head == "packagetool" && w.size() == 2) {
        // The path is taken relative to the scenario's folder; an absolute name replaces the
        // folder under std::filesystem's operator/.
        scenario.packageTool = folder / w[1];
    } else if (head == "at" && w.size() >= 3) {
        return readStep(scenario, w, number);
    } else {
        return "cannot read \"" + line + "\"";
    }
    return {};
}

}  // namespace

Result<Scenario> Scenario::parse(const std::string& text, const std::filesystem::path& folder) {
    Scenario scenario;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Text after '#' is cut before the split, so a comment never reaches readLine.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        if (std::string why = readLine(scenario, w, number, line, folder); !why.empty())
            return Result<Scenario>::failure("line " + std::to_string(number) + ": " + why);
    }
    // stable_sort keeps steps of the same time in file order.
    std::stable_sort(scenario.steps.begin(), scenario.steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    // The machine wakes before it sleeps again.
    const Step* sleeping = nullptr;
    // Each sleep is checked only against the previous sleep in time order, and one ending at the
    // moment the next starts is allowed. A sleep at 1d lasting 8h and another at 1d6h are refused,
    // since 1d6h comes before 1d8h.
    for (const Step& step : scenario.steps) {
        if (step.kind != Step::Kind::Sleep) continue;
        if (sleeping && step.at < sleeping->at + sleeping->duration)
            return Result<Scenario>::failure("line " + std::to_string(step.line) +
                                             ": the sleep starts before the one of line " +
                                             std::to_string(sleeping->line) + " ends");
        sleeping = &step;
    }
    return scenario;
}

Result<Scenario> Scenario::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return Result<Scenario>::failure("cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    Result<Scenario> s = parse(text.str(), std::filesystem::absolute(file).parent_path());
    if (!s) return Result<Scenario>::failure(file.string() + ", " + s.error());
    return s;
}

}  // namespace pellox
