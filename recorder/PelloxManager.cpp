#include "recorder/PelloxManager.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/CulpritRecord.h"
#include "common/DateFormat.h"
#include "common/PreferenceKeys.h"
#include "common/Utf8.h"
#include "common/ValueReaders.h"
#include "platform/HostFacilities.h"

namespace pellox {

namespace {

constexpr std::int64_t FallbackAverageTime = 14400;  // seconds, for a stored 0 or none
constexpr std::int64_t FallbackSensitivity = 75;     // percent, for a stored 0 or none
constexpr double DailyReportInterval = 46800;        // seconds: 13 hours
constexpr std::size_t DailyReportEntries = 8;

// A stored number as the signed 32-bit integer the records hold. Wraps like the platform's own
// conversion does; real currents never need it.
std::int32_t toInt32(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

// A version 4 UUID in its standard textual form.
std::string newUuid() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t high = generator(), low = generator();
    high = (high & ~0xF000ULL) | 0x4000ULL;      // version 4
    low = (low & ~(3ULL << 62)) | (2ULL << 62);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(high & 0xFFFF),
                  static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

void removeAll(std::string& s, std::string_view what) {
    std::string result;
    result.reserve(s.size());
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(what, from)) != std::string::npos; from = at + what.size())
        result.append(s, from, at - from);
    result.append(s, from);
    s = std::move(result);
}

std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(s.substr(from, at - from));
    lines.push_back(s.substr(from));
    return lines;
}

// A stored number above zero, real or integer; `fallback` for anything else.
double positiveNumber(const std::optional<Value>& value, double fallback) {
    const double* real = value ? value->real() : nullptr;
    const double number = real ? *real : double(toInteger(value));
    return number > 0 ? number : fallback;
}

Array toArray(const std::vector<std::string>& strings) {
    return Array(strings.begin(), strings.end());
}

}  // namespace

RecorderOptions RecorderOptions::defaults() {
    RecorderOptions options;
    options.openStore = [] { return PreferenceStore::open(PrefKey::Domain); };
    const HostFacilities& host = HostFacilities::shared();
    options.powerSource = host.powerSource;
    options.clock = host.clock;
    options.processRunner = host.processRunner;
    options.poster = host.poster;
    options.packageTool = host.packageTool.string();
    if (host.packageList) options.packageList = host.packageList->string();
    options.machineRoot = host.machineRoot;
    options.powerStack = host.powerStack;
    options.extensions = host.extensions;
    options.asleepSinceBoot = host.asleepSinceBoot;
    return options;
}

namespace {

SleepWatchOptions sleepWatchOptions(const RecorderOptions& options) {
    SleepWatchOptions watch;
    watch.root = options.machineRoot.value_or("/");
    watch.power = options.powerSource;
    if (options.asleepSinceBoot) watch.asleepClock = options.asleepSinceBoot;
    return watch;
}

}  // namespace

PelloxManager::PelloxManager(RecorderOptions options)
    : m_options(std::move(options)), m_sleep(sleepWatchOptions(m_options)) {
    if (m_options.machineRoot)
        m_journal = std::make_unique<ChangeJournal>(
            *m_options.machineRoot, ChangeSources{m_options.powerStack, m_options.extensions});
    checkDefaults();
}

PelloxManager& PelloxManager::sharedInstance() {
    // Made once even when first asked from two threads; never destroyed, as the hooks may run
    // until the process ends.
    static PelloxManager* instance = new PelloxManager(RecorderOptions::defaults());
    return *instance;
}

bool PelloxManager::readyStore() {
    if (m_store) {
        m_store->synchronize();
        return true;
    }
    m_store = m_options.openStore ? m_options.openStore() : nullptr;
    return m_store != nullptr;
}

