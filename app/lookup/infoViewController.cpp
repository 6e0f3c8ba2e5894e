#include "app/lookup/infoViewController.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/lookup/AppImages.h"
#include "app/lookup/InfoModel.h"
#include "app/overview/mainCell.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/PresentedBar.h"

namespace pellox {

infoViewController::infoViewController(InfoModel& model, OledModeReader oledMode, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_oledMode(std::move(oledMode)),
      m_appearance(Theme::appearance()),
      m_bar(new PresentedBar(model.title(), this)),
      m_imageView(new QLabel) {
    setAutoFillBackground(true);
    m_bar->title()->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_imageView->setFixedSize(IconSize, IconSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 24, 16, 16);
    body->setSpacing(12);
    body->addWidget(m_imageView, 0, Qt::AlignHCenter);
    body->addSpacing(8);
    for (size_t s = 0; s < m_cells.size(); ++s) {
        m_cells[s] = new mainCell;
        m_cells[s]->hide();
        body->addWidget(m_cells[s]);
    }
    body->addStretch(1);
    column->addLayout(body, 1);

    connect(&m_model, &InfoModel::tableChanged, this, &infoViewController::reloadTable);
    applyColours();
    showImage();
    m_model.loadDepiction();
}

mainCell* infoViewController::cell(int section) const {
    if (section < 0 || section >= m_model.numberOfSections()) return nullptr;
    return m_cells[size_t(section)];
}

void infoViewController::showImage() {
    const qreal ratio = devicePixelRatioF();
    const int pixels = int(IconSize * ratio);
    QPixmap source = m_model.image()
                         ? QPixmap::fromImage(*m_model.image())
                         : AppImages::pixmap(QStringLiteral("tweakIcon"), IconSize, ratio);
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), 15 * ratio, 15 * ratio);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(0, 0, pixels, pixels), source, QRectF(source.rect()));
    painter.end();
    out.setDevicePixelRatio(ratio);
    m_imageView->setPixmap(out);
}

void infoViewController::reloadTable() {
    showImage();
    const auto& data = m_model.tableData();
    for (int s = 0; s < int(m_cells.size()); ++s) {
        mainCell* cell = m_cells[size_t(s)];
        if (s >= m_model.numberOfSections()) {
            cell->hide();
            continue;
        }
        cell->title()->setText(data[InfoModel::Titles][s]);
        cell->descriptionText()->setText(data[InfoModel::Descriptions][s]);
        cell->specificValue()->setText(data[InfoModel::Values][s]);
        cell->icon = data[InfoModel::Icons][s];
        cell->applyStyle();
        // A package's name and its maintainer can be long: they wrap rather than shrink or cut.
        cell->specificValue()->setWordWrap(true);
        cell->descriptionText()->setWordWrap(true);
        // Wrapping labels make the card's height follow its width; it keeps its least height.
        cell->setMinimumHeight(cell->minHeight.value_or(0));
        cell->addIcon();
        cell->show();
    }
}

void infoViewController::applyColours() {
    const Appearance appearance = Theme::appearance();
    m_appearance = appearance;
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::screenBackgroundColor(m_oledMode()).resolve(appearance));
    setPalette(p);
    m_bar->applyColours(appearance);
}

QLabel* infoViewController::titleLabel() const {
    return m_bar->title();
}

QPushButton* infoViewController::closeButton() const {
    return m_bar->closeButton();
}

void infoViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyColours();
}

bool infoViewController::event(QEvent* event) {
    if (Theme::changesAppearance(event, m_appearance)) {
        applyColours();
        reloadTable();
    }
    return QWidget::event(event);
}

}  // namespace pellox
