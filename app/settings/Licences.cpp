#include "app/settings/Licences.h"

#include <QFile>

namespace pellox {

const std::vector<Licence>& Licences::all() {
    // One row per package linked into the app or shipped with it: Qt for the whole interface,
    // the Lato fonts it draws with, AppStream (and GLib, whose functions the icon lookup calls)
    // for the local package index.
    static const std::vector<Licence> licences = {
        {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0"), QStringLiteral(":/licences/Qt.txt"),
         QUrl(QStringLiteral("https://www.gnu.org/licenses/lgpl-3.0.html"))},
        {QStringLiteral("Lato"), QStringLiteral("OFL-1.1"), QStringLiteral(":/licences/Lato.txt"),
         QUrl(QStringLiteral("https://openfontlicense.org/open-font-license-official-text/"))},
        {QStringLiteral("AppStream"), QStringLiteral("LGPL-2.1-or-later"),
         QStringLiteral(":/licences/AppStream.txt"),
         QUrl(QStringLiteral("https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html"))},
        {QStringLiteral("GLib"), QStringLiteral("LGPL-2.1-or-later"),
         QStringLiteral(":/licences/GLib.txt"),
         QUrl(QStringLiteral("https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html"))},
    };
    return licences;
}

QString Licences::text(const Licence& licence) {
    QFile file(licence.textFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace pellox
