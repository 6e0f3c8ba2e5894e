#include "app/lookup/HttpPackageIndex.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "app/lookup/MainThreadDelivery.h"

namespace pellox {

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b) {
    auto defaultPort = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool isWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

HttpPackageIndex::HttpPackageIndex(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {
    while (m_baseUrl.endsWith(QLatin1Char('/'))) m_baseUrl.chop(1);
}

std::optional<QUrl> HttpPackageIndex::urlFor(const QString& identifier) const {
    if (identifier == QLatin1String(".") || identifier == QLatin1String("..")) return std::nullopt;
    const QString path =
        QStringLiteral("/db/package/") + QString::fromLatin1(QUrl::toPercentEncoding(identifier));
    QUrl url(m_baseUrl + path, QUrl::StrictMode);
    if (!url.isValid() || !isWeb(url)) return std::nullopt;
    return url;
}

void HttpPackageIndex::get(const QUrl& url, bool sameOriginOnly, QObject* context,
                           BodyHandler handler) {
    QNetworkRequest request(url);
    request.setTransferTimeout(TimeoutMs);
    // The index's own replies stay with its origin; an icon may live elsewhere, but a redirect
    // never leads it off the web or from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         sameOriginOnly ? QNetworkRequest::UserVerifiedRedirectPolicy
                                        : QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    if (sameOriginOnly) {
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl& to) {
            if (sameOrigin(url, url.resolved(to))) {
                emit reply->redirectAllowed();
            } else {
                reply->setProperty("pelloxRefused", true);
                reply->abort();
            }
        });
    }
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply](qint64 received, qint64) {
                         if (received > MaxBodySize) {
                             reply->setProperty("pelloxRefused", true);
                             reply->abort();
                         }
                     });
    QPointer<QObject> guard(context);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, guard, hasContext = context != nullptr, handler = std::move(handler)] {
            reply->deleteLater();
            if (hasContext && guard.isNull()) return;
            const bool answered =
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() &&
                !reply->property("pelloxRefused").toBool();
            QByteArray body = answered ? reply->read(MaxBodySize + 1) : QByteArray();
            if (!answered || body.size() > MaxBodySize) {
                handler(std::nullopt);
                return;
            }
            handler(std::move(body));
        });
}

void HttpPackageIndex::fetchIcon(const QString& identifier, QObject* context,
                                 IconCompletion completion) {
    const std::optional<QUrl> url = urlFor(identifier);
    if (!url) return;
    get(*url, true, context, [completion = std::move(completion)](std::optional<QByteArray> body) {
        const depiction answer = decodeDepiction(body);
        completion(answer.Success ? answer.Icon : QString(), answer.Success);
    });
}

void HttpPackageIndex::fetchDepiction(const QString& identifier, QObject* context,
                                      DepictionCompletion completion) {
    const std::optional<QUrl> url = urlFor(identifier);
    if (!url) return;
    get(*url, true, context, [completion = std::move(completion)](std::optional<QByteArray> body) {
        const depiction answer = decodeDepiction(body);
        completion(answer, answer.Success);
    });
}

void HttpPackageIndex::loadIcon(const QString& address, QObject* context,
                                ImageCompletion completion) {
    // An address from the server could name a file of this machine: only the web is fetched.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !isWeb(url)) {
        completion(std::nullopt);
        return;
    }
    get(url, false, context,
        [context, completion = std::move(completion)](std::optional<QByteArray> body) mutable {
            if (!body) {
                completion(std::nullopt);
                return;
            }
            MainThreadDelivery::run<std::optional<QImage>>(
                context,
                [bytes = std::move(*body)]() -> std::optional<QImage> {
                    QImage image = QImage::fromData(bytes);
                    if (image.isNull()) return std::nullopt;
                    return image;
                },
                std::move(completion));
        });
}

}  // namespace pellox
