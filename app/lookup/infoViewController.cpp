/*
 * Builds the info screen: a presented bar titled by the model, a centred icon, and two statistics
 * cells that start hidden. The constructor connects the model's tableChanged to reloadTable,
 * applies colours and the icon, then asks the model for its depiction. Each later change redraws
 * the icon and fills only the cells that the model's section count covers.
 */
#include "app/lookup/infoViewController.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/lookup/InfoModel.h"
#include "app/shell/AppImages.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/PresentedBar.h"
#include "app/shell/Rounded.h"
#include "app/shell/mainCell.h"

namespace pellox {

infoViewController::infoViewController(InfoModel& model, const AppSettings* settings,
                                       QWidget* parent)
    : Screen(settings, parent),
      m_model(model),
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
    // The cells exist from the start but stay hidden until reloadTable knows how many sections the
    // model has.
    for (size_t s = 0; s < m_cells.size(); ++s) {
        m_cells[s] = new mainCell;
        m_cells[s]->hide();
        body->addWidget(m_cells[s]);
    }
    body->addStretch(1);
    column->addLayout(body, 1);

    // The connection is made before loadDepiction runs, so a tableChanged it emits, even at once,
    // is not missed.
    connect(&m_model, &InfoModel::tableChanged, this, &infoViewController::reloadTable);
    refreshColours();
    showImage();
    m_model.loadDepiction();
}

mainCell* infoViewController::cell(int section) const {
    // Sections past the model's current count give nullptr even though their widget exists, so
    // callers only reach cells that hold data.
    if (section < 0 || section >= m_model.numberOfSections()) return nullptr;
    return m_cells[size_t(section)];
}

void infoViewController::showImage() {
    const qreal ratio = devicePixelRatioF();
    // Without a model image, the bundled icon is used at the screen's pixel ratio. Either source
    // is rounded to 96 px with a corner radius of 15.
    QPixmap source = m_model.image()
                         ? QPixmap::fromImage(*m_model.image())
                         : AppImages::pixmap(QStringLiteral("tweakIcon"), IconSize, ratio);
    m_imageView->setPixmap(Rounded::pixmap(source, IconSize, 15, ratio));
}

void infoViewController::reloadTable() {
    showImage();
    const auto& data = m_model.tableData();
    for (int s = 0; s < int(m_cells.size()); ++s) {
        mainCell* cell = m_cells[size_t(s)];
        // Cells beyond the model's sections are hidden, not removed, so a later reload with more
        // sections shows them again.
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

void infoViewController::applyColours(Appearance appearance) {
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
    refreshColours();
}

}  // namespace pellox
