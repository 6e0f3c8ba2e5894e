#pragma once

namespace pellox {

class Clock;
class pelloxServerController;

// What the app does once at launch, once its window is drawn (nothing of it shows there).
class AppDelegate {
public:
    // Clears the launcher badge, then records the launch time as "TimeLastOpened" through the
    // service. Neither waits for anything: a missing session bus or service is passed over.
    static void didFinishLaunching(pelloxServerController& service, const Clock& clock);
    // Sets the badge of the desktop's launcher entry to 0 over the session bus, where one exists.
    static bool clearBadge();
};

}  // namespace pellox
