#pragma once

#include <QString>

namespace pellox {

// Base addresses of the product's API server and of the package index: build settings, each
// overridden by an environment variable (PELLOX_API_BASE_URL, PELLOX_PACKAGE_INDEX_URL) for the
// tests and the demo. No trailing slash: paths are appended as they are.
class ServerUrls {
public:
    static QString apiBase();
    static QString packageIndexBase();
};

}  // namespace pellox
