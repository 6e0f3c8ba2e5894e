/*
 * Turns a loaded ChangesModel into widgets. present() empties the layout, then adds a heading for
 * each rise followed by its suspect rows, or one nothing-changed row when it has none. It then
 * adds a kernel heading and one row per release. Rows go through row(), which connects each
 * tappable row's click to packageTapped and records the row in m_packageRows, so that list is
 * rebuilt together with the layout on every call.
 */
#include "app/analysis/ChangesView.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/analysis/JournalRows.h"
#include "app/shell/Localization.h"

namespace pellox {

ChangesView::ChangesView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 12, 0, 0);
    m_layout->setSpacing(4);
}

QWidget* ChangesView::row(const QString& symbol, const QString& text, const QString& detail,
                          Appearance appearance, const QString& package) {
    QWidget* row =
        JournalRows::row(symbol, text, detail, appearance, devicePixelRatioF(), !package.isEmpty());
    if (auto* button = qobject_cast<QPushButton*>(row)) {
        // The package is captured by value, so the lambda keeps its own copy after the model's
        // strings are gone or replaced.
        connect(button, &QPushButton::clicked, this, [this, package] { emit packageTapped(package); });
        m_packageRows.push_back(row);
    }
    return row;
}

void ChangesView::present(const ChangesModel& model, Appearance appearance) {
    // Taking item 0 until none is left empties the layout. Deleting each widget also destroys the
    // buttons that m_packageRows points to, which is why that list is cleared right after.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_packageRows.clear();
    for (const ChangesModel::Rise& rise : model.rises()) {
        m_layout->addWidget(JournalRows::heading(
            L("changesBeforeRise"), rise.title + QStringLiteral(", ") + rise.dateText, appearance));
        if (rise.suspects.empty())
            m_layout->addWidget(row(QStringLiteral("info.circle"), L("nothingChanged"), {}, appearance));
        for (const ChangesModel::Suspect& suspect : rise.suspects)
            m_layout->addWidget(row(suspect.symbol, suspect.text, suspect.dateText, appearance, suspect.package));
    }
    if (!model.kernels().empty()) {
        m_layout->addWidget(JournalRows::heading(L("drainPerKernel"), {}, appearance));
        for (const ChangesModel::Kernel& kernel : model.kernels())
            m_layout->addWidget(row(QStringLiteral("gearshape.fill"), kernel.release,
                                    kernel.drain + QStringLiteral(", ") + kernel.seen, appearance));
    }
    setVisible(!model.empty());
}

}  // namespace pellox
