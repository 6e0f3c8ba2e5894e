/*
 * Implements the command-line client: run matches the command and its argument count and calls one
 * method per command, which talks to the service through the controller, prints to the output
 * stream and returns an Exit status. Long lists, for get --json and export, are fetched encoded: a
 * ListChecker takes each piece as it arrives and a ListTextAhead makes the checked blocks' text
 * meanwhile, and finish() is always called before the reply is looked at, so the helper has
 * stopped and the made text can be passed on. Writes are read back and compared. Each failure goes
 * through usage, unreachable or cannotRead, which write to the error stream and return the status.
 */
#include "cli/Pelloxctl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <vector>

#include "app/client/ExportText.h"
#include "app/client/KernelDrain.h"
#include "app/client/NewestAverages.h"
#include "app/client/OverviewFigures.h"
#include "app/client/pelloxServerController.h"
#include "cli/ListTextAhead.h"
#include "common/ChangeRecord.h"
#include "common/DateFormat.h"
#include "common/PreferenceKeys.h"
#include "common/SleepRecord.h"
#include "common/Utf8.h"
#include "common/ValueCodec.h"
#include "common/ValueJson.h"
#include "common/ValueReaders.h"

namespace pellox {

namespace {

// Checks a long value with `checker` while the rest of it is still on its way, and has `ahead`
// make the text of what was checked meanwhile.
EncodedProgress checking(ValueCodec::ListChecker& checker, ListTextAhead& ahead) {
    // The lambda holds references, so `checker` and `ahead` must outlive the fetch it is passed
    // to. take runs before checked so that `ahead` sees the blocks this very piece completed;
    // `bytes` must stay where it is until finish().
    return [&checker, &ahead](const std::uint8_t* bytes, std::size_t have, std::size_t size) {
        checker.take(bytes, have, size);
        ahead.checked(checker, bytes);
    };
}

template <typename T>
std::optional<T> parseNumber(const std::string& text) {
    // Parses the whole of `text` or nothing, in the C locale with no leading spaces or '+': "12x"
    // stops short of `end` and "+5" is refused. An int32_t out of range such as "2147483648" fails
    // with an error code and is refused too.
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::optional<bool> parseBool(const std::string& text) {
    // Only these exact, case-sensitive spellings count: "True" or "Y" is neither.
    if (text == "1" || text == "true" || text == "yes") return true;
    if (text == "0" || text == "false" || text == "no") return false;
    return std::nullopt;
}

// At most this much of a stored value is quoted in an error, so one line stays one line.
std::string shortDescription(const Value& value) {
    // Counted in bytes, not characters.
    constexpr std::size_t Limit = 200;
    std::string text = describe(value);
    if (text.size() > Limit) {
        // Cut at a character boundary.
        std::size_t cut = Limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        // A byte of the form 10xxxxxx continues a character, so stepping back over such bytes
        // stops at the start of that character, which is then left out whole. Example: a two-byte
        // character at bytes 199 and 200 moves the cut from 200 to 199, giving 199 bytes and
        // "...".
        text = text.substr(0, cut) + "...";
    }
    return text;
}

}  // namespace

Pelloxctl::Pelloxctl(pelloxServerController& client, std::istream& in, std::ostream& out,
                     std::ostream& err)
    : m_client(client), m_in(in), m_out(out), m_err(err) {}

const char* Pelloxctl::helpText() {
    return R"(Usage: pelloxctl [--timeout MS] COMMAND [ARGUMENTS]

Talks to the Pellox battery service (com.pellox.pelloxServer) of this user.

Commands:
  stats                   the battery figures as the app's overview shows them: current,
                          charge cycles, time left (or until charged), health, temperature,
                          voltage; and whether the host can tell idle from active use (drain
                          is recorded only while it can, or while the screen is locked);
                          without a system battery one line that says so (exit status 0)
  get [--json] KEY        the stored value of KEY (dates in ISO 8601, UTC; an absent key
                          reads as []); with --json in the typed JSON form below, which
                          set KEY json takes back unchanged: a list too long for one
                          request to the service (4 MiB encoded) goes in pieces, stored
                          all at once; any other value that large is refused with its
                          size and nothing is written
  set KEY TYPE VALUE      stores VALUE under KEY, then reads it back; TYPE is one of
                            bool     true/false, yes/no or 1/0
                            integer  a 32-bit integer; 0 is never stored, the key keeps
                                     its value
                            real     a decimal number
                            string   the text as given
                            date     2021-03-04T17:05:09Z or 2021-03-04T17:05:09.25Z (UTC)
                            json     any value in the typed JSON form; VALUE - reads it
                                     from standard input
  export                  the export text of the app's settings screen, on one line
  changes [--json] [--since DATE]
                          the changes to the machine the host noted, oldest first: packages
                          installed, upgraded and removed (from dpkg's log), kernel, its
                          command line, firmware and sleep mode; DATE as 2026-12-01 or
                          2026-12-01T08:00:00Z (UTC)
  rises [--json]          each rise of the idle drain past the sensitivity, with the changes
                          before it, most likely cause first
  kernels [--json]        the idle drain under each kernel release: the median of its
                          averages, how many, first and last seen
  sleeps [--json]         each sleep on battery the host measured, oldest first: when it
                          began, how long, the drain in mW and % an hour, the sleep mode, what
                          woke the machine, and for an abnormal one the changes before it
  wipe [--yes]            removes every setting and log, then restarts the host
  restart [--yes]         restarts the host (the recorder writes its defaults again)

Typed JSON form:
  true and false are booleans, 42 an integer (64-bit), 42.0 or 4.2e1 a real, "text" a
  string, [...] a list and {...} a dictionary. The other types are objects of one member:
    {"$date":"2021-03-04T17:05:09.250000Z"}  a date, UTC, to the microsecond
    {"$data":"AAEC"}                         bytes, in base64
    {"$real":"nan"}                          a real JSON has no number for: nan, inf, -inf
  A dictionary key that begins with "$" is written with one more "$": {"$$date":1} is the
  dictionary whose key is "$date". Example, hiding no culprit any more:
    pelloxctl set arrayOfGoodness json '[]'

Options:
  --timeout MS            how long to wait for each reply (default 2000)
  --yes                   do not ask before wipe or restart
  --help                  this text
  --version               the version of pelloxctl

Exit status:
  0  success
  1  the service cannot be reached or did not store the value
  2  a usage error
  3  wipe or restart declined

The service's socket lives in $XDG_RUNTIME_DIR/pellox (or /tmp/pellox-UID). The battery's
figures and state come from the service, which reads the battery the host was started on.
)";
}

int Pelloxctl::run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return usage("no command given");
    const std::string& command = arguments[0];
    const std::size_t count = arguments.size() - 1;
    // Only a lone "--yes" confirms; anything else after wipe or restart falls through to usage.
    auto confirmed = [&] { return count == 1 && arguments[1] == "--yes"; };

