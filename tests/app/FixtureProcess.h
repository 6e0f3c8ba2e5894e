#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace pellox::test {

// pellox-api-fixture started as a child process on a fixture folder of its own.
class FixtureProcess {
public:
    // Writes each (file, content) into the fixture folder, then starts the server with `extra`
    // arguments. started() tells whether it listens.
    explicit FixtureProcess(const std::vector<std::pair<std::string, std::string>>& files,
                            const QStringList& extra = {}) {
        for (const auto& [name, content] : files) {
            std::filesystem::create_directories((m_root / name).parent_path());
            std::ofstream(m_root / name, std::ios::binary) << content;
        }
        QStringList args{QStringLiteral("--root"), QString::fromStdString(m_root.path()),
                         QStringLiteral("--log"), QString::fromStdString(logPath())};
        args << extra;
        m_process.start(QStringLiteral(PELLOX_API_FIXTURE), args);
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000)) {
            m_port = QString::fromLatin1(m_process.readLine()).trimmed().toInt();
        }
    }
    ~FixtureProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool started() const { return m_port > 0; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    std::string logPath() const { return (m_root / "requests.jsonl").string(); }

    // The requests the server logged so far, one JSON object each.
    std::vector<QJsonObject> requests() const {
        std::vector<QJsonObject> out;
        QFile file(QString::fromStdString(logPath()));
        if (!file.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
        }
        return out;
    }

private:
    TempDir m_root;
    QProcess m_process;
    int m_port = 0;
};

}  // namespace pellox::test
