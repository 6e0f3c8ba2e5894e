/*
 * Resolves each server base address from its environment variable, falling back to the build-time
 * value, and trims trailing slashes.
 */
#include "app/shell/ServerUrls.h"

namespace pellox {

namespace {

QString fromEnvironment(const char* variable, const char* built) {
    QString value = qEnvironmentVariable(variable);
    // An unset or empty variable falls back; every trailing slash is chopped, so a value ending in
    // "//" loses both.
    if (value.isEmpty()) value = QString::fromUtf8(built);
    while (value.endsWith(QLatin1Char('/'))) value.chop(1);
    return value;
}

}  // namespace

QString ServerUrls::apiBase() {
    return fromEnvironment("PELLOX_API_BASE_URL", PELLOX_API_BASE_URL);
}

QString ServerUrls::packageIndexBase() {
    return fromEnvironment("PELLOX_PACKAGE_INDEX_URL", PELLOX_PACKAGE_INDEX_URL);
}

}  // namespace pellox
