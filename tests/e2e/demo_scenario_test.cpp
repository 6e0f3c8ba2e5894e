// The demo scenario end to end: the host supervised by the simulation, the recorder and service
// plug-ins, the simulated battery, the scenario's package-list program and the recording poster.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "common/ChangeRecord.h"
#include "common/PosterLog.h"
#include "common/PreferenceKeys.h"
#include "common/ValueJson.h"
#include "common/ValueReaders.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

std::vector<std::pair<std::string, std::string>> notifications(const std::filesystem::path& log) {
    std::vector<std::pair<std::string, std::string>> result;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        auto post = PosterLog::parse(line);
        result.emplace_back(post[std::string(PosterLog::Title)],
                            post[std::string(PosterLog::Message)]);
    }
    return result;
}

TEST(DemoScenarioTest, RiseIsBlamedOnTheNewPackageAndReported) {
    test::TempDir dir;
    Result<std::string> out = ProcessRunner::system().run(
        PELLOX_HOST,
        {"--simulate", PELLOX_DEMO_SCENARIO, "--state", (dir / "state").string(), "--runtime",
         (dir / "runtime").string(), "--sim-dir", (dir / "sim").string(), "--report"});
    ASSERT_TRUE(out.ok()) << out.error();

    auto store = PreferenceStore::open(PrefKey::Domain, {dir / "state" / "pellox"});
    ASSERT_TRUE(store);

    // Quiet averages at -110 mA, then the risen drain.
    const std::vector<Dictionary> averages =
        toDictionaryArray(store->object(PrefKey::DrainAvarageLog));
    // Fewer since the nights and the evenings on the charger take out their readings.
    ASSERT_GE(averages.size(), 10u) << *out;
    for (std::size_t i = 0; i + 1 < averages.size(); ++i)
        EXPECT_EQ(integerField(averages[i], RecordKey::Drain), -110) << i << "\n" << *out;
    // No average takes in samples of both drains.
    const std::int64_t risen = integerField(averages.back(), RecordKey::Drain);
    EXPECT_EQ(risen, -260) << *out;

    // Exactly the package that arrived with the restart is blamed, as the package tool printed it.
    const std::vector<Dictionary> culprits = toDictionaryArray(store->object(PrefKey::CulpritLog));
    ASSERT_EQ(culprits.size(), 1u) << *out;
    EXPECT_EQ(stringField(culprits[0], RecordKey::Culprit),
              "gnome-shell-extension-weatherwidget\t\t");
    EXPECT_TRUE(dateField(culprits[0], RecordKey::Time));
    EXPECT_TRUE(store->boolean(PrefKey::IncreaseSinceLastCheck));

    // The change journal read the simulation's dpkg log and its reboot into the new kernel: the
    // rise keeps them as suspects, the kernel first.
    const std::vector<Dictionary> rises = toDictionaryArray(store->object(PrefKey::RiseLog));
    ASSERT_EQ(rises.size(), 1u) << *out;
    std::vector<std::string> suspects;
    for (const Value& v : *field(rises[0], RecordKey::Suspects)->array())
        suspects.push_back(ChangeRecord::fromValue(v)->describe());
    EXPECT_EQ(suspects, (std::vector<std::string>{
                            "kernel 6.1.0-18-amd64 \u2192 6.1.0-21-amd64",
                            "linux-image-amd64 6.1.76-1 \u2192 6.1.85-1",
                            "gnome-shell-extension-weatherwidget 1.4-1 (installed)"}));

    // Two quiet nights, then the bad one after the BIOS update: abnormal, the update first among
    // its suspects.
    const std::vector<Dictionary> sleeps = toDictionaryArray(store->object(PrefKey::SleepLog));
    ASSERT_EQ(sleeps.size(), 3u) << *out;
    for (std::size_t i = 0; i < sleeps.size(); ++i) {
        SCOPED_TRACE(i);
        const bool bad = i == 2;
        EXPECT_EQ(integerField(sleeps[i], "seconds"), 8 * 3600);
        EXPECT_NEAR(*field(sleeps[i], "mA")->real(), bad ? 74 : 28, 0.13);
        EXPECT_EQ(stringField(sleeps[i], "mode"), "s2idle");
        EXPECT_EQ(stringField(sleeps[i], "wake"), bad ? "0000:00:14.0" : "PNP0C0D:00");
        EXPECT_EQ(boolField(sleeps[i], "abnormal"), bad);
    }
    const Value* nightSuspects = field(sleeps[2], "suspects");
    ASSERT_TRUE(nightSuspects && nightSuspects->array() && !nightSuspects->array()->empty());
    EXPECT_EQ(ChangeRecord::fromValue(nightSuspects->array()->front())->describe(),
              "firmware 1.20.0 \u2192 1.21.0");

    const auto posts = notifications(dir / "sim" / "notifications.log");
    int daily = 0, reports = 0, asleep = 0;
    for (const auto& [title, message] : posts) {
        if (title == "Drain While Asleep") {
            ++asleep;
            EXPECT_EQ(message, "Your laptop lost 13% in 8h 00m asleep (0.9 W), twice the usual");
        } else if (title == "Daily Report") {
            ++daily;
            EXPECT_TRUE(std::regex_match(message, std::regex("Your daily average is -1\\d\\d mA")))
                << message;
        } else {
            ++reports;
            EXPECT_EQ(title, "Report");
            EXPECT_EQ(message, "Your current average is " + std::to_string(risen) +
                                   "mA and is increased by " +
                                   std::to_string((risen + 110) * 100 / -110) + "%");
        }
    }
    EXPECT_GE(daily, 5) << *out;
    EXPECT_EQ(reports, 1) << *out;
    EXPECT_EQ(asleep, 1) << *out;

    // The run's own report shows the same.
    EXPECT_NE(out->find("gnome-shell-extension-weatherwidget"), std::string::npos) << *out;
    EXPECT_NE(out->find("Report: Your current average is -260mA and is increased by 136%"),
              std::string::npos)
        << *out;
}

