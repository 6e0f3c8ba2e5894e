#pragma once

#include <QString>
#include <QUrl>
#include <array>
#include <optional>

namespace pellox {

// The settings screen's external links and the pictures of its credit rows: settings of the
// build, each overridden by an environment variable of the same name, and empty by default. A
// link that is not set, or not a web or mail address, is no link: its row is not offered.
class SettingsLinks {
public:
    // The link rows, in the screen's order.
    enum Link { Account, CreditOne, CreditTwo, Donation, Community, Support, LinkCount };
    // The rows with a picture, in the order the pictures are fetched.
    enum Picture { AccountPicture, CreditOnePicture, CreditTwoPicture, PictureCount };

    // The build's values, each replaced by its environment variable when that is set.
    static SettingsLinks configured();
    // The variable (and build setting) behind a link or a picture, e.g. "PELLOX_DONATION_URL".
    static const char* variable(Link link);
    static const char* variable(Picture picture);

    void set(Link link, const QString& value) { m_links[link] = value; }
    void set(Picture picture, const QString& value) { m_pictures[picture] = value; }

    // The address a link row opens: an http or https address, or for Support a mailto: address
    // made from the configured e-mail address (a value that already starts with "mailto:" is
    // taken as it is). Nothing when the setting is empty or not such an address.
    std::optional<QUrl> link(Link link) const;
    // The picture's address: http or https only; nothing otherwise.
    std::optional<QUrl> picture(Picture picture) const;
    // How a link row names its target under its title: the address without its scheme.
    QString shownTarget(Link link) const;

private:
    std::array<QString, LinkCount> m_links;
    std::array<QString, PictureCount> m_pictures;
};

}  // namespace pellox