void PelloxManager::checkDefaults() {
    try {
        // A handle of its own: what it reads to see which keys are missing (whole logs among
        // them) is not kept for the life of the host.
        std::unique_ptr<PreferenceStore> store =
            m_options.openStore ? m_options.openStore() : nullptr;
        if (!store) return;
        const std::pair<std::string_view, Value> defaults[] = {
            {PrefKey::IncreaseSinceLastCheck, Value(false)},
            {PrefKey::DailyReport, Value(true)},
            {PrefKey::CulpritLog, Value(Array{})},
            {PrefKey::DrainAvarageLog, Value(Array{})},
            {PrefKey::DrainLog, Value(Array{})},
            {PrefKey::NewTweaks, Value(Array{})},
            {PrefKey::ArrayOfGoodness, Value(Array{})},
            {PrefKey::AverageTime, Value(21600)},
            {PrefKey::DrainSensitivity, Value(125)},
        };
        for (const auto& [key, value] : defaults)
            if (!store->object(key)) store->setObject(key, value);
        store->synchronize();
    } catch (const std::exception&) {
        // Out of memory at start-up: the host goes on without the defaults.
    }
}

void PelloxManager::appendToList(std::string_view key, Value element) {
    m_store->append(key, std::move(element));
}

void PelloxManager::PelloxRecord() {
    try {
        if (!readyStore()) return;
        const std::optional<PowerReading> reading = m_options.powerSource->read();
        // No current (none reported, or one the reader cannot believe) is no sample: a 0 would
        // drag the period's average toward nothing.
        const std::optional<std::int64_t> current =
            reading ? reading->property(PowerProperty::InstantAmperage) : std::nullopt;
        if (!current) return;
        const std::int32_t sample = toInt32(*current);
        const DateTime now = m_options.clock->now();
        if (m_journal) m_journal->poll(*m_store, now);

        appendToList(PrefKey::DrainLog, Value(sample));

        // Seconds since the start stored under `key`, which a missing start sets to now. A start
        // later than now is left from a clock that ran ahead and was set back: that period starts
        // afresh now instead of stalling until the date comes. The samples it holds stay; they
        // are real readings, only the clock was wrong.
        auto elapsedSince = [&](std::string_view key) {
            const std::optional<DateTime> started = toDate(m_store->object(key));
            if (started && *started <= now) return DateFormat::secondsBetween(*started, now);
            m_store->setObject(key, Value(now));
            return 0.0;
        };
        const double sinceLogStart = elapsedSince(PrefKey::PelloxLogStarted);
        const double sinceReport = elapsedSince(PrefKey::DailyReportStarted);

        std::int64_t averageTime = toInteger(m_store->object(PrefKey::AverageTime));
        if (averageTime == 0) averageTime = FallbackAverageTime;

        if (sinceReport > DailyReportInterval && m_store->boolean(PrefKey::DailyReport))
            postDailyReport();

        if (sinceLogStart > static_cast<double>(averageTime)) {
            m_store->removeObject(PrefKey::PelloxLogStarted);
            // What is asked of other processes is asked once a period, before a rise may need it.
            if (m_journal) m_journal->pollSlowly(*m_store, now);
            std::optional<Value> log = m_store->object(PrefKey::DrainLog);
            if (log) {
                m_store->removeObject(PrefKey::DrainLog);
                m_store->synchronize();

                // Summed in 64 bits: no overflow, and the same mean as 32-bit sums of any real
                // currents.
                std::int64_t sum = 0;
                std::int64_t count = 0;
                if (const Array* samples = log->array()) {
                    for (const Value& s : *samples) sum += toInt32(toInteger(&s));
                    count = static_cast<std::int64_t>(samples->size());
                }
                const std::int32_t newAverage = count ? toInt32(sum / count) : 0;

                std::int32_t previousAverage = 0;
                if (std::optional<Value> avgLog = m_store->newest(PrefKey::DrainAvarageLog, 1);
                    avgLog && avgLog->array() && !avgLog->array()->empty()) {
                    if (const Dictionary* last = avgLog->array()->back().dictionary())
                        previousAverage = toInt32(integerField(*last, RecordKey::Drain));
                }

                checkIncrease(newAverage, previousAverage, now);
                appendToList(PrefKey::DrainAvarageLog,
                             Value(makeDictionary({{RecordKey::Time, Value(now)},
                                                   {RecordKey::Drain, Value(newAverage)}})));
                if (m_journal)
                    appendToList(PrefKey::AverageKernelLog,
                                 Value(makeDictionary({{RecordKey::Time, Value(now)},
                                                       {RecordKey::Kernel, Value(m_journal->kernelRelease())}})));
            }
        }
        // Writes stay pending in a handle until synchronised; other processes wait for them.
        m_store->synchronize();
    } catch (const std::exception&) {
        // Nothing may escape into the host's battery update; the next sample starts afresh.
    }
}

