#include "app/net/ReplyGuard.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace pellox {

namespace {

constexpr const char* RefusedProperty = "pelloxRefused";

void refuse(QNetworkReply* reply) {
    reply->setProperty(RefusedProperty, true);
    reply->abort();
}

}  // namespace

void ReplyGuard::setPolicy(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
}

void ReplyGuard::watch(QNetworkReply* reply, const QUrl& url, qint64 maxBody) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl& to) {
        if (sameOrigin(url, url.resolved(to))) {
            emit reply->redirectAllowed();
        } else {
            refuse(reply);
        }
    });
    // An oversized body is dropped as soon as it shows, without reading the rest.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBody](qint64 received, qint64) {
                         if (received > maxBody) refuse(reply);
                     });
}

std::optional<QByteArray> ReplyGuard::body(QNetworkReply* reply, qint64 maxBody) {
    // A body exists only when the server answered; the status itself is not examined. A redirect
    // not followed leaves a reply that is no answer either.
    const bool answered =
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() &&
        !reply->property(RefusedProperty).toBool();
    if (!answered) return std::nullopt;
    QByteArray body = reply->read(maxBody + 1);
    if (body.size() > maxBody) return std::nullopt;
    return body;
}

bool ReplyGuard::sameOrigin(const QUrl& a, const QUrl& b) {
    auto defaultPort = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

}  // namespace pellox
