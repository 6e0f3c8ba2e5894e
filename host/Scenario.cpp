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

std::optional<std::chrono::seconds> Scenario::parseDuration(std::string_view text) {
    if (text == "0") return std::chrono::seconds(0);
    if (text.empty()) return std::nullopt;
    std::int64_t total = 0;
    while (!text.empty()) {
        std::int64_t n = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || ptr == text.data() + text.size() || n < 0) return std::nullopt;
        const char unit = *ptr;
        const std::int64_t scale = unit == 'd'   ? 86400
                                   : unit == 'h' ? 3600
                                   : unit == 'm' ? 60
                                   : unit == 's' ? 1
                                                 : 0;
        if (scale == 0 || n > (std::int64_t{1} << 40)) return std::nullopt;
        total += n * scale;
        text.remove_prefix(static_cast<std::size_t>(ptr - text.data()) + 1);
    }
    return std::chrono::seconds(total);
}

Result<Scenario> Scenario::parse(const std::string& text, const std::filesystem::path& folder) {
    Scenario scenario;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) continue;
        auto fail = [&](const std::string& why) {
            return Result<Scenario>::failure("line " + std::to_string(number) + ": " + why);
        };

        const std::string& head = words[0];
        if (head == "speed" && words.size() == 2) {
            char* end = nullptr;
            scenario.speed = std::strtod(words[1].c_str(), &end);
            if (*end || !(scenario.speed > 0)) return fail("speed must be a positive number");
        } else if (head == "sample" && words.size() == 3 && words[1] == "every") {
            auto d = parseDuration(words[2]);
            if (!d || d->count() <= 0) return fail("sample interval must be a positive duration");
            scenario.sampleInterval = *d;
        } else if (head == "start" && words.size() == 2) {
            scenario.start = parseDate(words[1]);
            if (!scenario.start) return fail("start must look like 2026-12-01T08:00:00Z");
        } else if (head == "packagetool" && words.size() == 2) {
            scenario.packageTool = folder / words[1];
        } else if (head == "at" && words.size() >= 3) {
            Step step;
            step.line = number;
            auto at = parseDuration(words[1]);
            if (!at) return fail("bad time \"" + words[1] + "\"");
            step.at = *at;
            const std::string& what = words[2];
            const bool oneArgument = words.size() == 4;
            if (what == "current" && oneArgument) {
                auto mA = parseInteger(words[3]);
                if (!mA || *mA > 100000 || *mA < -100000) return fail("current must be in mA");
                step.kind = Step::Kind::Current;
                step.current = *mA;
            } else if ((what == "plugged" || what == "locked" || what == "app") && oneArgument) {
                auto flag = parseYesNo(words[3]);
                if (!flag) return fail(what + " takes yes or no");
                step.kind = what == "plugged"  ? Step::Kind::Plugged
                            : what == "locked" ? Step::Kind::Locked
                                               : Step::Kind::App;
                step.flag = *flag;
            } else if (what == "packages") {
                step.kind = Step::Kind::Packages;
                step.packages.assign(words.begin() + 3, words.end());
            } else if (what == "restart" && words.size() == 3) {
                step.kind = Step::Kind::Restart;
            } else if (what == "end" && words.size() == 3) {
                step.kind = Step::Kind::End;
            } else {
                return fail("unknown step \"" + what + "\"");
            }
            scenario.steps.push_back(std::move(step));
        } else {
            return fail("cannot read \"" + line + "\"");
        }
    }
    std::stable_sort(scenario.steps.begin(), scenario.steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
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
