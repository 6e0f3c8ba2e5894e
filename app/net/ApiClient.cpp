/*
 * Builds and sends the app's authenticated GET requests. urlFor() turns base plus path into a URL
 * and refuses one without a scheme or host; the path overload of get() sends nothing when no URL
 * forms. The URL overload sets the headers, hands the redirect and size checks to ReplyGuard, and
 * answers through the handler. requestFinished follows on every finished reply, whether the
 * handler ran or its context was gone.
 */
#include "app/net/ApiClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include "app/client/pelloxServerController.h"
#include "app/net/ReplyGuard.h"

namespace pellox {

namespace {

QByteArray bytes(std::string_view text) {
    // Copies exactly size() bytes, so a view without a terminating zero is read correctly.
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

ApiClient::ApiClient(pelloxServerController& service, QString baseUrl, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_baseUrl(std::move(baseUrl)),
      m_network(new QNetworkAccessManager(this)) {}

std::optional<QUrl> ApiClient::urlFor(const QString& path) const {
    QUrl url(m_baseUrl + path, QUrl::StrictMode);
    // StrictMode rejects malformed text; a result such as "/x" from an empty base has no scheme or
    // host and is refused.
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
    // No identifier, or one that is not a string, sends the Unidentified value instead.
    const std::string* id = udid ? udid->string() : nullptr;
    namespace Header = ApiProtocol::Header;
    request.setRawHeader(bytes(Header::Authorization),
                         id ? QByteArray::fromStdString(*id) : bytes(Header::Unidentified));
    request.setRawHeader(bytes(Header::TweakVersion), ApiVersion);
    // Each redirect is checked against the request's own origin: the headers carry the device
    // identifier, which must never reach another host, port or scheme.
    ReplyGuard::setPolicy(request);
    QNetworkReply* reply = m_network->get(request);
    ReplyGuard::watch(reply, url, MaxBodySize);
    QPointer<QObject> guard(context);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, guard, hasContext = context != nullptr, handler = std::move(handler)] {
                // Scheduled first, so the reply is freed on every path, including the early return
                // below.
                reply->deleteLater();
                const auto done = qScopeGuard([this] { emit requestFinished(); });
                // A null context opts out of this check; only a context that existed and was then
                // destroyed skips the handler.
                if (hasContext && guard.isNull()) return;
                handler(ReplyGuard::body(reply, MaxBodySize));
            });
}

}  // namespace pellox
