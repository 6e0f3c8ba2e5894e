#pragma once

#include <string>

namespace pellox {

// One shared library loaded at run time, for code that needs it only sometimes and should not
// pay for loading it (and everything it links) when the process starts. Unloaded when the
// object goes. Copy deleted; any thread.
class SharedLibrary {
public:
    // Loads `name` (a soname such as "libfoo.so.4", found as the dynamic loader finds it);
    // loaded() says whether that worked.
    explicit SharedLibrary(const std::string& name);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    // The function `name` as type F (a function pointer), or nullptr when the library is not
    // loaded or has no such symbol.
    template <typename F>
    F function(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    void* m_handle;
};

}  // namespace pellox
