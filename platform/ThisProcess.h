#pragma once

#include <filesystem>
#include <string>

namespace pellox {

// What a program asks of the operating system about its own process.
class ThisProcess {
public:
    // The name a listing of processes shows (at most 15 bytes are kept). Main thread, at start.
    static void setName(const std::string& name);
    // The running binary; empty when the system does not say.
    static std::filesystem::path executable();
    // Sets an environment variable of this process, which every program it starts inherits.
    // Main thread, before any other thread starts or reads the environment.
    static void setEnvironment(const std::string& name, const std::string& value);
};

}  // namespace pellox