void PelloxManager::checkIncrease(std::int32_t newAverage, std::int32_t previousAverage,
                                  DateTime now) {
    std::int64_t sensitivity = toInteger(m_store->object(PrefKey::DrainSensitivity));
    if (sensitivity == 0) sensitivity = FallbackSensitivity;
    // In 64 bits nothing overflows (not even -2^31 / -1); for real currents the quotient is the
    // 32-bit one.
    const std::int64_t increase =
        previousAverage == 0
            ? 0
            : (static_cast<std::int64_t>(newAverage) - previousAverage) * 100 / previousAverage;
    if (increase < sensitivity) m_store->setBool(PrefKey::IncreaseSinceLastCheck, false);
    if (previousAverage <= -51 && newAverage <= -66 && increase > sensitivity) {
        const bool blamed = recordCulprits();
        const std::string suspects = m_journal ? recordRise(newAverage, previousAverage, now) : "";
        postIncreaseReport(newAverage, increase, blamed ? "" : suspects);
    }
}

std::string PelloxManager::recordRise(std::int32_t newAverage, std::int32_t previousAverage,
                                      DateTime now) {
    // From the start of the last quiet period: the end of the average before it, or, with none,
    // one averaging time before the quiet one ended.
    std::optional<Value> recent = m_store->newest(PrefKey::DrainAvarageLog, 2);
    const std::vector<Dictionary> averages = toDictionaryArray(recent);
    DateTime from = now;
    if (averages.size() == 2) {
        from = dateField(averages[0], RecordKey::Time).value_or(now);
    } else if (averages.size() == 1) {
        std::int64_t averageTime = toInteger(m_store->object(PrefKey::AverageTime));
        if (averageTime == 0) averageTime = FallbackAverageTime;
        from = dateField(averages[0], RecordKey::Time).value_or(now) - std::chrono::seconds(averageTime);
    }
    const std::vector<ChangeRecord> suspects = m_journal->suspects(*m_store, std::min(from, now), now);
    Array list;
    list.reserve(suspects.size());
    for (const ChangeRecord& suspect : suspects) list.push_back(suspect.toValue());
    appendToList(PrefKey::RiseLog,
                 Value(makeDictionary({{RecordKey::Time, Value(now)},
                                       {RecordKey::Before, Value(previousAverage)},
                                       {RecordKey::After, Value(newAverage)},
                                       {RecordKey::Suspects, Value(std::move(list))}})));
    if (suspects.empty()) return "Nothing changed before it: look at what runs";
    return "Changed before it: " + suspects.front().describe();
}

bool PelloxManager::recordCulprits() {
    m_store->setBool(PrefKey::IncreaseSinceLastCheck, true);
    auto record = [this](Value culprit) {
        appendToList(PrefKey::CulpritLog,
                     CulpritRecord(m_options.clock->now(), std::move(culprit)).toValue());
    };
    std::optional<Value> newTweaks = m_store->object(PrefKey::NewTweaks);
    if (!newTweaks) {
        record(Value(RecordKey::UnknownCause));
        return false;
    }
    const Array* entries = newTweaks->array();
    if (entries)
        for (const Value& entry : *entries) record(entry);
    return entries && !entries->empty();
}

void PelloxManager::noteStartChanges() {
    try {
        if (!m_journal || !readyStore()) return;
        m_journal->noteStart(*m_store, m_options.clock->now());
        m_store->synchronize();
    } catch (const std::exception&) {
        // The journal misses this start; the host's launch goes on.
    }
}