    if (command == "--help" || command == "help") {
        m_out << helpText();
        return Ok;
    }
    if (command == "--version") {
        m_out << "pelloxctl " PELLOX_VERSION "\n";
        return Ok;
    }
    if (command == "stats" && count == 0) return stats();
    // "get --json" with no key is refused rather than read as the key "--json".
    if (command == "get" && count == 1 && arguments[1] != "--json") return get(arguments[1], false);
    if (command == "get" && count == 2 && arguments[1] == "--json") return get(arguments[2], true);
    if (command == "set" && count == 3) return set(arguments[1], arguments[2], arguments[3]);
    if (command == "export" && count == 0) return exportText();
    // These commands check their own options, so any count reaches them.
    const std::vector<std::string> options(arguments.begin() + 1, arguments.end());
    if (command == "changes") return changes(options);
    if (command == "rises") return rises(options);
    if (command == "kernels") return kernels(options);
    if (command == "sleeps") return sleeps(options);
    if (command == "wipe" && (count == 0 || confirmed())) return wipe(count == 1);
    if (command == "restart" && (count == 0 || confirmed())) return restart(count == 1);
    // " ..." shows that there was more after the command without echoing it.
    return usage("cannot understand: " + command + (count ? " ..." : ""));
}

int Pelloxctl::stats() {
    auto statistics = m_client.printThePellox();
    auto parsed = BatteryStatistics::fromReply(statistics);
    // A reply that does not parse is taken as no service: nothing else is asked for.
    if (!parsed) return unreachable();
    // Only the averages the rate needs: a history kept for years is not read for one figure.
    auto log = NewestAverages::fetch(m_client, statistics);
    // The state from the same service and battery as the figures, as the app takes it.
    const BatteryCondition battery = BatteryCondition::fromReply(m_client.getBatteryState());

    OverviewFigures figures;
    figures.refresh(statistics, log, battery);
    // No battery is not a battery of zeros: one line instead of figures that mean nothing.
    if (const auto& none = figures.noBattery()) {
        m_out << OverviewFigures::english(none->title) << ": "
              << OverviewFigures::english(none->text) << '\n';
        return Ok;
    }
    for (const OverviewRow& row : figures.rows()) {
        m_out << OverviewFigures::english(row.title) << ": " << OverviewFigures::english(row.value);
        // Only these two rows carry a description worth a line; the rest print title and value
        // alone.
        if (row.rowKey == "time" || row.rowKey == "health") {
            m_out << " (" << OverviewFigures::english(row.description) << ")";
        }
        m_out << '\n';
    }
    if (!battery.identity.empty()) m_out << "Battery: " << battery.identity << '\n';
    // Below 100 a limit is set; 100 is taken to mean none and prints nothing.
    if (battery.chargeLimit < 100) m_out << "Charge limit: " << battery.chargeLimit << "%\n";
    if (auto changed = toDate(m_client.getObject(PrefKey::BatteryChanged))) {
        m_out << "Battery changed: " << DateFormat::iso8601(*changed)
              << " (averages before then describe the previous battery)\n";
    }
    // Why nothing may be recorded: the host says whether it can tell idle from active use.
    if (auto idle = OverviewFigures::idleDetection(m_client.getObject(PrefKey::IdleDetection))) {
        m_out << OverviewFigures::english(idle->title) << ": "
              << OverviewFigures::english(idle->value) << " ("
              << OverviewFigures::english(idle->description) << ")\n";
    }
    return Ok;
}

int Pelloxctl::get(const std::string& key, bool json) {
    if (!isValidUtf8(key)) return usage("the key is not UTF-8 text");
    if (json) {
        // A long log is checked and its text begun as it arrives, and printed once it all
        // decodes, never whole in memory as values.
        ValueCodec::ListChecker checker;
        ListTextAhead ahead(ValueJson::printBlock);
        // finish() comes before the reply is examined on every path: it stops and joins the
        // helper, whose blocks point into the reply's bytes. madeAhead stays valid as long as
        // `ahead`, that is to the end of this block.
        auto encoded = m_client.fetchEncoded(key, checking(checker, ahead));
        const std::vector<std::string_view>& madeAhead = ahead.finish();
        // An error carries the reason; a reply that is an empty optional means the service did not
        // answer.
        if (!encoded) return cannotRead(key, encoded.error());
        if (!*encoded) return unreachable();
        // The checker's result and the text made ahead go in, so the bytes are not checked again
        // and the blocks already made are not made twice.
        if (!ValueJson::printEncoded(m_out, **encoded, &checker, madeAhead))
            return cannotRead(key, "the reply does not decode");
        m_out << '\n';
        return Ok;
    }
    auto value = m_client.fetchObject(key);
    if (!value) return cannotRead(key, value.error());
    if (!*value) return unreachable();
    // The plain form goes through the whole decoded value, held in memory.
    m_out << describe(**value) << '\n';
    return Ok;
}

int Pelloxctl::set(const std::string& key, const std::string& type, const std::string& text) {
    if (!isValidUtf8(key)) return usage("the key is not UTF-8 text");
    std::optional<Value> object;
    if (type == "bool") {
        auto b = parseBool(text);
        if (!b) return usage("not a bool: " + text);
        // The argument is parsed first, so a usage error is reported without contacting the
        // service.
        if (!reachable()) return unreachable();
        // Sent as 1 or 0, but read back as a bool: confirmStored compares against Value(*b).
        m_client.setBool(key, *b ? 1 : 0);
        return confirmStored(key, Value(*b));
    }
    if (type == "integer") {
        auto i = parseNumber<std::int32_t>(text);
        if (!i) return usage("not a 32-bit integer: " + text);
        if (!reachable()) return unreachable();
        // Confirming would compare the stored value against 0, which the service never stores, so
        // the caller is told up front and Ok is returned.
        if (*i == 0) {
            m_err << "pelloxctl: 0 is never stored; " << key << " keeps its value\n";
            m_client.setInteger(key, *i);
            return Ok;
        }
        m_client.setInteger(key, *i);
        return confirmStored(key, Value(*i));
    }
    if (type == "real") {
        auto d = parseNumber<double>(text);
        if (!d) return usage("not a number: " + text);
        object = Value(*d);
    } else if (type == "string") {
        if (!isValidUtf8(text)) return usage("the text is not UTF-8");
        object = Value(text);
    } else if (type == "date") {
        auto d = DateFormat::parseIso8601(text);
        if (!d) return usage("not a date like 2021-03-04T17:05:09Z: " + text);
        object = Value(*d);
    } else if (type == "json") {
        std::string input = text;
        if (text == "-") {
            input.clear();
            char chunk[64 * 1024];
            // read fails on the last, partial chunk yet still sets gcount, so that tail is
            // appended; the loop ends on the next call, which reads nothing. Example: 100 bytes in
            // all go in on the first pass, and the second pass gives gcount 0.
            while (m_in.read(chunk, sizeof chunk) || m_in.gcount() > 0) {
                input.append(chunk, static_cast<std::size_t>(m_in.gcount()));
                // Checked after each chunk, so at most one chunk past the limit is held.
                // MaxJsonInput is 1 GiB, so the message says 1024 MiB.
                if (input.size() > MaxJsonInput) {
                    return usage("standard input holds more than " +
                                 std::to_string(MaxJsonInput >> 20) + " MiB");
                }
            }
        }
        auto parsed = ValueJson::parse(input);
        if (!parsed) return usage("not a value in the typed JSON form, " + parsed.error());
        object = std::move(parsed).value();
    } else {
        return usage("unknown type: " + type);
    }
    // Reached only by the types that send with storeList or storeObject; bool and integer returned
    // above.
    if (!reachable()) return unreachable();
    // A request over the size limit is refused before anything is sent: say so, with the size.
    // A list that long goes in pieces instead, which the service stores as one change.
    const Array* list = object->array();
    auto sent = list ? m_client.storeList(key, *list) : m_client.storeObject(key, *object);
    // The reason for a refused send is passed on for the error line, but the key is read back
    // either way, so a send that failed yet left the same value counts as stored.
    return confirmStored(key, *object, sent ? std::string() : sent.error());
}

// The service does not answer whether a write arrived: a message too large for it, a connection
// lost on the way or another writer in between all look like success. So the key is read back
// from the store, after a sync, and compared.
int Pelloxctl::confirmStored(const std::string& key, const Value& expected,
                             const std::string& why) {
    // Without the sync the read could come before the write has been applied.
    m_client.synchronize();
    auto stored = m_client.getObject(key);
    if (!stored) return unreachable();
    // Equality of the whole value, so a list stored in pieces must come back complete and in
    // order.
    if (*stored == expected) return Ok;
    m_err << "pelloxctl: " << key << " was not stored";
    if (!why.empty()) m_err << " (" << why << ")";
    // The value held is quoted at most 200 bytes long, so a long log does not flood the error
    // stream.
    m_err << "; it holds " << shortDescription(*stored) << '\n';
    return NotStored;
}

int Pelloxctl::exportText() {
    // Every log whole, or no export at all: one cut short would lose entries without a word.
    std::optional<Value> logs[6];
    // The order is the one both writeExportText calls take: the averages first, at index 0, which
    // is fetched apart from the rest.
    const std::string_view keys[6] = {PrefKey::DrainAvarageLog, PrefKey::CulpritLog,
                                      PrefKey::TweakList,       PrefKey::ChangeLog,
                                      PrefKey::RiseLog,         PrefKey::SleepLog};
    // The averages, the one log that grows long, are printed as they are decoded, their text
    // begun as they arrive.
    ValueCodec::ListChecker checker;
    ListTextAhead ahead(appendExportLogBlock);
    auto averages = m_client.fetchEncoded(keys[0], checking(checker, ahead));
    // Called before any return, for the same reason as in get: the made text points into the
    // reply's bytes.
    const std::vector<std::string_view>& madeAhead = ahead.finish();
    if (!averages) return cannotRead(std::string(keys[0]), averages.error());
    if (!*averages) return unreachable();
    // Checked once, as it arrived, and printed from its bytes below.
    const ValueCodec::ListReader averageList((*averages)->data(), (*averages)->size(), checker);
    const bool averagesAsList = averageList.isList();
    // A value that is not a list, such as an absent key, is decoded whole and printed like the
    // other logs, and the text made ahead is not used.
    if (!averagesAsList) {
        auto value = ValueCodec::decode((*averages)->data(), (*averages)->size());
        if (!value) return cannotRead(std::string(keys[0]), "the reply does not decode");
        logs[0] = std::move(value).value();
    }
    // Any log that cannot be read ends the command before anything is printed, so no export is
    // partial.
    for (int i = 1; i < 6; ++i) {
        auto value = m_client.fetchObject(keys[i]);
        if (!value) return cannotRead(std::string(keys[i]), value.error());
        if (!*value) return unreachable();
        logs[i] = std::move(*value);
    }
    if (averagesAsList)
        writeExportText(m_out, averageList, logs[1], logs[2], logs[3], logs[4], logs[5], madeAhead);
    else
        writeExportText(m_out, logs[0], logs[1], logs[2], logs[3], logs[4], logs[5]);
    m_out << '\n';
    return Ok;
}

// Returns nullopt on success, so callers write `if (auto failed = ...) return *failed;` and go on
// otherwise.
std::optional<int> Pelloxctl::fetchWhole(std::string_view key, Value& value) {
    auto fetched = m_client.fetchObject(key);
    if (!fetched) return cannotRead(std::string(key), fetched.error());
    if (!*fetched) return unreachable();
    value = std::move(**fetched);
    return std::nullopt;
}

int Pelloxctl::changes(const std::vector<std::string>& options) {
    bool json = false;
    std::optional<DateTime> since;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--json") {
            json = true;
        } else if (options[i] == "--since" && i + 1 < options.size()) {
            const std::string& text = options[++i];
            // Ten characters are taken as a date alone, at midnight UTC: "2026-12-01" becomes
            // "2026-12-01T00:00:00Z".
            since = DateFormat::parseIso8601(text.size() == 10 ? text + "T00:00:00Z" : text);
            if (!since) return usage("not a date like 2026-12-01 or 2026-12-01T08:00:00Z: " + text);
        } else {
            return usage("changes takes --json and --since DATE, not " + options[i]);
        }
    }
    Value log;
    if (auto failed = fetchWhole(PrefKey::ChangeLog, log)) return *failed;
    Array shown;
    if (const Array* records = log.array())
        for (const Value& record : *records) {
            const std::optional<ChangeRecord> change = ChangeRecord::fromValue(record);
            // Records that do not parse are skipped in both forms. The bound is inclusive: a
            // change at exactly `since` is kept.
            if (!change || (since && change->time < *since)) continue;
            if (json)
                shown.push_back(record);
            else
                m_out << DateFormat::iso8601(change->time) << "  " << change->describe() << '\n';
        }
    // The filtered records are printed raw, as one list, so no match prints "[]" rather than
    // nothing.
    if (json) {
        ValueJson::print(m_out, Value(std::move(shown)));
        m_out << '\n';
    }
    return Ok;
}

