/*
 * Keeps the table of icon designs and switches the app's icon by writing or removing a user
 * desktop entry built from a compiled-in template, then setting the application icon from what
 * that entry names. setAlternateIconName writes the entry through QSaveFile or deletes it, and
 * then calls applyWindowIcon. applyWindowIcon reads the choice back through alternateIconName,
 * which takes the entry's Icon value from iconOf and maps that theme name back to a design. The
 * window and the launcher therefore both follow the file on disk and not an in-memory value.
 */
#include "app/settings/AppIconSwitcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include "app/shell/Localization.h"

namespace pellox {

namespace {

// clang-format off
constexpr std::array<AppIconDesign, AppIconSwitcher::DesignCount> Designs = {{
    {"Original",          "original", PELLOX_APP_ICON},
    {"3DBattery",         "3d",       "pellox-3dbattery"},
    {"PelloxWhite",       "white",    "pellox-white"},
    {"Rainbow",           "rainbow",  "pellox-rainbow"},
    {"RainbowForeground", "rainbow+", "pellox-rainbow-foreground"},
    {"PelloxPurple",      "purple",   "pellox-purple"},
    {"PelloxGlyph",       "glyph",    "pellox-glyph"},
}};
// clang-format on

// The installed desktop entry's template, compiled in, so that the override differs from it in
// its icon (and the program's path) only.
constexpr const char* EntryTemplate = ":/desktop/pellox.desktop.in";

// A program path as the desktop entry format wants it in Exec: quoted when it needs to be.
QString execArgument(const QString& program) {
    // Any one of these characters anywhere in the path forces quoting; e.g. "/opt/my app/pellox"
    // has a space, so it comes back as "\"/opt/my app/pellox\"".
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool plain = true;
    for (QChar c : program) plain = plain && !reserved.contains(c);
    if (plain) return program;
    QString quoted = QStringLiteral("\"");
    // Inside the quotes only the double quote, backtick, dollar and backslash get a backslash;
    // other reserved characters, such as the space, stand as they are.
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The value of the first "Icon=" line of an entry's main group.
std::optional<QString> iconOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    bool mainGroup = false;
    // Group headers switch mainGroup on and off, so an Icon= line in any other group is skipped;
    // only lines after "[Desktop Entry]" and before the next header count.
    for (QString line; in.readLineInto(&line);) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            mainGroup = line == QLatin1String("[Desktop Entry]");
        } else if (mainGroup && line.startsWith(QLatin1String("Icon="))) {
            // Drops the five characters of "Icon=" and trims the value; the first match wins and
            // later Icon lines are not read.
            return line.mid(5).trimmed();
        }
    }
    // Also nothing when the file cannot be opened, which includes when it does not exist.
    return std::nullopt;
}

}  // namespace

const std::array<AppIconDesign, AppIconSwitcher::DesignCount>& AppIconSwitcher::designs() {
    return Designs;
}

// Linear search by statName, first match wins; an unknown or empty name gives nothing.
std::optional<int> AppIconSwitcher::indexOf(const QString& statName) {
    for (int i = 0; i < DesignCount; ++i) {
        if (statName == QLatin1String(Designs[size_t(i)].statName)) return i;
    }
    return std::nullopt;
}

QString AppIconSwitcher::resourcePath(const QString& statName) {
    return QStringLiteral(":/appicons/%1.svg").arg(statName);
}

QIcon AppIconSwitcher::icon(const std::optional<QString>& statName) {
    // An absent or unknown name falls back to the first design's picture rather than naming a
    // resource that is not there.
    const QString name =
        statName && indexOf(*statName) ? *statName : QString::fromLatin1(Designs[0].statName);
    return QIcon(resourcePath(name));
}

AppIconSwitcher::Options AppIconSwitcher::defaults() {
    Options options;
    options.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // As the XDG base directories have it: a relative path is ignored.
    if (options.dataHome.isEmpty() || QDir::isRelativePath(options.dataHome)) {
        options.dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    }
    options.program = QCoreApplication::applicationFilePath();
    return options;
}

AppIconSwitcher::AppIconSwitcher(Options options) : m_options(std::move(options)) {}

// The file is named after the build's desktop entry, so it has the same name as the installed
// entry, in the user's data folder.
QString AppIconSwitcher::entryPath() const {
    return QDir(m_options.dataHome)
        .filePath(
            QStringLiteral("applications/%1.desktop").arg(QLatin1String(PELLOX_DESKTOP_ENTRY)));
}

std::optional<QString> AppIconSwitcher::alternateIconName() const {
    const std::optional<QString> icon = iconOf(entryPath());
    if (!icon) return std::nullopt;
    // Starts at 1, so an entry naming the default design's theme icon reads back as the default,
    // the same as no entry at all.
    for (int i = 1; i < DesignCount; ++i) {
        if (*icon == QLatin1String(Designs[size_t(i)].themeName)) {
            return QString::fromLatin1(Designs[size_t(i)].statName);
        }
    }
    return std::nullopt;
}

QString AppIconSwitcher::entryText(const AppIconDesign& design) const {
    QFile file(QString::fromLatin1(EntryTemplate));
    // An unreadable template gives empty text, which is then written as it is.
    QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    // Fills the template's placeholders: the program path, quoted by execArgument where needed,
    // the app name, and the design's theme icon name.
    text.replace(QLatin1String("@PELLOX_BINDIR@/pellox"), execArgument(m_options.program));
    text.replace(QLatin1String("@PELLOX_APP_NAME@"), QLatin1String(PELLOX_APP_NAME));
    text.replace(QLatin1String("@PELLOX_APP_ICON@"), QLatin1String(design.themeName));
    return text;
}

QString AppIconSwitcher::setAlternateIconName(const std::optional<QString>& name) {
    const QString path = entryPath();
    if (!name) {
        // A missing entry counts as removed; only a removal that fails is reported, and then the
        // window icon is left unchanged.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            return L("iconEntryNotRemoved") + QLatin1Char(' ') + QDir::toNativeSeparators(path);
        }
        applyWindowIcon();
        return {};
    }
    const std::optional<int> index = indexOf(*name);
    // Checked before anything touches the disk, so an unknown name leaves any existing entry as it
    // was.
    if (!index) return L("iconUnknown");
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return L("iconEntryNotWritten") + QLatin1Char(' ') + QDir::toNativeSeparators(path);
    }
    QSaveFile file(path);
    const QByteArray bytes = entryText(Designs[size_t(*index)]).toUtf8();
    // A short write or a failed commit leaves the previous entry in place and returns before the
    // window icon is touched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return L("iconEntryNotWritten") + QLatin1Char(' ') + QDir::toNativeSeparators(path) +
               QStringLiteral(": ") + file.errorString();
    }
    applyWindowIcon();
    return {};
}

void AppIconSwitcher::applyWindowIcon() const {
    // Reads the entry file again on every call, so the icon matches what is on disk.
    QGuiApplication::setWindowIcon(icon(alternateIconName()));
}

}  // namespace pellox
