#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app/shell/UserManager.h"

namespace pellox::test {

// The user manager as the notice sees it: there or not, and each call recorded as the bus would
// carry it ("EnableUnitFiles pellox-host.service", "StartUnit pellox-host.service replace").
class FakeUserManager : public UserManager {
public:
    bool present = true;
    // Set: the start fails with this reason.
    QString failure;
    std::vector<QString> calls;

    bool available() override { return present; }
    QString enableAndStart(const QString& unit) override {
        if (!present) return QStringLiteral("no user manager");
        calls.push_back(QStringLiteral("EnableUnitFiles ") + unit);
        if (!failure.isEmpty()) return failure;
        calls.push_back(QStringLiteral("StartUnit ") + unit + QStringLiteral(" replace"));
        if (onStart) onStart();
        return {};
    }
    // What starting does to the world (the fake service begins to answer).
    std::function<void()> onStart;
};

}  // namespace pellox::test
