#include "service/pelloxServer.h"

namespace {

// Loading the plug-in into the host starts the service, as the host loads nothing else of it.
const bool started = (pellox::pelloxServer::sharedInstance(), true);

}  // namespace
