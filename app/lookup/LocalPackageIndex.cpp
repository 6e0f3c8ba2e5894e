/*
 * Answers package lookups from this machine. lookUp checks the identifier, runs dpkg-query through
 * the runner with a fixed output format, picks the matching line, and adds an AppStream icon path
 * as a file address. fetchIcon and fetchDepiction run lookUp on the object's own pool of four
 * threads and hand the depiction to the main thread. loadIcon reads and decodes an icon file on
 * the global pool, but only a file the catalog names. With a null m_icons no icon is ever named or
 * read.
 */
#include "app/lookup/LocalPackageIndex.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "app/lookup/AppStreamIcons.h"
#include "app/lookup/MainThreadDelivery.h"
#include "app/lookup/TweakRecord.h"
#include "platform/ProcessRunner.h"

namespace pellox {

namespace {

constexpr qint64 MaxIconSize = 4 * 1024 * 1024;
// Fields of one package in dpkg-query's output; a unit separator cannot occur in them.
constexpr char Separator = '\x1f';

}  // namespace

LocalPackageIndex::LocalPackageIndex(ProcessRunner& runner, std::shared_ptr<AppStreamIcons> icons)
    : m_runner(runner), m_icons(std::move(icons)) {
    // A screenful of lookups need not start a screenful of dpkg-query at once.
    m_pool.setMaxThreadCount(4);
}

const char* LocalPackageIndex::format() {
    // Three fields per package, split by the unit separator, one package per line.
    return "${Package}\x1f${Maintainer}\x1f${binary:Summary}\n";
}

bool LocalPackageIndex::isPackageName(const QString& identifier) {
    // The first character must be a lowercase letter or digit, then at least one more of
    // [a-z0-9+.-], so the shortest name has two characters. "libc6:amd64" matches; "x", "Foo" and
    // "lib*" fail, so no glob ever reaches dpkg-query.
    static const QRegularExpression name(
        QStringLiteral("^[a-z0-9][a-z0-9+.-]+(:[a-z0-9][a-z0-9-]*)?$"));
    return name.match(identifier).hasMatch();
}

std::optional<LocalPackageIndex::Package> LocalPackageIndex::parse(const std::string& output,
                                                                   const QString& package) {
    // ${Package} prints the bare name, so "libc6:amd64" is compared as "libc6".
    const QString name = package.section(QLatin1Char(':'), 0, 0);
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(Separator));
        // The empty line after the final newline, or any line without exactly three fields, is
        // skipped; the first line naming the package wins.
        if (fields.size() != 3 || fields[0] != name) continue;
        return Package{fields[1].trimmed(), fields[2].trimmed()};
    }
    return std::nullopt;
}

depiction LocalPackageIndex::lookUp(const QString& identifier) {
    depiction answer;
    // Every early return gives the default depiction, with Success false and all fields "".
    if (!isPackageName(identifier)) return answer;
    // "--" ends the options, though a package name never starts with "-".
    const Result<std::string> output = m_runner.run(
        DpkgQuery,
        {"--show", std::string("--showformat=") + format(), "--", identifier.toStdString()});
    // Failing to start or timing out in the runner counts as a failed lookup.
    if (!output) return answer;
    const std::optional<Package> package = parse(*output, identifier);
    if (!package) return answer;
    const QString noob = QString::fromLatin1(TweakFields::Noob);
    // Empty fields become "Noob", the same marker the HTTP decoding uses for a missing member.
    answer.Author = package->maintainer.isEmpty() ? noob : package->maintainer;
    answer.Name = package->summary.isEmpty() ? noob : package->summary;
    const std::optional<std::string> icon =
        m_icons ? m_icons->iconFor(identifier.section(QLatin1Char(':'), 0, 0).toStdString())
                : std::nullopt;
    // As a file address, this is the only form loadIcon here accepts.
    answer.Icon = icon ? QUrl::fromLocalFile(QString::fromStdString(*icon)).toString() : noob;
    answer.Success = true;
    return answer;
}

void LocalPackageIndex::fetchIcon(const QString& identifier, QObject* context,
                                  IconCompletion completion) {
    MainThreadDelivery::run<depiction>(
        context, [this, identifier] { return lookUp(identifier); },
        [completion = std::move(completion)](depiction answer) {
            completion(answer.Success ? answer.Icon : QString(), answer.Success);
        },
        &m_pool);
}

void LocalPackageIndex::fetchDepiction(const QString& identifier, QObject* context,
                                       DepictionCompletion completion) {
    MainThreadDelivery::run<depiction>(
        context, [this, identifier] { return lookUp(identifier); },
        [completion = std::move(completion)](depiction answer) {
            completion(answer, answer.Success);
        },
        &m_pool);
}

void LocalPackageIndex::loadIcon(const QString& address, QObject* context,
                                 ImageCompletion completion) {
    const QUrl url(address, QUrl::StrictMode);
    // A rejected address calls the completion at once, inside this call.
    if (!url.isValid() || !url.isLocalFile() || !m_icons) {
        completion(std::nullopt);
        return;
    }
    MainThreadDelivery::run<std::optional<QImage>>(
        context,
        [icons = m_icons, path = url.toLocalFile()]() -> std::optional<QImage> {
            // Only a file the catalog itself named is read, whatever the address says.
            if (!icons->isIconFile(path.toStdString())) return std::nullopt;
            QFile file(path);
            // The size is checked before readAll, so a file over 4 MiB is never read into memory.
            if (!file.open(QIODevice::ReadOnly) || file.size() > MaxIconSize) return std::nullopt;
            // fromData detects the format from the bytes; a non-image gives a null image and so
            // nothing.
            QImage image = QImage::fromData(file.readAll());
            if (image.isNull()) return std::nullopt;
            return image;
        },
        std::move(completion));
}

}  // namespace pellox
