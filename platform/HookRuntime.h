#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pellox {

// An object of a hookable class; what it points to is its class's business.
using HookObject = void*;
// A method: receiver and one argument in, one result out (nullptr when there is none). Class
// methods get a null receiver. Truth values travel as hookTrue / nullptr.
using HookMethod = void* (*)(HookObject self, void* argument);

inline void* const hookTrue = reinterpret_cast<void*>(std::uintptr_t{1});
inline void* hookBool(bool value) {
    return value ? hookTrue : nullptr;
}

// One class of the hooking runtime: class methods and instance methods, found by message name.
// Safe to use from any thread; a method runs outside every lock.
class HookClass {
public:
    explicit HookClass(std::string name) : m_name(std::move(name)) {}
    HookClass(const HookClass&) = delete;
    HookClass& operator=(const HookClass&) = delete;

    const std::string& name() const { return m_name; }

    // Defines (or redefines) a method.
    void addMethod(std::string_view selector, HookMethod implementation);
    void addClassMethod(std::string_view selector, HookMethod implementation);

    // The implementation of an instance method, or nullptr when the class has none.
    HookMethod method(std::string_view selector) const;
    // Installs `replacement` for an existing instance method and returns the implementation it
    // had; returns nullptr and changes nothing when the class has no such method.
    HookMethod replaceMethod(std::string_view selector, HookMethod replacement);

    // Calls a method; a method the class does not have answers nullptr.
    void* send(HookObject self, std::string_view selector, void* argument = nullptr) const;
    void* sendClass(std::string_view selector, void* argument = nullptr) const;

private:
    const std::string m_name;
    mutable std::mutex m_mutex;  // guards both tables
    std::map<std::string, HookMethod, std::less<>> m_methods;
    std::map<std::string, HookMethod, std::less<>> m_classMethods;
};

// The registry of hookable classes. The host defines its classes before it loads plug-ins; a
// plug-in looks them up by name and replaces methods. Classes live as long as their runtime.
class HookRuntime {
public:
    HookRuntime() = default;
    HookRuntime(const HookRuntime&) = delete;
    HookRuntime& operator=(const HookRuntime&) = delete;

    // The class named `name`, made empty when it does not exist yet.
    HookClass& defineClass(std::string_view name);
    // nullptr when no class of that name exists.
    HookClass* findClass(std::string_view name) const;

    // Replaces `selector` of class `className` for a plug-in called `who`. When the class or the
    // method does not exist, nothing is hooked, one line says so on standard error, and the
    // result is nullptr; otherwise the result is the previous implementation.
    HookMethod hook(std::string_view who, std::string_view className, std::string_view selector,
                    HookMethod replacement);

    // The runtime of this process, shared by the host and every plug-in.
    static HookRuntime& shared();

private:
    mutable std::mutex m_mutex;  // guards m_classes
    std::map<std::string, std::unique_ptr<HookClass>, std::less<>> m_classes;
};

}  // namespace pellox
