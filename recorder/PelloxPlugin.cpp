// The recorder plug-in's load-time start-up: the manager writes its defaults, then the two hooks
// go in, so the defaults are stored before any hook can run.
#include "platform/HookRuntime.h"
#include "recorder/PelloxHooks.h"
#include "recorder/PelloxManager.h"

namespace {

const bool installed = [] {
    pellox::PelloxHooks::install(pellox::HookRuntime::shared(),
                                 pellox::PelloxManager::sharedInstance());
    return true;
}();

}  // namespace
