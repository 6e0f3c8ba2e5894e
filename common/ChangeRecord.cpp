#include "common/ChangeRecord.h"

#include "common/ValueReaders.h"

namespace pellox {

namespace {

constexpr std::string_view TimeKey = "time";
constexpr std::string_view KindKey = "kind";
constexpr std::string_view NameKey = "name";
constexpr std::string_view FromKey = "from";
constexpr std::string_view ToKey = "to";

}  // namespace

Value ChangeRecord::toValue() const {
    Dictionary record{{std::string(TimeKey), Value(time)}, {std::string(KindKey), Value(kind)}};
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
    if (!time || kind.empty()) return std::nullopt;
    return ChangeRecord{*time, std::move(kind), stringField(*record, NameKey),
                        stringField(*record, FromKey), stringField(*record, ToKey)};
}

}  // namespace pellox
