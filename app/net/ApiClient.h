#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string_view>

#include "common/ApiProtocol.h"

class QNetworkAccessManager;

namespace pellox {

class pelloxServerController;

// A name of the API protocol (common/ApiProtocol.h) as Qt text.
constexpr QLatin1String apiName(std::string_view name) {
    return QLatin1String(name.data(), qsizetype(name.size()));
}

// The common request to the product's API server: GET base + path with a 60-second transfer
// time-out and the headers "Authorization" (the service's device identifier, or "Error") and
// "tweakVersion" = "1.3". A redirect is followed only within the request's origin (scheme, host
// and port); one to another origin is not sent and counts as no answer. The reply handler gets
// the body, or nothing when no answer came (network failure, time-out, a redirect not followed)
// or the body is larger than MaxBodySize; the status is not looked at. Replies arrive on the main
// thread; none is delivered after `context` is destroyed.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using BodyHandler = std::function<void(std::optional<QByteArray> body)>;

    static constexpr qint64 MaxBodySize = 4 * 1024 * 1024;
    static constexpr int TimeoutMs = 60'000;
    static constexpr const char* ApiVersion = ApiProtocol::Header::TweakVersionValue.data();

    ApiClient(pelloxServerController& service, QString baseUrl, QObject* parent = nullptr);

    const QString& baseUrl() const { return m_baseUrl; }

    // The URL base + path, or nothing when that text does not form a valid URL.
    std::optional<QUrl> urlFor(const QString& path) const;
    // Sends the common request for base + path; false (and no request) when no URL forms.
    bool get(const QString& path, QObject* context, BodyHandler handler);
    // The same request for a URL built by the caller.
    void get(const QUrl& url, QObject* context, BodyHandler handler);

signals:
    // After a request's handler has run (or was skipped because its context is gone).
    void requestFinished();

private:
    pelloxServerController& m_service;
    QString m_baseUrl;
    QNetworkAccessManager* m_network;
};

}  // namespace pellox