int Pelloxctl::rises(const std::vector<std::string>& options) {
    if (options.size() > 1 || (options.size() == 1 && options[0] != "--json"))
        return usage("rises takes only --json");
    Value log;
    if (auto failed = fetchWhole(PrefKey::RiseLog, log)) return *failed;
    if (!options.empty()) {
        // A log that is absent or not a list prints as an empty list, so the output is always a
        // JSON list.
        ValueJson::print(m_out, log.array() ? log : Value(Array{}));
        m_out << '\n';
        return Ok;
    }
    for (const Dictionary& rise : toDictionaryArray(&log)) {
        const std::optional<DateTime> time = dateField(rise, RecordKey::Time);
        m_out << (time ? DateFormat::iso8601(*time) : std::string("(no date)")) << "  "
              << integerField(rise, RecordKey::Before) << " mA \u2192 "
              << integerField(rise, RecordKey::After) << " mA\n";
        const Value* suspects = field(rise, RecordKey::Suspects);
        // Only suspects that parse as a change are numbered, from 1; if none do, NothingChanged
        // stands in.
        std::size_t n = 0;
        if (suspects && suspects->array())
            for (const Value& value : *suspects->array())
                if (const std::optional<ChangeRecord> change = ChangeRecord::fromValue(value))
                    m_out << "  " << ++n << ". " << change->describe() << " ("
                          << DateFormat::iso8601(change->time) << ")\n";
        if (n == 0) m_out << "  " << NothingChanged << '\n';
    }
    return Ok;
}

