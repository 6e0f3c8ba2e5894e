// `pellox --quit-after-first-paint` quits once its window has drawn its first frame, whatever the
// first screen is: the privacy policy with no monitor to ask, or an overview short enough that
// its page has nothing to scroll.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "common/PreferenceKeys.h"
#include "platform/FixedPowerSource.h"
#include "platform/PreferenceStore.h"
#include "platform/RecordingProcessRunner.h"
#include "service/pelloxServer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

using namespace std::chrono_literals;

TEST(FirstPaintTest, TheAppQuitsOnItsFirstFrameWhateverItShowsFirst) {
    application();
    // clang-format off
    const struct { const char* what; bool monitor; } cases[] = {
        {"no monitor: the privacy policy comes first",        false},
        {"consent given: the overview, without a battery",    true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FixedPowerSource power;
        RecordingProcessRunner runner;
        std::unique_ptr<pelloxServer> server;
        if (c.monitor) {
            PelloxServerOptions options;
            options.ipc.folder = dir / "run" / "pellox";
            options.store.folder = dir / "state" / "pellox";
            options.powerSource = &power;
            options.processRunner = &runner;
            server = std::make_unique<pelloxServer>(options);
            auto store = PreferenceStore::open(PrefKey::Domain, options.store);
            store->setObject(PrefKey::PrivacyPolicy, Value(true));
            store->setObject(PrefKey::HasAsked, Value(true));
            store->synchronize();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                 "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const std::string sub = std::string(name) == "XDG_RUNTIME_DIR" ? "run" : "home";
            env.insert(QString::fromLatin1(name), QString::fromStdString((dir / sub).string()));
        }
        // Nothing listens on the discard port: the update check fails at once.
        env.insert(QStringLiteral("PELLOX_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(PELLOX_APP), {QStringLiteral("--quit-after-first-paint")});
        ASSERT_TRUE(app.waitForStarted());
        // A hang guard only: the app gives up by itself, with status 3, after 10 s.
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << "3: the window was never seen to draw";
    }
}

}  // namespace
}  // namespace pellox::test
