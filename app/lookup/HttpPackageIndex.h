#pragma once

#include <QNetworkAccessManager>
#include <QUrl>
#include <optional>

#include "app/lookup/ParcilityParser.h"

namespace pellox {

// The package-index server: GET base + "/db/package/" + the identifier as one percent-encoded
// path segment, 60-second transfer time-out, none of the app's headers, redirects only within
// the server's origin. Icons are fetched only over http and https, at most MaxBodySize bytes,
// and redirects only within the icon address's own origin.
class HttpPackageIndex final : public ParcilityParser {
public:
    static constexpr qint64 MaxBodySize = 4 * 1024 * 1024;
    static constexpr int TimeoutMs = 60'000;

    explicit HttpPackageIndex(QString baseUrl);

    // The request address for `identifier`, or nothing when none forms ("." and ".." included,
    // which no encoding keeps from being read as path steps).
    std::optional<QUrl> urlFor(const QString& identifier) const;

    void fetchIcon(const QString& identifier, QObject* context, IconCompletion completion) override;
    void fetchDepiction(const QString& identifier, QObject* context,
                        DepictionCompletion completion) override;
    void loadIcon(const QString& address, QObject* context, ImageCompletion completion) override;

private:
    using BodyHandler = std::function<void(std::optional<QByteArray>)>;
    // Fetches `url`; the handler gets the body, or nothing on no answer or an oversized body.
    void get(const QUrl& url, QObject* context, BodyHandler handler);

    QString m_baseUrl;
    QNetworkAccessManager m_network;
};

}  // namespace pellox
