#include "app/net/ApiClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include "app/client/pelloxServerController.h"

namespace pellox {

namespace {

// Scheme, host and port, the port spelled out when the URL leaves it to the scheme.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    auto defaultPort = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

}  // namespace

ApiClient::ApiClient(pelloxServerController& service, QString baseUrl, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_baseUrl(std::move(baseUrl)),
      m_network(new QNetworkAccessManager(this)) {}

std::optional<QUrl> ApiClient::urlFor(const QString& path) const {
    QUrl url(m_baseUrl + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url;
}

bool ApiClient::get(const QString& path, QObject* context, BodyHandler handler) {
    auto url = urlFor(path);
    if (!url) return false;
    get(*url, context, std::move(handler));
    return true;
}

void ApiClient::get(const QUrl& url, QObject* context, BodyHandler handler) {
    QNetworkRequest request(url);
    request.setTransferTimeout(TimeoutMs);
    const std::optional<Value> udid = m_service.getUDID();
    const std::string* id = udid ? udid->string() : nullptr;
    request.setRawHeader("Authorization", id ? QByteArray::fromStdString(*id) : "Error");
    request.setRawHeader("tweakVersion", ApiVersion);
    // Each redirect is checked here against the request's own origin: the headers carry the
    // device identifier, which must never reach another host, port or scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);

    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl& target) {
        if (sameOrigin(url, url.resolved(target))) {
            emit reply->redirectAllowed();
        } else {
            reply->setProperty("pelloxRefused", true);
            reply->abort();
        }
    });
    // An oversized body is dropped as soon as it shows, without reading the rest.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxBodySize) {
            reply->setProperty("pelloxTooLarge", true);
            reply->abort();
        }
    });
    QPointer<QObject> guard(context);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, guard, hasContext = context != nullptr, handler = std::move(handler)] {
                reply->deleteLater();
                const auto done = qScopeGuard([this] { emit requestFinished(); });
                if (hasContext && guard.isNull()) return;
                // A body exists only when the server answered; the status itself is not examined.
                const bool answered =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
                // A redirect not followed leaves a reply that is no answer either.
                const bool redirect =
                    reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
                if (!answered || redirect || reply->property("pelloxRefused").toBool() ||
                    reply->property("pelloxTooLarge").toBool()) {
                    handler(std::nullopt);
                    return;
                }
                QByteArray body = reply->read(MaxBodySize + 1);
                if (body.size() > MaxBodySize) {
                    handler(std::nullopt);
                    return;
                }
                handler(std::move(body));
            });
}

}  // namespace pellox
