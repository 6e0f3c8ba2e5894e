#pragma once

#include <QByteArray>
#include <QUrl>
#include <QtGlobal>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace pellox {

// What every request of the app keeps to: its redirects stay within its own origin (scheme, host
// and port), and its body within a size. A reply that breaks either is aborted at once and counts
// as no answer. An address a server names (an icon's) is its own origin: the request goes there,
// but no redirect leads it on to yet another host.
class ReplyGuard {
public:
    static void setPolicy(QNetworkRequest& request);
    // Watches `reply`, made from a request to `url` under setPolicy().
    static void watch(QNetworkReply* reply, const QUrl& url, qint64 maxBody);
    // The body of a finished reply; nothing when the server did not answer, a redirect was not
    // followed, the guard refused the reply, or the body is over `maxBody`.
    static std::optional<QByteArray> body(QNetworkReply* reply, qint64 maxBody);
    // Scheme, host and port, the port spelled out when the URL leaves it to the scheme.
    static bool sameOrigin(const QUrl& a, const QUrl& b);
};

}  // namespace pellox
