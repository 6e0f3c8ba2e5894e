#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "app/lookup/TweakRecord.h"

namespace pellox {

class ParcilityParser;

// The tweak info screen's rules, without any widget: the record's title and icon, the package
// index's author and name, and the two rows built from them once. Main thread only.
class InfoModel : public QObject {
    Q_OBJECT
public:
    // Columns of tableData.
    enum Column { Titles = 0, Descriptions = 1, Icons = 2, Values = 3 };

    InfoModel(ParcilityParser& index, TweakRecord dict, QObject* parent = nullptr);

    const TweakRecord& dict() const { return m_dict; }
    // The screen's title: the record's "Bundleid", or "".
    QString title() const { return TweakFields::bundleId(m_dict); }
    // The icon to show; none shows the app's "tweakIcon".
    const std::optional<QImage>& image() const { return m_image; }
    const QString& bundleID() const { return m_bundleID; }
    const QString& tweakName() const { return m_tweakName; }
    const QString& author() const { return m_author; }
    const std::array<QStringList, 4>& tableData() const { return m_tableData; }
    // 0 until the rows are built, then 2.
    int numberOfSections() const { return int(m_tableData[Titles].size()); }

    // The view was loaded: asks the package index about the record's package, then builds the
    // rows. A record without an identifier asks nothing and its list stays empty.
    void loadDepiction();
    // Appends the two rows; does nothing the second time.
    void buildTableData();

    // The warning text of a record's "flag".
    static QString flagText(const TweakRecord& record);

signals:
    void tableChanged();

private:
    ParcilityParser& m_index;
    TweakRecord m_dict;
    QString m_bundleID;
    QString m_tweakName;
    QString m_author;
    std::optional<QImage> m_image;
    std::array<QStringList, 4> m_tableData;
    bool m_built = false;
};

}  // namespace pellox
