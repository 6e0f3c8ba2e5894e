/*
 * Reads the app's arguments before the application object exists, and guards Qt's start-up on a
 * machine without a display. parse walks the arguments once: the app's own options are matched by
 * name, Qt's are recognised through the two tables so they pass through, and only -platform's
 * value is kept. DisplayStartGuard swaps in startMessage as Qt's message handler, which holds each
 * message in a heap vector. On a fatal message it prints the first platform plug-in message and
 * exits with status 1. started() puts the old handler back and replays what was held; the guard's
 * state lives in file-scope globals, so one guard works at a time.
 */
#include "app/AppCommandLine.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pellox {

namespace {

// Qt's own options (QGuiApplication, QApplication and the X11 ones), with one dash or two; those
// in the first list take a value, as the next argument or after "=".
constexpr std::string_view QtValueOptions[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "qwindowgeometry",
                                               "qwindowicon",
                                               "qwindowtitle",
                                               "session",
                                               "display",
                                               "geometry",
                                               "style",
                                               "stylesheet",
                                               "name",
                                               "title",
                                               "visual",
                                               "ncols",
                                               "cmap"};
// Options that never take a value.
constexpr std::string_view QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Qt's option name of the argument ("style" for -style, --style or -style=Fusion); empty when
// it is none.
std::string_view qtOption(std::string_view argument, bool& withValue) {
    // "-" alone, or anything not starting with a dash, is not one of Qt's options.
    if (argument.size() < 2 || argument[0] != '-') return {};
    // One or two leading dashes are dropped: "--style=Fusion" becomes "style=Fusion".
    std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
    const std::size_t equals = name.find('=');
    withValue = equals != std::string_view::npos;
    // substr(0, npos) keeps the whole name when there is no "=".
    name = name.substr(0, equals);
    for (std::string_view option : QtValueOptions)
        if (name == option) return option;
    // A flag written with "=" is no option: "-sync=1" yields empty, which parse reports as
    // unknown.
    if (withValue) return {};
    for (std::string_view option : QtFlagOptions)
        if (name == option) return option;
    return {};
}

bool isFlag(std::string_view option) {
    for (std::string_view flag : QtFlagOptions)
        if (option == flag) return true;
    return false;
}

// The handler the guard replaced; started() puts it back and passes the held messages to it.
QtMessageHandler previousHandler = nullptr;
// True from construction until the first started(), so later calls and the destructor do nothing.
bool guarding = false;
// The context's strings are the literals of the call site, so they outlive the start-up.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};
// Non-null only while guarding, so startMessage holds messages only then.
std::vector<HeldMessage>* heldMessages = nullptr;

void startMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // No platform plug-in could start, and Qt would abort next. The reason is the platform
        // plug-ins' first word ("could not connect to display :1"); Qt's fatal message only
        // advises reinstalling.
        QString reason = QStringLiteral("no Qt platform plug-in could start");
        for (const HeldMessage& held : *heldMessages) {
            // rfind at 0 is a prefix test: the first held message in a category starting "qt.qpa"
            // gives the reason, cut to its first line.
            if (held.category && std::string_view(held.category).rfind("qt.qpa", 0) == 0) {
                reason = held.text.section(QLatin1Char('\n'), 0, 0).trimmed();
                break;
            }
        }
        std::fprintf(stderr, "pellox: cannot open a display: %s\n", qUtf8Printable(reason));
        // _Exit runs no destructors or exit handlers, so Qt's abort never comes; the held messages
        // are dropped.
        std::_Exit(1);
    }
    if (heldMessages)
        heldMessages->push_back(
            {type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

// The first --help or --version wins, but only if no error comes before it: "--bogus --help" ends
// as an error at "--bogus".
AppCommandLine AppCommandLine::parse(const std::vector<std::string>& arguments) {
    AppCommandLine line;
    // Each failure returns the line with the action set to Error and the one-line reason.
    auto fail = [&](std::string error) {
        line.action = Action::Error;
        line.error = std::move(error);
        return line;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") {
            line.action = Action::Help;
            return line;
        }
        if (a == "--version") {
            line.action = Action::Version;
            return line;
        }
        if (a == "--screenshots") {
            // A missing or empty next argument is an error; otherwise the folder is consumed.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return fail("--screenshots needs a folder");
            line.screenshots = arguments[++i];
            continue;
        }
        if (a == "--quit-after-first-paint") {
            line.quitAfterFirstPaint = true;
            continue;
        }
        if (a == "--quit-after-first-map") {
            line.quitAfterFirstMap = true;
            continue;
        }
        bool withValue = false;
        const std::string_view qt = qtOption(a, withValue);
        if (qt.empty())
            return fail(a.rfind('-', 0) == 0 ? "unknown option " + a : "unexpected argument " + a);
        // Flags and "name=value" forms consume no next argument; "-platform=xcb" keeps what
        // follows the first "=", "xcb".
        if (isFlag(qt) || withValue) {
            if (qt == "platform") line.platform = a.substr(a.find('=') + 1);
            continue;
        }
        // A value option given last, as in ["-style"], gives "-style needs a value".
        if (i + 1 >= arguments.size()) return fail(a + " needs a value");
        if (qt == "platform") line.platform = arguments[i + 1];
        // Skips the value: ["-platform", "offscreen"] sets platform to "offscreen" and moves past
        // both.
        ++i;
    }
    return line;
}

const char* AppCommandLine::usage() {
    return R"(Usage: pellox [OPTION]...
Shows what the Pellox monitor (pellox-host) records: the battery's figures, the averages of its
idle drain, and the packages blamed for a rise; and its settings.

Options:
  --screenshots DIR         render every screen, in light, dark and OLED modes, to PNG files in
                            DIR, then exit
  --quit-after-first-paint  exit once the window has drawn its first frame (start-up
                            timing); exit status 3 when that was not within 10 seconds
  --quit-after-first-map    exit once the window is first mapped, before it draws (start-up
                            timing); exit status 3 as above
  --help                    print this help, then exit
  --version                 print the version, then exit

Qt's own options are taken too, such as -platform NAME and -style NAME.

Environment:
  PELLOX_API_BASE_URL       the API server, instead of the one the build names
  PELLOX_PACKAGE_INDEX_URL  a package-index server, instead of this machine's package database
  PELLOX_REDUCE_TRANSPARENCY  1: draw without translucency
  PELLOX_*_URL, PELLOX_SUPPORT_EMAIL
                            the settings screen's links and pictures

Exit status:
  0  success
  1  no display could be opened
  2  a wrong option
  3  --quit-after-first-paint or --quit-after-first-map waited in vain
)";
}

