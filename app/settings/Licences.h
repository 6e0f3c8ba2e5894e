#pragma once

#include <QString>
#include <QUrl>
#include <vector>

namespace pellox {

// The open-source packages the app itself is built with or ships, each with its licence: the
// text, shipped among the app's resources, and the licence's web address.
struct Licence {
    QString package;
    QString licence;   // its short name, e.g. "LGPL-3.0"
    QString textFile;  // a resource path, ":/licences/<package>.txt"
    QUrl address;
};

class Licences {
public:
    static const std::vector<Licence>& all();
    // The licence's text; empty when the resource is missing.
    static QString text(const Licence& licence);
};

}  // namespace pellox
