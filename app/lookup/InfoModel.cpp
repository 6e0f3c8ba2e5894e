/*
 * Gathers the info screen's data. The constructor copies the record and takes its image when that
 * image is a QImage. loadDepiction asks the index, may load an icon, and always ends in
 * buildTableData, which fills the Titles, Descriptions and Values columns and emits tableChanged.
 * The Icons column is set up front.
 */
#include "app/lookup/InfoModel.h"

#include "app/lookup/ParcilityParser.h"

namespace pellox {

InfoModel::InfoModel(ParcilityParser& index, TweakRecord dict, QObject* parent)
    : QObject(parent), m_index(index), m_dict(std::move(dict)) {
    // Two symbol names, one for each row that buildTableData adds.
    m_tableData[Icons] = {QStringLiteral("info.circle"), QStringLiteral("magnifyingglass")};
    if (const auto image = TweakFields::shownImage(m_dict)) {
        if (image->typeId() == QMetaType::QImage) m_image = image->value<QImage>();
    }
}

QString InfoModel::flagText(const TweakRecord& record) {
    const auto flag = TweakFields::integer(record, TweakFields::Flag);
    // A missing flag and flag 5 share the plain warning; 2 and 3 get their own wording, and every
    // other value, 1 and 4 included, gives "Error".
    if (!flag || *flag == 5) return QStringLiteral("This tweak may cause battery drain");
    if (*flag == 2) return QStringLiteral("This tweak may cause moderate battery drain");
    if (*flag == 3) return QStringLiteral("This tweak may cause severe battery drain");
    return QStringLiteral("Error");
}

void InfoModel::loadDepiction() {
    m_bundleID = TweakFields::bundleId(m_dict);
    // No identifier means no completion, so the rows are never built.
    if (m_bundleID.isEmpty()) return;
    m_index.fetchDepiction(m_bundleID, this, [this](const depiction& answer, bool success) {
        if (!success) {
            buildTableData();
            return;
        }
        m_tweakName = answer.Name;
        m_author = answer.Author;
        // A record that already holds an image not marked failed skips the icon load.
        const bool hasIcon = m_dict.contains(QLatin1String(TweakFields::Image)) &&
                             TweakFields::string(m_dict, TweakFields::ImageFailed) !=
                                 QLatin1String(TweakFields::Noob);
        if (hasIcon) {
            buildTableData();
            return;
        }
        m_index.loadIcon(answer.Icon, this, [this](std::optional<QImage> image) {
            // A failed load keeps whatever image the record gave, and the rows are still built.
            if (image) m_image = std::move(image);
            buildTableData();
        });
    });
}

void InfoModel::buildTableData() {
    if (m_built) return;
    m_built = true;
    // Each column gets two entries, row 0 for info and row 1 for warnings; for example, warns 3
    // gives Values [name, "3"]. After a failed lookup the author and name are "".
    m_tableData[Titles] << QStringLiteral("Info") << QStringLiteral("Warnings");
    m_tableData[Descriptions] << QStringLiteral("This tweak author is ") + m_author
                              << flagText(m_dict);
    m_tableData[Values] << m_tweakName
                        << QString::number(
                               TweakFields::integer(m_dict, TweakFields::Warns).value_or(0));
    emit tableChanged();
}

}  // namespace pellox
