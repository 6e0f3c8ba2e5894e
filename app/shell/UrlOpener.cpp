/*
 * Routes URL opening through a replaceable shared instance; the default hands the URL to
 * QDesktopServices.
 */
#include "app/shell/UrlOpener.h"

#include <QDesktopServices>

namespace pellox {

namespace {
UrlOpener* g_installed = nullptr;
}

void UrlOpener::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

UrlOpener& UrlOpener::shared() {
    static UrlOpener real;
    // Passing null to setShared() returns to the real opener.
    return g_installed ? *g_installed : real;
}

void UrlOpener::setShared(UrlOpener* opener) {
    g_installed = opener;
}

}  // namespace pellox
