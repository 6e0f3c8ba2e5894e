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

    // The real opener unless setShared() installed another (the caller keeps it alive while set).
    static UrlOpener& shared();
    static void setShared(UrlOpener* opener);
};

}  // namespace pellox
