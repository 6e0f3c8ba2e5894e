#pragma once

#include <QString>

namespace pellox {

// Base address of the product's API server: a build setting, overridden by the environment
// variable PELLOX_API_BASE_URL for the tests and the demo. No trailing slash: paths are appended
// as they are.
class ServerUrls {
public:
    static QString apiBase();
    // Base address of the package-index server, likewise (PELLOX_PACKAGE_INDEX_URL). Empty by
    // default: the app then asks this machine's own package index.
    static QString packageIndexBase();
};

}  // namespace pellox
