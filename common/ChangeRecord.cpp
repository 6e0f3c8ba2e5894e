/*
 * Turns change-journal records into one-line text for people, and converts them to and from the
 * dictionary form the journal stores. describe picks a wording by kind, using two helpers that
 * leave out empty parts so that a missing "from" or "to" adds no stray spaces or arrows. toValue
 * and fromValue are the two halves of storage.
 */
#include "common/ChangeRecord.h"

#include "common/ValueReaders.h"

namespace pellox {

namespace {

constexpr std::string_view TimeKey = "time";
constexpr std::string_view KindKey = "kind";
constexpr std::string_view NameKey = "name";
constexpr std::string_view FromKey = "from";
constexpr std::string_view ToKey = "to";

// With both versions this gives "1.0 → 2.0"; with one empty it gives the other alone; with both
// empty it gives an empty text.
std::string fromTo(const std::string& from, const std::string& to) {
    if (!from.empty() && !to.empty()) return from + " \u2192 " + to;
    return from.empty() ? to : from;
}

// The space is added only when both sides are non-empty, so joined("kernel", "") is "kernel" and
// joined("", "x") is "x".
std::string joined(std::string_view a, const std::string& b) {
    std::string out(a);
    if (!b.empty()) out.append(out.empty() ? "" : " ").append(b);
    return out;
}

}  // namespace

std::string ChangeRecord::describe() const {
    if (kind == ChangeKind::Installed) return joined(name, to) + " (installed)";
    if (kind == ChangeKind::Removed) return joined(name, from) + " (removed)";
    if (kind == ChangeKind::Upgraded) return joined(name, fromTo(from, to));
    if (kind == ChangeKind::Kernel)
        return joined(name == "command line" ? "kernel command line" : "kernel", fromTo(from, to));
    if (kind == ChangeKind::Firmware) return joined("firmware", fromTo(from, to));
    // An extension enabled anew says so; one updated while enabled shows its versions.
    if (kind == ChangeKind::ExtensionEnabled)
        return from.empty() ? joined(joined("extension", name), to) + " enabled"
                            : joined(joined("extension", name), fromTo(from, to));
    if (kind == ChangeKind::ExtensionDisabled) return joined("extension", name) + " disabled";
    if (kind == ChangeKind::Flatpak)
        return joined(joined("Flatpak", name), fromTo(from, to)) +
               (to.empty() ? " (removed)" : from.empty() ? " (installed)" : "");
    if (kind == ChangeKind::PowerDaemon) return joined(name, fromTo(from, to));
    if (kind == ChangeKind::PowerProfile) return joined("power profile", fromTo(from, to));
    if (kind == ChangeKind::SleepMode) return joined("sleep mode", fromTo(from, to));
    // Any other kind uses its own stored text as the prefix: kind "x", name "y", to "2" gives "x y
    // 2".
    return joined(joined(kind, name), fromTo(from, to));
}

Value ChangeRecord::toValue() const {
    Dictionary record{{std::string(TimeKey), Value(time)}, {std::string(KindKey), Value(kind)}};
    // Empty texts are not stored, matching the journal's form in which a left-out member means
    // empty.
    if (!name.empty()) record.emplace(NameKey, Value(name));
    if (!from.empty()) record.emplace(FromKey, Value(from));
    if (!to.empty()) record.emplace(ToKey, Value(to));
    return Value(std::move(record));
}

std::optional<ChangeRecord> ChangeRecord::fromValue(const Value& value) {
    const Dictionary* record = value.dictionary();
    if (!record) return std::nullopt;
    const std::optional<DateTime> time = dateField(*record, TimeKey);
    std::string kind = stringField(*record, KindKey);
    // The time and kind are the members toValue always writes, so a record without either is
    // refused.
    if (!time || kind.empty()) return std::nullopt;
    return ChangeRecord{*time, std::move(kind), stringField(*record, NameKey),
                        stringField(*record, FromKey), stringField(*record, ToKey)};
}

}  // namespace pellox
