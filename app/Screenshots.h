#pragma once

#include <QString>

#include "app/AppWindow.h"

namespace pellox {

class pelloxServerController;

// Renders every screen of the app in the light, dark and OLED-dark appearances to PNG files
// "<screen>-<appearance>.png" in a folder (the search screen also with a search and in secret
// mode, the info screen of the database's most warned record, the analysis screen also with every
// listed culprit hidden and with empty logs, the privacy policy with and without the server, each
// onboarding page, the settings screen scrolled to its links, the icon picker, the licences and a
// licence's text), for people to look at without a display. Rendering only reads: nothing is
// written through the service, no culprit is uploaded, no segue is performed, and no dialog is
// waited on; the update check, a read, may raise the banner.
class Screenshots {
public:
    // How long a screen waits for the update check's answer before it is drawn without it.
    static constexpr int UpdateWaitMs = 3000;
    // What is typed into the search screen for its picture with a search.
    static constexpr const char* SearchQuery = "com.";

    // 0 on success; 1 when the folder cannot be made or a file cannot be written.
    static int render(pelloxServerController& service, AppWindow::Options options,
                      const QString& folder);
};

}  // namespace pellox
