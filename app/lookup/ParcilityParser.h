#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pellox {

class AppStreamIcons;
class ProcessRunner;

// The package index's answer about one package. "Noob" marks a field the index did not supply.
struct depiction {
    QString Author;
    QString Icon;
    QString Name;
    bool Success = false;
};

// The package index: a package's icon address, author and display name. Two indexes answer
// through this one interface, so the screens never know which one did: the HTTP index of the
// package-index server, and the local index of this machine (dpkg's database and AppStream).
// Completions run on the main thread and never after their `context` is destroyed; no call blocks
// the main thread. Main thread only.
class ParcilityParser {
public:
    using IconCompletion = std::function<void(const QString& icon, bool success)>;
    using DepictionCompletion = std::function<void(const depiction& answer, bool success)>;
    using ImageCompletion = std::function<void(std::optional<QImage> image)>;

    ParcilityParser() = default;
    ParcilityParser(const ParcilityParser&) = delete;
    ParcilityParser& operator=(const ParcilityParser&) = delete;
    virtual ~ParcilityParser() = default;

    // The icon address of `identifier` ("Noob" when the index names none) and true; "" and false
    // when the lookup failed. No completion at all when no request can be formed.
    virtual void fetchIcon(const QString& identifier, QObject* context,
                           IconCompletion completion) = 0;
    // Author, icon address and name ("Noob" for each one missing) and true; the empty start value
    // and false when the lookup failed. No completion at all when no request can be formed.
    virtual void fetchDepiction(const QString& identifier, QObject* context,
                                DepictionCompletion completion) = 0;
    // Loads and decodes the icon at an address this index gave. Nothing when the index does not
    // read such addresses (the HTTP index reads only http and https, never a file; the local
    // index only the icon files AppStream named), when loading fails or the bytes are no image.
    // Decoding runs off the main thread.
    virtual void loadIcon(const QString& address, QObject* context, ImageCompletion completion) = 0;

    // The index behind `baseUrl` ("/db/package/" and the identifier, percent-encoded as one path
    // segment, are appended).
    static std::unique_ptr<ParcilityParser> overHttp(const QString& baseUrl);
    // This machine's index: dpkg's database through `runner` (which must outlive the index), and
    // the icons of `icons`.
    static std::unique_ptr<ParcilityParser> local(ProcessRunner& runner,
                                                  std::shared_ptr<AppStreamIcons> icons);

    // The decoding rules of both operations' replies: nothing when there is no body or it is not
    // JSON; otherwise the "data" object's members.
    static depiction decodeDepiction(const std::optional<QByteArray>& body);
};

// The app's index, made on first use: the HTTP index when a package-index base URL is set, the
// local index otherwise.
ParcilityParser& packageIndex();

}  // namespace pellox