int Pelloxctl::kernels(const std::vector<std::string>& options) {
    if (options.size() > 1 || (options.size() == 1 && options[0] != "--json"))
        return usage("kernels takes only --json");
    Value averages, kernelLog;
    if (auto failed = fetchWhole(PrefKey::DrainAvarageLog, averages)) return *failed;
    if (auto failed = fetchWhole(PrefKey::AverageKernelLog, kernelLog)) return *failed;
    // Both logs are fetched whole before any output, so a failure leaves nothing printed.
    const std::vector<KernelDrain> drains = KernelDrain::of(averages, kernelLog);
    if (!options.empty()) {
        Array list;
        for (const KernelDrain& k : drains) list.push_back(k.toValue());
        ValueJson::print(m_out, Value(std::move(list)));
        m_out << '\n';
        return Ok;
    }
    // Example line: "6.1.0: 420 mA median of 3 averages, ...", with "average" when the count is 1.
    for (const KernelDrain& k : drains)
        m_out << k.kernel << ": " << k.medianDrain << " mA median of " << k.count
              << (k.count == 1 ? " average" : " averages") << ", "
              << DateFormat::iso8601(k.firstSeen) << " to " << DateFormat::iso8601(k.lastSeen)
              << '\n';
    return Ok;
}

int Pelloxctl::sleeps(const std::vector<std::string>& options) {
    if (options.size() > 1 || (options.size() == 1 && options[0] != "--json"))
        return usage("sleeps takes only --json");
    Value log;
    if (auto failed = fetchWhole(PrefKey::SleepLog, log)) return *failed;
    if (!options.empty()) {
        ValueJson::print(m_out, log.array() ? log : Value(Array{}));
        m_out << '\n';
        return Ok;
    }
    std::size_t shown = 0;
    if (const Array* records = log.array())
        for (const Value& record : *records) {
            const std::optional<SleepRecord> sleep = SleepRecord::fromValue(record);
            // A record that does not parse is not shown and not counted.
            if (!sleep) continue;
            ++shown;
            char drain[64];
            // Example: 812.4 mW and 1.236 %/h print as "812 mW, 1.24 %/h".
            std::snprintf(drain, sizeof drain, "%.0f mW, %.2f %%/h", sleep->milliWatts,
                          sleep->percentPerHour);
            m_out << DateFormat::iso8601(sleep->start) << "  "
                  << SleepRecord::durationText(sleep->seconds) << " asleep, " << drain << ", "
                  << (sleep->mode.empty() ? "mode unknown" : sleep->mode) << ", "
                  << (sleep->wake.empty() ? "wake source unknown" : "woken by " + sleep->wake);
            // The hardware's own time in its deepest state: an s2idle that never got there drains.
            if (sleep->hwSleepSeconds && sleep->seconds > 0)
                m_out << ", "
                      << std::lround(
                             std::min(100.0, *sleep->hwSleepSeconds * 100 / double(sleep->seconds)))
                      << "% of it in the deepest state";
            if (!sleep->abnormal) {
                m_out << '\n';
                continue;
            }
            m_out << ", abnormal\n";
            std::size_t n = 0;
            for (const ChangeRecord& change : sleep->suspects)
                m_out << "  " << ++n << ". " << change.describe() << " ("
                      << DateFormat::iso8601(change.time) << ")\n";
            // n counts the suspects printed, so an abnormal sleep with none still gets a line
            // under it.
            if (n == 0) m_out << "  " << NothingChanged << '\n';
        }
    // Also printed when the log is absent or not a list.
    if (shown == 0) m_out << "No sleep on battery measured yet.\n";
    return Ok;
}

