/*
 * Wraps dlopen, dlclose and dlsym: lazy binding, symbols kept local, and every lookup yields null
 * when loading failed.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace pellox {

SharedLibrary::SharedLibrary(const std::string& name)
    : m_handle(::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (m_handle) ::dlclose(m_handle);
}

void* SharedLibrary::symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

}  // namespace pellox
