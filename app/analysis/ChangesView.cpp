#include "app/analysis/ChangesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/Localization.h"
#include "app/shell/Symbols.h"

namespace pellox {

namespace {

constexpr int SymbolSize = 18;

}  // namespace

ChangesView::ChangesView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 12, 0, 0);
    m_layout->setSpacing(4);
}

QWidget* ChangesView::heading(const QString& text, const QString& detail, Appearance appearance) {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style=\"font-size:15px; font-weight:600; color:%1\">%2</span>"
                                  "%3")
                       .arg(Theme::primaryTextColor().resolve(appearance).name(), text.toHtmlEscaped(),
                            detail.isEmpty()
                                ? QString()
                                : QStringLiteral("<br><span style=\"font-size:12px; color:%1\">%2</span>")
                                      .arg(Theme::secondaryTextColor().name(), detail.toHtmlEscaped())));
    label->setContentsMargins(12, 10, 12, 2);
    return label;
}

QWidget* ChangesView::row(const QString& symbol, const QString& text, const QString& detail,
                          Appearance appearance, const QString& package) {
    // A button when it opens something, so that it takes a tap and the keyboard.
    QWidget* row = package.isEmpty() ? new QWidget : new QPushButton;
    row->setObjectName(QStringLiteral("changeRow"));
    row->setStyleSheet(QStringLiteral("#changeRow { background: %1; border: none; border-radius: 10px; }")
                           .arg(Theme::cardBackgroundColor().resolve(appearance).name()));
    row->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::image(symbol, Theme::accentColor(), SymbolSize, devicePixelRatioF()));
    icon->setFixedSize(SymbolSize, SymbolSize);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setText(QStringLiteral("<span style=\"font-size:14px; color:%1\">%2</span>%3")
                       .arg(Theme::plainTextColor(appearance).name(), text.toHtmlEscaped(),
                            detail.isEmpty()
                                ? QString()
                                : QStringLiteral("<br><span style=\"font-size:12px; color:%1\">%2</span>")
                                      .arg(Theme::secondaryTextColor().name(), detail.toHtmlEscaped())));
    layout->addWidget(label, 1);
    if (auto* button = qobject_cast<QPushButton*>(row)) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(label->sizeHint().height() + 16);
        connect(button, &QPushButton::clicked, this, [this, package] { emit packageTapped(package); });
        m_packageRows.push_back(row);
    }
    return row;
}

void ChangesView::present(const ChangesModel& model, Appearance appearance) {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_packageRows.clear();
    for (const ChangesModel::Rise& rise : model.rises()) {
        m_layout->addWidget(heading(L("changesBeforeRise"), rise.title + QStringLiteral(", ") + rise.dateText,
                                    appearance));
        if (rise.suspects.empty())
            m_layout->addWidget(row(QStringLiteral("info.circle"), L("nothingChanged"), {}, appearance));
        for (const ChangesModel::Suspect& suspect : rise.suspects)
            m_layout->addWidget(row(suspect.symbol, suspect.text, suspect.dateText, appearance, suspect.package));
    }
    if (!model.kernels().empty()) {
        m_layout->addWidget(heading(L("drainPerKernel"), {}, appearance));
        for (const ChangesModel::Kernel& kernel : model.kernels())
            m_layout->addWidget(row(QStringLiteral("gearshape.fill"), kernel.release,
                                    kernel.drain + QStringLiteral(", ") + kernel.seen, appearance));
    }
    setVisible(!model.empty());
}

}  // namespace pellox
