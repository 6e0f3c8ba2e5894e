#include "app/overview/pelloxViewController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/overview/OverviewModel.h"
#include "app/overview/customUIView.h"
#include "app/overview/mainCell.h"
#include "app/shell/BlurEffectView.h"
#include "app/shell/Dialogs.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/Localization.h"
#include "app/shell/Symbols.h"
#include "app/shell/Theme.h"

namespace pellox {

pelloxViewController::pelloxViewController(OverviewModel& model, pelloxServerController& service,
                                           QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_service(service),
      m_appearance(Theme::appearance()),
      m_heading(new QLabel(L("overviewHeading"))),
      m_subheading(new QLabel(L("overviewSubheading"))),
      m_updateView(new QWidget),
      m_blurView(new customUIView(m_updateView)),
      m_updateImage(new QLabel),
      m_updateText(new FittingLabel),
      m_bannerButton(new QPushButton(m_updateView)),
      m_tableView(new QScrollArea),
      m_timer(new QTimer(this)) {
    setAutoFillBackground(true);
    QFont headingFont = font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 2.3);
    headingFont.setWeight(QFont::Bold);
    m_heading->setFont(headingFont);

    // The banner: a frosted background, the symbol and the text, and a flat button over all.
    m_updateView->setMinimumHeight(64);
    auto* bannerLayout = new QHBoxLayout(m_updateView);
    bannerLayout->setContentsMargins(16, 12, 16, 12);
    bannerLayout->setSpacing(12);
    m_updateImage->setFixedSize(30, 30);
    m_updateImage->setAlignment(Qt::AlignCenter);
    QFont bannerFont = font();
    bannerFont.setWeight(QFont::DemiBold);
    m_updateText->setFont(bannerFont);
    bannerLayout->addWidget(m_updateImage);
    bannerLayout->addWidget(m_updateText, 1);
    m_blurView->setCornerRadius(16);
    m_blurView->lower();
    m_bannerButton->setFlat(true);
    m_bannerButton->setCursor(Qt::PointingHandCursor);
    m_bannerButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; }"));
    m_updateView->installEventFilter(this);

    // The table: one card per statistic, in a scrolling column without bars or frame.
    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(16, 4, 16, 16);
    cards->setSpacing(10);
    for (auto& cell : m_cells) {
        cell = new mainCell;
        cards->addWidget(cell);
    }
    cards->addStretch(1);
    m_tableView->setWidget(content);
    m_tableView->setWidgetResizable(true);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 16, 20, 8);
    header->setSpacing(2);
    header->addWidget(m_heading);
    header->addWidget(m_subheading);
    auto* banner = new QVBoxLayout;
    banner->setContentsMargins(16, 4, 16, 8);
    banner->addWidget(m_updateView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(banner);
    layout->addWidget(m_tableView, 1);

    connect(&m_model, &OverviewModel::tableChanged, this, &pelloxViewController::reloadTable);
    connect(&m_model, &OverviewModel::bannerChanged, this, &pelloxViewController::showBanner);
    connect(&m_model, &OverviewModel::segueRequested, this, &pelloxViewController::segueRequested);
    connect(&m_model, &OverviewModel::alertRequested, this,
            [this](const QString& title, const QString& message, const QString& button) {
                Dialogs::instance().alert(this, title, message, button);
            });
    connect(m_bannerButton, &QPushButton::clicked, this, [this] { m_model.bannerButton(); });

    // What the screen does once its view is loaded.
    m_model.setThePellox();
    m_updateView->hide();
    m_blurView->hide();
    m_bannerButton->setEnabled(false);
    m_model.checkForUpdate();
    connect(m_timer, &QTimer::timeout, this, [this] { m_model.loopyThings(); });
    m_timer->start(OverviewModel::BeatIntervalMs);
    applyColours();
}

void pelloxViewController::stopTimer() {
    m_timer->stop();
}

void pelloxViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyColours();
    // Appearing: posted to run after the screen is on show, as a did-appear step does.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) m_model.viewDidAppear();
    });
}

bool pelloxViewController::event(QEvent* event) {
    // Sent to every widget on a palette change; QWidget does not pass it to changeEvent().
    if (event->type() == QEvent::ApplicationPaletteChange) {
        const Appearance now = Theme::appearance();
        if (now != m_appearance) {
            applyColours();
            reloadTable();
        }
    }
    return QWidget::event(event);
}

void pelloxViewController::applyColours() {
    const Appearance appearance = Theme::appearance();
    m_appearance = appearance;
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::screenBackgroundColor(m_service).resolve(appearance));
    setPalette(p);
    const QColor text = Theme::primaryTextColor().resolve(appearance);
    Theme::setTextColour(m_heading, text);
    Theme::setTextColour(m_subheading, QColor(142, 142, 147));
    Theme::setTextColour(m_updateText, Theme::primaryTextColor().resolve(appearance));
    m_blurView->setBackground(Theme::cardBackgroundColor().resolve(appearance));
}

bool pelloxViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_updateView && event->type() == QEvent::Resize) {
        m_blurView->setGeometry(m_updateView->rect());
        m_bannerButton->setGeometry(m_updateView->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void pelloxViewController::reloadTable() {
    const auto& rows = m_model.figures().rows();
    for (size_t s = 0; s < rows.size(); ++s) {
        mainCell* cell = m_cells[s];
        cell->title()->setText(OverviewModel::display(rows[s].title));
        cell->descriptionText()->setText(OverviewModel::display(rows[s].description));
        cell->specificValue()->setText(OverviewModel::display(rows[s].value));
        cell->icon = QString::fromStdString(rows[s].icon);
        cell->applyStyle();
        cell->addIcon();
    }
}

void pelloxViewController::showBanner() {
    const OverviewModel::Banner& banner = m_model.banner();
    if (!banner.shown) return;
    m_updateView->show();
    m_blurView->show();
    m_updateImage->setPixmap(
        Symbols::image(banner.image, Theme::accentColor(), 26, devicePixelRatioF()));
    m_updateText->setText(banner.text);
    m_updateText->setShrinkToFit(true);
    if (!Theme::reducedTransparency()) {
        for (auto* old : m_blurView->findChildren<BlurEffectView*>(Qt::FindDirectChildrenOnly))
            delete old;
        (new BlurEffectView(m_blurView))->show();
    } else {
        m_blurView->setBackground(Theme::cardBackgroundColor().resolve(Theme::appearance()));
    }
    m_bannerButton->setEnabled(banner.url.has_value());
    m_bannerButton->raise();
}

}  // namespace pellox