std::string AppCommandLine::missingDisplay() const {
    // Any one of these means Qt may find a place to draw, so there is no reason to give.
    if (platform || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it in a desktop "
           "session, or name a Qt platform with QT_QPA_PLATFORM)";
}

DisplayStartGuard::DisplayStartGuard() {
    // Freed in started().
    heldMessages = new std::vector<HeldMessage>;
    previousHandler = qInstallMessageHandler(startMessage);
    guarding = true;
}

DisplayStartGuard::~DisplayStartGuard() {
    // Restores the handler even when started() was never called.
    started();
}

void DisplayStartGuard::started() {
    if (!guarding) return;
    guarding = false;
    // The handler is restored and the list detached before replaying, so messages raised during
    // the replay go straight to the old handler instead of into the vector being walked.
    qInstallMessageHandler(previousHandler);
    std::vector<HeldMessage>* held = heldMessages;
    heldMessages = nullptr;
    for (const HeldMessage& message : *held) {
        const QMessageLogContext context(message.file, message.line, message.function,
                                         message.category);
        // No previous handler means Qt's default was in place; qt_message_output writes through
        // that default.
        if (previousHandler) {
            previousHandler(message.type, context, message.text);
        } else {
            qt_message_output(message.type, context, message.text);
        }
    }
    delete held;
}

}  // namespace pellox
