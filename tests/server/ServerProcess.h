#pragma once

#include <unistd.h>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/TempDir.h"

namespace pellox::test {

// The database kind these tests run on: "sqlite" (the default) or "postgresql", chosen by the
// environment's PELLOX_TEST_DATABASE. PostgreSQL runs inside pg_virtualenv, whose PG* environment
// names the throw-away cluster.
inline const std::string& testBackend() {
    static const std::string backend = [] {
        const char* chosen = std::getenv("PELLOX_TEST_DATABASE");
        std::string name = chosen && *chosen ? chosen : "sqlite";
        if (name != "sqlite" && name != "postgresql") {
            // A misspelt choice must not pass as a run on the other database.
            std::cerr << "PELLOX_TEST_DATABASE takes sqlite or postgresql, not " << name << '\n';
            std::exit(2);
        }
        return name;
    }();
    return backend;
}

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (and `input` on its standard input) to its end.
inline CommandResult runCommand(const QString& program, const QStringList& args,
                                const std::string& input = {}) {
    QProcess process;
    process.start(program, args);
    CommandResult result;
    if (!process.waitForStarted(10000)) return result;
    if (!input.empty()) process.write(input.data(), qint64(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

// A fresh, empty database of the backend under test.
class TestDatabase {
public:
    TestDatabase() {
        if (testBackend() == "postgresql") {
            static std::atomic<int> next{0};
            m_name = "pellox_test_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
            m_ready = runCommand("createdb", {QString::fromStdString(m_name)}).exitCode == 0;
            m_url = "postgresql:///" + m_name;
        } else {
            m_url = "sqlite:" + (m_dir / "reports.db").string();
            m_ready = true;
        }
    }
    bool ready() const { return m_ready; }
    const std::string& url() const { return m_url; }

    // Runs SQL straight on the database, past the server (for bulk data).
    bool sql(const std::string& statements) const {
        if (testBackend() == "postgresql") {
            return runCommand("psql",
                              {"-v", "ON_ERROR_STOP=1", "-q", "-d", QString::fromStdString(m_name)},
                              statements)
                       .exitCode == 0;
        }
        return runCommand("sqlite3", {QString::fromStdString((m_dir / "reports.db").string())},
                          ".timeout 10000\n" + statements)
                   .exitCode == 0;
    }

private:
    TempDir m_dir;
    std::string m_name;
    std::string m_url;
    bool m_ready = false;
};

// The settings every test server starts from; tests append their own lines.
inline std::string baseConfig() {
    return "hash_key = test-key-0123456789abcdef0123456789\n"
           "policy_file = policy.md\n"
           "refresh_ms = 0\n"
           "retention_days = 0\n";
}

// pellox-api-server started on loopback on a database, with `config` as its settings file and a
// policy file beside it.
class ServerProcess {
public:
    static constexpr const char* Policy = "# Privacy\n\nOnly *hashes* are kept.\n";

    ServerProcess(const std::string& databaseUrl, const std::string& config,
                  const QStringList& extra = {}) {
        std::ofstream(m_dir / "server.conf") << config;
        std::ofstream(m_dir / "policy.md") << Policy;
        QStringList args{"--listen",   "127.0.0.1:0",
                         "--database", QString::fromStdString(databaseUrl),
                         "--config",   QString::fromStdString(configPath())};
        args << extra;
        m_process.start(QStringLiteral(PELLOX_API_SERVER), args);
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(30000)) {
            m_port = QString::fromLatin1(m_process.readLine()).trimmed().toInt();
        }
        if (m_port <= 0) {
            m_process.waitForFinished(10000);
            m_error = m_process.readAllStandardError().toStdString();
        }
    }
    ~ServerProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool started() const { return m_port > 0; }
    int port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    std::string configPath() const { return (m_dir / "server.conf").string(); }
    // What the server wrote on standard error when it did not start.
    const std::string& error() const { return m_error; }
    int exitCode() const { return m_process.exitCode(); }

private:
    TempDir m_dir;
    QProcess m_process;
    int m_port = 0;
    std::string m_error;
};

// pellox-api-admin on `databaseUrl`, with `configPath` when not empty.
inline CommandResult admin(const std::string& databaseUrl, const QStringList& command,
                           const std::string& configPath = {}) {
    QStringList args{"--database", QString::fromStdString(databaseUrl)};
    if (!configPath.empty()) args << "--config" << QString::fromStdString(configPath);
    return runCommand(QStringLiteral(PELLOX_API_ADMIN), args << command);
}

}  // namespace pellox::test
