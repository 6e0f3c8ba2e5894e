#pragma once

#include <QByteArray>
#include <QUrl>
#include <QtGlobal>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace pellox {

// What every request of the app keeps to: where its redirects may lead, and how big a body it
// takes. A reply that breaks either is aborted at once and counts as no answer.
class ReplyGuard {
public:
    enum class Redirects {
        // Only within the request's own scheme, host and port (a request carrying our headers).
        SameOrigin,
        // Anywhere on the web, but never from https down to http.
        NoLessSafe,
    };

    static void setPolicy(QNetworkRequest& request, Redirects redirects);
    // Watches `reply`, made from a request to `url` under setPolicy(..., redirects).
    static void watch(QNetworkReply* reply, const QUrl& url, Redirects redirects, qint64 maxBody);
    // The body of a finished reply; nothing when the server did not answer, a redirect was not
    // followed, the guard refused the reply, or the body is over `maxBody`.
    static std::optional<QByteArray> body(QNetworkReply* reply, qint64 maxBody);
    // Scheme, host and port, the port spelled out when the URL leaves it to the scheme.
    static bool sameOrigin(const QUrl& a, const QUrl& b);
};

}  // namespace pellox
