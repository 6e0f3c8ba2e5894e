/*
 * Runs programs through QProcess: run waits for a program and returns its standard output, start
 * launches one detached without waiting, and stopThisProcess sends SIGTERM to the app itself.
 */
#include "app/lookup/QtProcessRunner.h"

#include <QProcess>
#include <QStringList>
#include <csignal>

namespace pellox {

namespace {

QStringList toArguments(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    return list;
}

}  // namespace

Result<std::string> QtProcessRunner::run(const std::string& program,
                                         const std::vector<std::string>& arguments) {
    QProcess process;
    // Only standard output is returned; error output is kept apart and dropped.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A program that reads input sees end of file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), toArguments(arguments));
    // Each wait may take TimeoutMs, so one run can block for up to 90 s: 30 to start, 30 to finish
    // and 30 after the kill.
    if (!process.waitForStarted(TimeoutMs)) {
        return Result<std::string>::failure("cannot start " + program);
    }
    if (!process.waitForFinished(TimeoutMs)) {
        process.kill();
        // Waiting after the kill lets the process be reaped before QProcess is destroyed.
        process.waitForFinished(TimeoutMs);
        return Result<std::string>::failure(program + " did not finish");
    }
    // The exit code is not read, so a program that exits with an error still returns its output,
    // possibly empty.
    return process.readAllStandardOutput().toStdString();
}

Status QtProcessRunner::start(const std::string& program,
                              const std::vector<std::string>& arguments) {
    if (!QProcess::startDetached(QString::fromStdString(program), toArguments(arguments))) {
        return Status::failure("cannot start " + program);
    }
    return success();
}

void QtProcessRunner::stopThisProcess() {
    // Without a handler for SIGTERM, its default action ends the process.
    std::raise(SIGTERM);
}

}  // namespace pellox