int Pelloxctl::wipe(bool confirmed) {
    // Checked before asking, so the user is never asked to confirm what could not be done.
    if (!reachable()) return unreachable();
    if (!confirmed && !confirm("Remove every Pellox setting and log, then restart the host?")) {
        return Declined;
    }
    m_client.clearTheLog();
    return Ok;
}

int Pelloxctl::restart(bool confirmed) {
    if (!reachable()) return unreachable();
    if (!confirmed && !confirm("Restart the Pellox host?")) return Declined;
    m_client.respring();
    return Ok;
}

// The service answers "getThePellox" whenever it runs, battery or not.
bool Pelloxctl::reachable() {
    return m_client.printThePellox().has_value();
}

int Pelloxctl::unreachable() {
    m_err << "pelloxctl: the Pellox service is not running or does not answer\n";
    return Unreachable;
}

int Pelloxctl::cannotRead(const std::string& key, const std::string& why) {
    // A read that failed because the service is gone is reported as that, not as a fault of the
    // key; both cases return 1.
    if (!reachable()) return unreachable();
    m_err << "pelloxctl: cannot read " << key << ": " << why << '\n';
    return Unreachable;
}

int Pelloxctl::usage(const std::string& message) {
    m_err << "pelloxctl: " << message << "\nTry 'pelloxctl --help'.\n";
    return Usage;
}

bool Pelloxctl::confirm(const std::string& question) {
    m_out << question << " [y/N] " << std::flush;
    std::string answer;
    // End of input leaves `answer` empty, which counts as no, as does any answer other than these
    // three.
    std::getline(m_in, answer);
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    m_out << "Nothing done.\n";
    return false;
}

}  // namespace pellox
