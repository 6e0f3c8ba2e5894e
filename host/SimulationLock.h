#pragma once

#include "platform/FileLock.h"

namespace pellox {

// Keeps the simulated machine still while the host looks at it: the simulation changes the
// battery, session and package files only under the exclusive lock, and the host holds the shared
// lock for a whole battery update, so the host's reading and the recorder's own reading of the
// battery within one update always agree (a plug-in cannot fall between them). A lock file that
// cannot be opened makes every guard a no-op.
using SimulationLock = FileLock;

}  // namespace pellox