// What one run of the demo recorded: the average log, the culprit records and every parameter of
// every notification but its identifier, which is new for every post.
std::string replay(double speed) {
    test::TempDir dir;
    Result<std::string> out = ProcessRunner::system().run(
        PELLOX_HOST, {"--simulate", PELLOX_DEMO_SCENARIO, "--speed", std::to_string(speed),
                      "--state", (dir / "state").string(), "--runtime", (dir / "runtime").string(),
                      "--sim-dir", (dir / "sim").string()});
    if (!out.ok()) return "failed: " + out.error();
    auto store = PreferenceStore::open(PrefKey::Domain, {dir / "state" / "pellox"});
    if (!store) return "no store";
    std::string text;
    for (const Dictionary& e : toDictionaryArray(store->object(PrefKey::DrainAvarageLog)))
        text += "average " +
                std::to_string(dateField(e, RecordKey::Time)->time_since_epoch().count()) + " " +
                std::to_string(integerField(e, RecordKey::Drain)) + "\n";
    for (const Dictionary& e : toDictionaryArray(store->object(PrefKey::CulpritLog)))
        text += "culprit " +
                std::to_string(dateField(e, RecordKey::Time)->time_since_epoch().count()) + " " +
                stringField(e, RecordKey::Culprit) + "\n";
    for (const Dictionary& e : toDictionaryArray(store->object(PrefKey::RiseLog)))
        for (const Value& v : *field(e, RecordKey::Suspects)->array())
            text += "suspect " + ChangeRecord::fromValue(v)->describe() + "\n";
    for (const Dictionary& e : toDictionaryArray(store->object(PrefKey::AverageKernelLog)))
        text += "kernel " + stringField(e, RecordKey::Kernel) + "\n";
    for (const Dictionary& e : toDictionaryArray(store->object(PrefKey::SleepLog)))
        text += "sleep " + ValueJson::print(Value(e)) + "\n";
    std::ifstream in(dir / "sim" / "notifications.log");
    for (std::string line; std::getline(in, line);) {
        // The identifier is random by design; everything else must repeat.
        auto post = PosterLog::parse(line);
        post.erase(std::string(PosterLog::Identifier));
        text += "posted";
        for (const auto& [name, value] : post) text += " " + name + "=" + value;
        text += "\n";
    }
    return text;
}

TEST(DemoScenarioTest, ReplaysComeOutTheSameAtAnySpeed) {
    // Two runs side by side at each speed, so they also compete for the machine: the slower
    // speed is paced by the wall clock, the faster one only by how fast the host can go.
    std::vector<std::string> runs;
    for (const double speed : {100'000.0, 10'000'000.0}) {
        auto first = std::async(std::launch::async, replay, speed);
        auto second = std::async(std::launch::async, replay, speed);
        runs.push_back(first.get());
        runs.push_back(second.get());
    }
    ASSERT_NE(runs[0].find("Your current average is -260mA and is increased by 136%"),
              std::string::npos)
        << runs[0];
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]) << "run " << i;
}

}  // namespace
}  // namespace pellox