void PelloxManager::takePackageSnapshot() {
    try {
        if (!readyStore()) return;
        std::vector<std::string> arguments = {"--get-selections"};
        if (m_options.packageList) arguments.push_back(*m_options.packageList);
        Result<std::string> output = m_options.processRunner->run(m_options.packageTool, arguments);
        if (!output) return;
        std::string text = std::move(output).value();
        if (!isValidUtf8(text)) return;
        removeAll(text, "install");
        removeAll(text, " ");
        const std::vector<std::string> lines = splitLines(text);

        std::vector<std::string> current;
        for (const std::string& line : lines)
            if (line.find("gsc.") == std::string::npos) current.push_back(line);

        std::optional<Value> stored = m_store->object(PrefKey::TweakList);
        const Array* previous = stored ? stored->array() : nullptr;
        if (!previous) {
            m_store->setObject(PrefKey::TweakList, Value(toArray(current)));
            m_store->synchronize();
            return;
        }
        if (current.size() > previous->size()) {
            std::unordered_set<std::string> known;
            for (const Value& entry : *previous)
                if (const std::string* s = entry.string()) known.insert(*s);
            std::vector<std::string> added;
            for (const std::string& entry : current)
                if (!known.count(entry)) added.push_back(entry);
            m_store->removeObject(PrefKey::TweakList);
            m_store->removeObject(PrefKey::NewTweaks);
            m_store->setObject(PrefKey::TweakList, Value(toArray(current)));
            m_store->synchronize();
            m_store->setObject(PrefKey::NewTweaks, Value(toArray(added)));
            m_store->synchronize();
        } else {
            m_store->removeObject(PrefKey::TweakList);
            m_store->setObject(PrefKey::TweakList, Value(toArray(current)));
            m_store->synchronize();
        }
        if (lines.size() < previous->size()) {
            m_store->setBool(PrefKey::IncreaseSinceLastCheck, false);
            m_store->removeObject(PrefKey::NewTweaks);
            m_store->synchronize();
        }
    } catch (const std::exception&) {
        // The snapshot abandons itself; the host's launch goes on.
    }
}

void PelloxManager::sleepStarting() {
    try {
        m_sleep.starting(m_options.clock->now());
    } catch (const std::exception&) {
        // No reading before: the sleep will not be counted, and says so.
    }
}

void PelloxManager::sleepEnded() {
    try {
        if (!readyStore()) return;
        const DateTime now = m_options.clock->now();
        // What changed up to the wake is in the journal before an abnormal night names suspects.
        if (m_journal) m_journal->poll(*m_store, now);
        const std::int64_t shortest = toInteger(m_store->object(PrefKey::SleepShortestMinutes));
        m_sleep.setThresholds(
            shortest > 0 ? std::chrono::minutes(shortest) : SleepMeasurement::DefaultShortest,
            positiveNumber(m_store->object(PrefKey::SleepAlertPercentPerHour),
                           SleepWatchOptions{}.abnormalPercentPerHour));
        std::string notice;
        m_sleep.ended(*m_store, now, m_journal.get(), notice);
        m_store->synchronize();
        if (!notice.empty()) post("Drain While Asleep", std::move(notice));
    } catch (const std::exception&) {
        // The host's wake goes on whatever happens here.
    }
}

void PelloxManager::postDailyReport() {
    m_store->setObject(PrefKey::DailyReportStarted, Value(m_options.clock->now()));
    std::optional<Value> log = m_store->newest(PrefKey::DrainAvarageLog, DailyReportEntries);
    const Array* entries = log ? log->array() : nullptr;
    if (!entries || entries->empty()) return;
    const std::size_t count = std::min(entries->size(), DailyReportEntries);
    std::int64_t sum = 0;
    for (std::size_t i = entries->size() - count; i < entries->size(); ++i) {
        const Dictionary* entry = (*entries)[i].dictionary();
        sum += entry ? toInt32(integerField(*entry, RecordKey::Drain)) : 0;
    }
    const std::int32_t figure = toInt32(sum / static_cast<std::int64_t>(count));
    post("Daily Report", "Your daily average is " + std::to_string(figure) + " mA");
}

void PelloxManager::postIncreaseReport(std::int64_t newAverage, std::int64_t increase,
                                       const std::string& after) {
    std::string message = "Your current average is " + std::to_string(newAverage) +
                          "mA and is increased by " + std::to_string(increase) + "%";
    if (!after.empty()) message += ". " + after;
    post("Report", std::move(message));
}

void PelloxManager::post(std::string title, std::string message) {
    if (!m_options.poster) return;
    Notification n;
    n.title = std::move(title);
    n.message = std::move(message);
    n.userInfo = {{"", ""}};
    n.badgeCount = 0;
    n.delay = 1.0;
    n.repeats = false;
    // The notifications come from the domain's owner, whose identifier the domain is named after.
    n.bundleIdentifier = PrefKey::Domain;
    n.identifier = newUuid();
    n.silent = false;
    m_options.poster->post(n);
}

}  // namespace pellox
