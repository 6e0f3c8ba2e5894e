#pragma once

#include <QWidget>
#include <functional>

#include "app/client/OverviewFigures.h"

namespace pellox {

class ApiClient;
class OverviewModel;
class pelloxServerController;
class pelloxViewController;
class tabViewController;

// The app's one window: the tab shell with the overview and the other screens, phone-like in
// proportion and freely resizable.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString apiBaseUrl;
        std::function<BatteryCondition()> batteryState;
        // Off for screenshots: the privacy screen would cover the overview.
        bool presentSegues = true;
        // Off for screenshots: showing the screens must not report culprits to the server.
        bool uploads = true;
    };

    static constexpr QSize DefaultSize{400, 860};

    AppWindow(pelloxServerController& service, Options options, QWidget* parent = nullptr);

    tabViewController& tabs() const { return *m_tabs; }
    pelloxViewController& overview() const { return *m_overview; }
    OverviewModel& overviewModel() const { return *m_overviewModel; }

private:
    void performSegue(const QString& identifier);

    pelloxServerController& m_service;
    ApiClient* m_api;
    OverviewModel* m_overviewModel;
    tabViewController* m_tabs;
    pelloxViewController* m_overview;
    bool m_presentSegues;
};

}  // namespace pellox
