/*
 * Lays out the header row's two unlabelled buttons side by side with equal stretch, so each takes
 * half the width, and names the widget after ReuseIdentifier.
 */
#include "app/analysis/headerCell.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace pellox {

headerCell::headerCell(QWidget* parent)
    : QWidget(parent), m_info(new QPushButton), m_clearLog(new QPushButton) {
    setObjectName(QLatin1String(ReuseIdentifier));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(10);
    layout->addWidget(m_info, 1);
    layout->addWidget(m_clearLog, 1);
}

}  // namespace pellox
