/*
 * Fetches package data from the package-index server over HTTP. urlFor builds one request address
 * per identifier, and get sends it through the object's network manager with a transfer time-out
 * and the ReplyGuard policy, then hands the capped body to a handler when the reply finishes.
 * fetchIcon and fetchDepiction fetch the same address and decode it with decodeDepiction; they
 * differ only in what they pass on. loadIcon fetches an icon address and decodes the bytes on a
 * pool thread through MainThreadDelivery. Each handler is skipped when a context was given and is
 * gone by the time the reply finishes.
 */
#include "app/lookup/HttpPackageIndex.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "app/lookup/MainThreadDelivery.h"
#include "app/net/ReplyGuard.h"

namespace pellox {

namespace {

// The scheme is lowered first, so "HTTPS" passes as well; a file or relative address fails on
// scheme or empty host.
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
    // The slash is encoded too, so "a/b" becomes the single segment "a%2Fb" and cannot climb into
    // another path.
    const QString path =
        QStringLiteral("/db/package/") + QString::fromLatin1(QUrl::toPercentEncoding(identifier));
    // A malformed base fails StrictMode and a non-web base fails isWeb; either way no request
    // forms and no completion is ever called.
    QUrl url(m_baseUrl + path, QUrl::StrictMode);
    if (!url.isValid() || !isWeb(url)) return std::nullopt;
    return url;
}

void HttpPackageIndex::get(const QUrl& url, QObject* context, BodyHandler handler) {
    QNetworkRequest request(url);
    // The transfer is aborted once it stalls for TimeoutMs (60 s).
    request.setTransferTimeout(TimeoutMs);
    // An icon may live on another host than the index, but no redirect leads on from where it
    // was named to live.
    ReplyGuard::setPolicy(request);
    QNetworkReply* reply = m_network.get(request);
    ReplyGuard::watch(reply, url, MaxBodySize);
    // A null context means "always deliver", so hasContext is kept apart from the guard, which
    // reads null both for "none given" and for "destroyed".
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, guard, hasContext = context != nullptr, handler = std::move(handler)] {
                         // Scheduled before the context check, so the reply is freed even when the
                         // handler is skipped.
                         reply->deleteLater();
                         if (hasContext && guard.isNull()) return;
                         handler(ReplyGuard::body(reply, MaxBodySize));
                     });
}

void HttpPackageIndex::fetchIcon(const QString& identifier, QObject* context,
                                 IconCompletion completion) {
    const std::optional<QUrl> url = urlFor(identifier);
    if (!url) return;
    get(*url, context, [completion = std::move(completion)](std::optional<QByteArray> body) {
        const depiction answer = decodeDepiction(body);
        // A failed lookup gives "" and false; a successful one may still give "Noob".
        completion(answer.Success ? answer.Icon : QString(), answer.Success);
    });
}

void HttpPackageIndex::fetchDepiction(const QString& identifier, QObject* context,
                                      DepictionCompletion completion) {
    const std::optional<QUrl> url = urlFor(identifier);
    if (!url) return;
    get(*url, context, [completion = std::move(completion)](std::optional<QByteArray> body) {
        const depiction answer = decodeDepiction(body);
        completion(answer, answer.Success);
    });
}

void HttpPackageIndex::loadIcon(const QString& address, QObject* context,
                                ImageCompletion completion) {
    // An address from the server could name a file of this machine: only the web is fetched.
    const QUrl url(address, QUrl::StrictMode);
    // Here the completion runs at once, inside this call, and not later on the event loop as on
    // the fetch path.
    if (!url.isValid() || !isWeb(url)) {
        completion(std::nullopt);
        return;
    }
    get(url, context,
        [context, completion = std::move(completion)](std::optional<QByteArray> body) mutable {
            if (!body) {
                completion(std::nullopt);
                return;
            }
            // Decoding runs on the global pool so a large image does not stall the main thread.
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
