/*
 * Reads the server settings file line by line and sends each key through a table of setters that
 * parse, check and store the value straight into the config. It stops at the first bad line and
 * notes the line of each key it accepts. When the file is done it checks the settings that depend
 * on each other, with messages that point at the key's line through origin. It also derives the
 * retention cutoff and builds the /v1/update JSON reply from the loaded fields.
 */
#include "server/ServerConfig.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "common/ApiProtocol.h"
#include "common/Value.h"
#include "common/ValueJson.h"

namespace pellox {

namespace {

// Strips spaces, tabs and carriage returns, so files with CRLF line ends read the same; a line of
// only these gives an empty string.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The whole text must be digits with an optional '-', because from_chars must stop at its end:
// "12x", "12 3" and "+5" fail. Bounds are inclusive, and `out` keeps its old value on any failure.
bool parseInteger(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return false;
    out = value;
    return true;
}

}  // namespace

Result<ServerConfig> ServerConfig::load(const std::filesystem::path& file) {
    using Loaded = Result<ServerConfig>;
    std::ifstream in(file);
    if (!in) {
        return Loaded::failure(file.string() + ": cannot be read");
    }
    ServerConfig config;
    config.file = file;
    using Setter = std::function<bool(const std::string&)>;
    // Each setter holds a reference to a field of `config`; they run only inside the loop below,
    // while `config` is still in place.
    auto integer = [](std::int64_t& field, std::int64_t min, std::int64_t max) {
        return Setter(
            [&field, min, max](const std::string& v) { return parseInteger(v, min, max, field); });
    };
    auto text = [](std::string& field) {
        return Setter([&field](const std::string& v) {
            field = v;
            return true;
        });
    };
    // A common upper bound for counts that have no natural limit.
    constexpr std::int64_t big = 1'000'000'000;
    std::map<std::string, Setter> setters{
        {"hash_key", text(config.hashKey)},
        {"policy_file",
         [&](const std::string& v) {
             config.policyFile = v;
             // An empty value is refused here, so policyFile is empty later only when the key
             // never appears.
             return !v.empty();
         }},
        {"update_available", text(config.updateAvailable)},
        {"update_text", text(config.updateText)},
        {"update_image", text(config.updateImage)},
        {"update_url", text(config.updateUrl)},
        {"is_announcement",
         [&](const std::string& v) {
             // Only the exact texts "0" and "1" are taken; "true" or "yes" are refused.
             if (v != "0" && v != "1") return false;
             config.isAnnouncement = v == "1";
             return true;
         }},
        {"moderate_devices", integer(config.moderateDevices, 1, big)},
        {"severe_devices", integer(config.severeDevices, 1, big)},
        {"list_limit", integer(config.listLimit, 0, big)},
        {"list_max_bytes", integer(config.listMaxBytes, 2, AppReplyLimit)},
        {"refresh_ms", integer(config.refreshMs, 0, 3'600'000)},
        {"device_posts_per_minute", integer(config.devicePostsPerMinute, 0, big)},
        {"address_requests_per_minute", integer(config.addressRequestsPerMinute, 0, big)},
        {"client_address_header", text(config.clientAddressHeader)},
        {"threads", integer(config.threads, 1, 1024)},
        {"read_timeout_s", integer(config.readTimeoutS, 1, 3600)},
        {"write_timeout_s", integer(config.writeTimeoutS, 1, 3600)},
        {"keep_alive_s", integer(config.keepAliveS, 1, 3600)},
        {"max_connections", integer(config.maxConnections, 1, 10'000'000)},
        {"max_connections_per_address", integer(config.maxConnectionsPerAddress, 1, 10'000'000)},
        {"retention_days", integer(config.retentionDays, 0, 100'000)},
    };
    std::string line;
    // Blank and comment lines count too, so `number` is the real line of the file in messages.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        const auto where = file.string() + ":" + std::to_string(number) + ": ";
        // The split is at the first '=', so a value may itself contain '='.
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            return Loaded::failure(where + "expected \"key = value\"");
        }
        const std::string key = trimmed(content.substr(0, equals));
        const auto setter = setters.find(key);
        if (setter == setters.end()) {
            return Loaded::failure(where + "unknown key \"" + key + "\"");
        }
        // A key given twice is set twice; the later value wins and keyLines keeps its line.
        if (!setter->second(trimmed(content.substr(equals + 1)))) {
            return Loaded::failure(where + "value of \"" + key + "\" is not allowed");
        }
        config.keyLines[key] = number;
    }
    // Checked after the loop, so a missing hash_key gives a message with only the file name from
    // origin.
    if (config.hashKey.size() < MinHashKeyLength) {
        return Loaded::failure(
            config.origin("hash_key") + ": hash_key must be set, at least " +
            std::to_string(MinHashKeyLength) +
            " characters (for example the output of \"openssl rand -hex 32\"); device "
            "identifiers are stored only as hashes under this key");
    }
    if (config.policyFile.empty()) {
        return Loaded::failure(config.origin("policy_file") +
                               ": policy_file must name the privacy policy (Markdown)");
    }
    // A relative path is resolved against the settings file's folder: "policy.md" in
    // /etc/pellox/server.conf becomes /etc/pellox/policy.md.
    if (config.policyFile.is_relative()) config.policyFile = file.parent_path() / config.policyFile;
    // Compared once all lines are read, so the two keys may appear in either order.
    if (config.severeDevices < config.moderateDevices) {
        return Loaded::failure(config.origin("severe_devices") +
                               ": severe_devices must not be below moderate_devices");
    }
    return Loaded(std::move(config));
}

std::int64_t ServerConfig::retentionCutoff() const {
    // 24 hours times retentionDays back from now: 365 days goes back 8760 hours, and 0 gives the
    // present moment.
    const auto cutoff = std::chrono::system_clock::now() - std::chrono::hours(24) * retentionDays;
    return std::chrono::duration_cast<std::chrono::seconds>(cutoff.time_since_epoch()).count();
}

std::string ServerConfig::origin(const std::string& key) const {
    const auto line = keyLines.find(key);
    if (line == keyLines.end()) return file.string();
    return file.string() + ":" + std::to_string(line->second);
}

std::string ServerConfig::updateReply() const {
    Dictionary reply;
    namespace Member = ApiProtocol::UpdateReply;
    auto member = [&reply](std::string_view name, const std::string& value) {
        // Empty settings are left out of the reply, and is_announcement appears only when set, as
        // the integer 1.
        if (!value.empty()) reply.insert_or_assign(std::string(name), Value(value));
    };
    member(Member::UpdateAvailable, updateAvailable);
    member(Member::UpdateText, updateText);
    member(Member::UpdateImage, updateImage);
    member(Member::Url, updateUrl);
    if (isAnnouncement) reply.insert_or_assign(std::string(Member::IsAnnouncement), Value(1));
    return ValueJson::print(Value(std::move(reply)));
}

}  // namespace pellox
