#pragma once

#include <QThreadPool>
#include <memory>
#include <optional>
#include <string>

#include "app/lookup/ParcilityParser.h"

namespace pellox {

// The package index of this machine: author = the package's Maintainer and name = the first line
// of its Description, from dpkg's database (dpkg-query, started without a shell); icon = the
// AppStream icon of the package ("Noob" where there is none). A package dpkg does not know, or an
// identifier that is no Debian package name, is a failed lookup. Lookups run off the main thread.
class LocalPackageIndex final : public ParcilityParser {
public:
    static constexpr const char* DpkgQuery = "/usr/bin/dpkg-query";

    struct Package {
        QString maintainer;
        QString summary;
    };

    LocalPackageIndex(ProcessRunner& runner, std::shared_ptr<AppStreamIcons> icons);

    // Whether `identifier` is a Debian package name (with an optional ":architecture"), the only
    // kind dpkg-query is asked about: it reads its arguments as patterns.
    static bool isPackageName(const QString& identifier);
    // The record of `package` in dpkg-query's output for the format below, if there is one.
    static std::optional<Package> parse(const std::string& output, const QString& package);
    static const char* format();

    void fetchIcon(const QString& identifier, QObject* context, IconCompletion completion) override;
    void fetchDepiction(const QString& identifier, QObject* context,
                        DepictionCompletion completion) override;
    void loadIcon(const QString& address, QObject* context, ImageCompletion completion) override;

private:
    // The whole answer for `identifier`, worked out on the calling (background) thread.
    depiction lookUp(const QString& identifier);

    ProcessRunner& m_runner;
    std::shared_ptr<AppStreamIcons> m_icons;
    // The lookups use this object: its pool, destroyed first, waits for them.
    QThreadPool m_pool;
};

}  // namespace pellox
