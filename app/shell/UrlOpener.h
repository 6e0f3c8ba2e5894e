#pragma once

#include <QUrl>

namespace pellox {

// Opens addresses in the desktop's browser. Tests install their own instance that records them.
class UrlOpener {
public:
    UrlOpener() = default;
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;
    virtual ~UrlOpener() = default;

    virtual void open(const QUrl& url);

    // The real opener unless set() installed another (the caller keeps it alive while set).
    static UrlOpener& instance();
    static void set(UrlOpener* opener);
};

}  // namespace pellox
