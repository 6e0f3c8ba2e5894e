/*
 * Builds the onboarding screen: one page per model page (picture, title, text) inside the pager,
 * with an overlay of page dots and the skip and continue buttons pinned over the pager's bottom
 * edge. Every positionChanged from the pager runs updateOverlay, which asks
 * OnboardingModel::overlayFor for the current page, the button titles and whether continue closes
 * the screen. The buttons then move the pager or close through the model. The model's segue
 * requests are passed on as this widget's signal, and its banner requests are shown here.
 */
#include "app/intro/onboardingViewController.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/intro/InAppBanner.h"
#include "app/intro/OnboardingModel.h"
#include "app/intro/OnboardingPager.h"

namespace pellox {

namespace {

// The page's picture, drawn from the app's artwork, clipped to corners of radius 10.
class PageImage final : public QWidget {
public:
    // An artwork name with no matching resource leaves the renderer invalid, so paintEvent draws
    // nothing inside the clip.
    explicit PageImage(const QString& name)
        : m_renderer(QStringLiteral(":/images/%1.svg").arg(name)) {
        setMinimumSize(160, 160);
        setMaximumSize(336, 336);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The largest centred square: a 300×200 widget gives side 200 at x 50, y 0.
        const int side = std::min(width(), height());
        const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(square, 10, 10);
        painter.setClipPath(clip);
        if (m_renderer.isValid()) m_renderer.render(&painter, square);
    }

private:
    QSvgRenderer m_renderer;
};

// The dots under the pages: one per page, the current one filled.
class PageDots final : public QWidget {
public:
    // Dots have radius 4 and sit on the vertical middle of this fixed 16-pixel strip.
    explicit PageDots(int count) : m_count(count) { setFixedHeight(16); }
    void setCurrent(int page) {
        m_current = page;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double step = 16;
        // The first dot is placed so the row is centred: 3 dots in a width of 100 start at 50 − 16
        // = 34, giving 34, 50 and 66.
        double x = width() / 2.0 - step * (m_count - 1) / 2.0;
        for (int i = 0; i < m_count; ++i, x += step) {
            painter.setBrush(i == m_current ? QColor(Qt::white) : QColor(255, 255, 255, 110));
            painter.drawEllipse(QPointF(x, height() / 2.0), 4, 4);
        }
    }

private:
    int m_count;
    int m_current = 0;
};

// The label is created without a parent; the page layout it is added to takes ownership.
QLabel* whiteLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    return label;
}

// With a transparent, borderless button, keyboard focus is shown only by the underline.
QString buttonStyle() {
    return QStringLiteral(
        "QPushButton { color: white; background: transparent; border: none; padding: 8px 14px; }"
        "QPushButton:focus { text-decoration: underline; }");
}

}  // namespace

QFont onboardingViewController::latoFont(const QString& face, int pixels) {
    // Being static, the family check runs once per process, so Lato installed after that first
    // call is not picked up.
    static const bool installed = QFontDatabase::families().contains(QStringLiteral("Lato"));
    QFont font = installed ? QFont(QStringLiteral("Lato")) : QFont();
    // Any face other than "Heavy" or "Bold", including an unknown one, gets the normal weight.
    if (face == QLatin1String("Heavy")) {
        font.setWeight(QFont::ExtraBold);
    } else if (face == QLatin1String("Bold")) {
        font.setWeight(QFont::Bold);
    } else {
        font.setWeight(QFont::Normal);
    }
    font.setPixelSize(pixels);
    return font;
}

