/*
 * Tests that HookRuntime::hook swaps a named class method for a replacement and hands back the old
 * one so the replacement can call through. It also tests that a missing class or method hooks
 * nothing, logs one line to stderr and leaves the existing method in place. The free functions
 * share the globals calls and previous, because a HookMethod is a plain function pointer that
 * cannot capture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/HookRuntime.h"

namespace pellox {
namespace {

std::vector<std::string> calls;

void* original(HookObject, void* argument) {
    calls.push_back("original");
    return argument;
}

// Must hold the returned method before any send, because replacement calls it without a check.
HookMethod previous = nullptr;
void* replacement(HookObject self, void* argument) {
    calls.push_back("replacement");
    return previous(self, argument);
}

TEST(HookRuntimeTest, ReplacingAMethodHandsBackThePreviousOne) {
    HookRuntime runtime;
    HookClass& cls = runtime.defineClass("SBUIController");
    cls.addMethod("updateBatteryState:", original);
    // Cleared after setup so that only calls made through the hook are recorded.
    calls.clear();

    previous = runtime.hook("test", "SBUIController", "updateBatteryState:", replacement);
    ASSERT_EQ(previous, &original);
    int argument = 0;
    EXPECT_EQ(runtime.findClass("SBUIController")->send(nullptr, "updateBatteryState:", &argument),
              &argument);
    EXPECT_EQ(calls, (std::vector<std::string>{"replacement", "original"}));
}

TEST(HookRuntimeTest, MissingClassOrMethodHooksNothingAndSaysSoOnce) {
    HookRuntime runtime;
    runtime.defineClass("SpringBoard").addMethod("applicationDidFinishLaunching:", original);
    struct Case {
        const char* cls;
        const char* selector;
        const char* message;
    } cases[] = {
        {"NoSuchClass", "updateBatteryState:", "no class NoSuchClass"},
        {"SpringBoard", "noSuchMethod:", "class SpringBoard has no method noSuchMethod:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runtime.hook("libtest", c.cls, c.selector, replacement), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The only newline is the last character, so each failure writes exactly one line.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
    EXPECT_EQ(runtime.findClass("SpringBoard")->method("applicationDidFinishLaunching:"),
              &original);
    // Sending a selector the class lacks returns nullptr.
    EXPECT_EQ(runtime.findClass("SpringBoard")->send(nullptr, "noSuchMethod:"), nullptr);
}

}  // namespace
}  // namespace pellox
