#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/app/AppTestSupport.h"
#include "tests/server/ServerProcess.h"

namespace pellox::test {

// A test against real server processes on this run's database (SQLite, or PostgreSQL when the
// environment chooses it).
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        ASSERT_TRUE(database.ready()) << "no database for " << testBackend();
    }

    // A server on the database with the base settings and `extraConfig` after them.
    std::unique_ptr<ServerProcess> startServer(const std::string& extraConfig = {}) {
        auto server = std::make_unique<ServerProcess>(database.url(), baseConfig() + extraConfig);
        EXPECT_TRUE(server->started()) << server->error();
        return server;
    }

    TestDatabase database;
};

}  // namespace pellox::test