// The pager and the overlay are direct children placed by resizeEvent, not by a layout; the dots
// and buttons have no parent until the overlay's layout adopts them at the end of the constructor.
onboardingViewController::onboardingViewController(OnboardingModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_pager(new OnboardingPager(this)),
      m_overlay(new QWidget(this)),
      m_dots(new PageDots(OnboardingModel::PageCount)),
      m_skip(new QPushButton),
      m_continue(new QPushButton) {
    m_pager->setBackgroundColor(QColor::fromRgbF(0.11f, 0.11f, 0.12f));
    std::vector<QWidget*> pages;
    for (int i = 0; i < OnboardingModel::PageCount; ++i) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // The large bottom margin keeps the text clear of the overlay that is drawn over each
        // page's lower part.
        layout->setContentsMargins(32, 48, 32, 110);
        layout->setSpacing(14);
        // The picture, the title and the text stay together, in the middle of the page.
        layout->addStretch(1);
        layout->addWidget(new PageImage(m_model.imagesArray().value(i)), 3);
        layout->addSpacing(20);
        layout->addWidget(
            whiteLabel(m_model.titleArray().value(i), latoFont(QStringLiteral("Heavy"), 24)));
        layout->addWidget(
            whiteLabel(m_model.subTitleArray().value(i), latoFont(QStringLiteral("Regular"), 16)));
        layout->addStretch(1);
        pages.push_back(page);
    }
    m_pager->setPages(pages);

    m_skip->setFont(latoFont(QStringLiteral("Heavy"), 16));
    m_continue->setFont(latoFont(QStringLiteral("Bold"), 16));
    for (QPushButton* button : {m_skip, m_continue}) {
        button->setStyleSheet(buttonStyle());
        button->setCursor(Qt::PointingHandCursor);
    }
    // Skip only moves the pager; the overlay follows through positionChanged while the animation
    // runs.
    connect(m_skip, &QPushButton::clicked, this,
            [this] { m_pager->goToPage(OnboardingModel::skipTarget(), true); });
    connect(m_continue, &QPushButton::clicked, this, &onboardingViewController::handleContinue);
    connect(m_pager, &OnboardingPager::positionChanged, this,
            &onboardingViewController::updateOverlay);
    connect(&m_model, &OnboardingModel::segueRequested, this,
            &onboardingViewController::segueRequested);
    connect(&m_model, &OnboardingModel::bannerRequested, this,
            [this](const QString& title, int style) { InAppBanner::show(this, title, style); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_skip);
    bar->addStretch(1);
    bar->addWidget(m_continue);
    auto* overlay = new QVBoxLayout(m_overlay);
    overlay->setContentsMargins(12, 0, 12, 18);
    overlay->addWidget(m_dots);
    overlay->addLayout(bar);
    // The overlay is filled for page 0 by hand, because the pager reports a position only once it
    // moves.
    updateOverlay(0);
    // Focus goes to the pager so the arrow keys turn pages right away.
    m_pager->setFocus();
}

void onboardingViewController::viewDidLoad() {
    m_model.viewDidLoad();
}

// Runs for every fractional position during a drag or animation; overlayFor decides which page
// counts as current.
void onboardingViewController::updateOverlay(double position) {
    const OnboardingModel::Overlay overlay = OnboardingModel::overlayFor(position);
    m_currentPage = overlay.currentPage;
    m_continueTag = overlay.continueTag;
    m_continueCloses = overlay.continueCloses;
    static_cast<PageDots*>(m_dots)->setCurrent(overlay.currentPage);
    m_continue->setText(overlay.continueTitle);
    m_skip->setText(overlay.skipTitle);
    // Hidden, the skip button keeps its place, so that continue does not jump.
    QSizePolicy keep = m_skip->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_skip->setSizePolicy(keep);
    m_skip->setVisible(!overlay.skipHidden);
}

// The target and the closing flag come from the last updateOverlay, so they match the overlay
// currently shown.
void onboardingViewController::handleContinue() {
    m_pager->goToPage(OnboardingModel::continueTarget(m_continueTag), true);
    if (m_continueCloses) m_model.closeWithSender();
}

// The top 18 % is a flat fill in the gradient's starting colour, so no seam shows where the
// gradient begins.
void onboardingViewController::paintEvent(QPaintEvent*) {
    // The blue gradient, lighter at the top; it starts 18 % down.
    QLinearGradient gradient(QPointF(width() / 2.0, height() * 0.18),
                             QPointF(width() / 2.0, height()));
    gradient.setColorAt(0, QColor(166, 172, 236));
    gradient.setColorAt(1, QColor(69, 127, 202));
    QPainter painter(this);
    painter.fillRect(rect(), QColor(166, 172, 236));
    painter.fillRect(QRectF(0, height() * 0.18, width(), height()), gradient);
}

// The pager fills the whole widget, and the overlay takes its preferred height at the bottom;
// raise() keeps it stacked above the pager.
void onboardingViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pager->setGeometry(rect());
    const int overlayHeight = m_overlay->sizeHint().height();
    m_overlay->setGeometry(0, height() - overlayHeight, width(), overlayHeight);
    m_overlay->raise();
}

}  // namespace pellox
