/*
 * Resolves the settings screen's link and picture addresses. configured() fills parallel arrays
 * indexed by the Link and Picture enums, taking each value from its environment variable or else
 * from the build's value. link, picture and shownTarget check the stored text on every call, so a
 * bad value turns into nothing rather than an error. The four tables here must stay in the enums'
 * order.
 */
#include "app/settings/SettingsLinks.h"

namespace pellox {

namespace {

// Index i of this table and of LinkDefaults belong to the same Link; reordering one without the
// other pairs a variable with another row's build value.
constexpr std::array<const char*, SettingsLinks::LinkCount> LinkVariables = {
    "PELLOX_ACCOUNT_URL",  "PELLOX_CREDIT_ONE_URL", "PELLOX_CREDIT_TWO_URL",
    "PELLOX_DONATION_URL", "PELLOX_COMMUNITY_URL",  "PELLOX_SUPPORT_EMAIL",
};
constexpr std::array<const char*, SettingsLinks::LinkCount> LinkDefaults = {
    PELLOX_ACCOUNT_URL,  PELLOX_CREDIT_ONE_URL, PELLOX_CREDIT_TWO_URL,
    PELLOX_DONATION_URL, PELLOX_COMMUNITY_URL,  PELLOX_SUPPORT_EMAIL,
};
constexpr std::array<const char*, SettingsLinks::PictureCount> PictureVariables = {
    "PELLOX_ACCOUNT_PICTURE_URL", "PELLOX_CREDIT_ONE_PICTURE_URL", "PELLOX_CREDIT_TWO_PICTURE_URL"};
constexpr std::array<const char*, SettingsLinks::PictureCount> PictureDefaults = {
    PELLOX_ACCOUNT_PICTURE_URL, PELLOX_CREDIT_ONE_PICTURE_URL, PELLOX_CREDIT_TWO_PICTURE_URL};

QString setting(const char* variable, const char* built) {
    QString value = qEnvironmentVariable(variable);
    // An empty variable counts as unset, so it cannot clear a build value; whitespace is trimmed
    // from either source.
    if (value.isEmpty()) value = QString::fromUtf8(built);
    return value.trimmed();
}

std::optional<QUrl> webAddress(const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    const QUrl url(value, QUrl::StrictMode);
    // A host is required, so a value with a scheme but no host, or a bare path, yields nothing;
    // after that only http and https pass.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        return std::nullopt;
    }
    return url;
}

}  // namespace

SettingsLinks SettingsLinks::configured() {
    SettingsLinks links;
    for (int i = 0; i < LinkCount; ++i) {
        links.m_links[size_t(i)] = setting(LinkVariables[size_t(i)], LinkDefaults[size_t(i)]);
    }
    for (int i = 0; i < PictureCount; ++i) {
        links.m_pictures[size_t(i)] =
            setting(PictureVariables[size_t(i)], PictureDefaults[size_t(i)]);
    }
    return links;
}

const char* SettingsLinks::variable(Link link) {
    return LinkVariables[size_t(link)];
}

const char* SettingsLinks::variable(Picture picture) {
    return PictureVariables[size_t(picture)];
}

std::optional<QUrl> SettingsLinks::link(Link link) const {
    const QString& value = m_links[size_t(link)];
    // Every row other than Support must be a web address.
    if (link != Support) return webAddress(value);
    if (value.isEmpty()) return std::nullopt;
    QString address = value;
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) address.remove(0, 7);
    // One plain address: no second recipient, no header smuggled in after a '?'.
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Exactly one '@', neither first nor last: "a@b" passes, while "@b", "a@" and "a@b@c" yield
    // nothing.
    if (at <= 0 || at == address.size() - 1 || address.count(QLatin1Char('@')) != 1) {
        return std::nullopt;
    }
    for (QChar c : address) {
        if (c.isSpace() || c == QLatin1Char('?') || c == QLatin1Char(',') ||
            c == QLatin1Char('<') || c == QLatin1Char('>')) {
            return std::nullopt;
        }
    }
    // The address goes in as the path of a URL built piece by piece, so it is never parsed as a
    // whole URL string.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    return url;
}

std::optional<QUrl> SettingsLinks::picture(Picture picture) const {
    return webAddress(m_pictures[size_t(picture)]);
}

QString SettingsLinks::shownTarget(Link row) const {
    const std::optional<QUrl> url = link(row);
    if (!url) return {};
    // A mail row shows the bare address without "mailto:".
    if (url->scheme() == QLatin1String("mailto")) return url->path();
    QString shown = url->toDisplayString(QUrl::RemoveScheme | QUrl::StripTrailingSlash);
    while (shown.startsWith(QLatin1Char('/'))) shown.remove(0, 1);
    return shown;
}

}  // namespace pellox
