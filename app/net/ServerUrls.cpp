#include "app/net/ServerUrls.h"

namespace pellox {

QString ServerUrls::apiBase() {
    QString value = qEnvironmentVariable("PELLOX_API_BASE_URL");
    if (value.isEmpty()) value = QString::fromUtf8(PELLOX_API_BASE_URL);
    while (value.endsWith(QLatin1Char('/'))) value.chop(1);
    return value;
}

QString ServerUrls::packageIndexBase() {
    QString value = qEnvironmentVariable("PELLOX_PACKAGE_INDEX_URL");
    if (value.isEmpty()) value = QString::fromUtf8(PELLOX_PACKAGE_INDEX_URL);
    while (value.endsWith(QLatin1Char('/'))) value.chop(1);
    return value;
}

}  // namespace pellox
