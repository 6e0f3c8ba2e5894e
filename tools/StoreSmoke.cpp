// A first look at the preference store: counts how often it ran and prints the domain's keys.
#include <cstdio>

#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "platform/Clock.h"
#include "platform/PreferenceStore.h"

using namespace pellox;

int main() {
    auto store = PreferenceStore::open(PrefKey::Domain);
    if (!store) return 1;
    const std::string runsKey = "smokeRuns";
    store->update(runsKey, [](std::optional<Value> current) {
        return std::optional<Value>(Value(toInteger(current) + 1));
    });
    store->setObject(PrefKey::TimeLastOpened, Value(Clock::system().now()));
    store->synchronize();
    std::printf("preference database: %s\n", PreferenceStore::defaultDatabasePath().c_str());
    for (auto key : {std::string_view(runsKey), PrefKey::TimeLastOpened}) {
        auto value = store->object(key);
        std::printf("  %.*s = %s\n", static_cast<int>(key.size()), key.data(),
                    value ? describe(*value).c_str() : "(absent)");
    }
    return 0;
}
