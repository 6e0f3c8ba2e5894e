/*
 * Keeps a registry of named classes, each with instance and class method tables keyed by selector,
 * so plug-ins can look up, call and swap implementations by name. The registry and each class
 * guard their maps with their own mutex. Calls copy the function pointer out under the lock and
 * invoke it after releasing the lock. hook() only replaces an existing instance method and returns
 * the previous one, so a replacement can chain to it; it never adds one.
 */
#include "platform/HookRuntime.h"

#include <cstdio>

namespace pellox {

void HookClass::addMethod(std::string_view selector, HookMethod implementation) {
    std::lock_guard guard(m_mutex);
    // A later registration under the same selector replaces the earlier one without notice.
    m_methods.insert_or_assign(std::string(selector), implementation);
}

void HookClass::addClassMethod(std::string_view selector, HookMethod implementation) {
    std::lock_guard guard(m_mutex);
    m_classMethods.insert_or_assign(std::string(selector), implementation);
}

HookMethod HookClass::method(std::string_view selector) const {
    std::lock_guard guard(m_mutex);
    auto it = m_methods.find(selector);
    return it == m_methods.end() ? nullptr : it->second;
}

HookMethod HookClass::replaceMethod(std::string_view selector, HookMethod replacement) {
    std::lock_guard guard(m_mutex);
    auto it = m_methods.find(selector);
    // Only replaces: a selector with no method stays absent, and nullptr tells the caller nothing
    // was swapped.
    if (it == m_methods.end()) return nullptr;
    HookMethod previous = it->second;
    it->second = replacement;
    return previous;
}

void* HookClass::send(HookObject self, std::string_view selector, void* argument) const {
    HookMethod m = method(selector);
    // An unknown selector gives nullptr, the same result as a method that returns nullptr, so a
    // caller cannot tell the two apart.
    return m ? m(self, argument) : nullptr;
}

void* HookClass::sendClass(std::string_view selector, void* argument) const {
    HookMethod m = nullptr;
    {
        std::lock_guard guard(m_mutex);
        if (auto it = m_classMethods.find(selector); it != m_classMethods.end()) m = it->second;
    }
    // Class methods are called with nullptr as self.
    return m ? m(nullptr, argument) : nullptr;
}

HookClass& HookRuntime::defineClass(std::string_view name) {
    std::lock_guard guard(m_mutex);
    auto it = m_classes.find(name);
    // Defining an existing name returns the same class with its methods kept. Each HookClass sits
    // behind a unique_ptr, so returned references stay valid as the map grows.
    if (it == m_classes.end())
        it = m_classes.emplace(std::string(name), std::make_unique<HookClass>(std::string(name)))
                 .first;
    return *it->second;
}

HookClass* HookRuntime::findClass(std::string_view name) const {
    std::lock_guard guard(m_mutex);
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second.get();
}

HookMethod HookRuntime::hook(std::string_view who, std::string_view className,
                             std::string_view selector, HookMethod replacement) {
    HookClass* cls = findClass(className);
    if (!cls) {
        std::fprintf(stderr, "%.*s: no class %.*s here; %.*s is not hooked\n",
                     static_cast<int>(who.size()), who.data(), static_cast<int>(className.size()),
                     className.data(), static_cast<int>(selector.size()), selector.data());
        return nullptr;
    }
    // A missing class or method leaves every table unchanged and is reported on stderr under the
    // caller's `who` name.
    HookMethod previous = cls->replaceMethod(selector, replacement);
    if (!previous)
        std::fprintf(stderr, "%.*s: class %.*s has no method %.*s; it is not hooked\n",
                     static_cast<int>(who.size()), who.data(), static_cast<int>(className.size()),
                     className.data(), static_cast<int>(selector.size()), selector.data());
    return previous;
}

HookRuntime& HookRuntime::shared() {
    // Never destroyed: plug-ins may still call through it while the process exits.
    static HookRuntime* runtime = new HookRuntime;
    return *runtime;
}

}  // namespace pellox
