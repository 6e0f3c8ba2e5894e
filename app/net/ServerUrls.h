#pragma once

#include <QString>

namespace pellox {

// Base address of the product's API server: a build setting, overridden by the environment
// variable PELLOX_API_BASE_URL for the tests and the demo. No trailing slash: paths are appended
// as they are.
class ServerUrls {
public:
    static QString apiBase();
};

}  // namespace pellox
