/*
 * Draws falling confetti over its parent: particles start above the top edge with random drift,
 * spin and size, move on a 16 ms timer by the real time elapsed, and are dropped once below the
 * bottom. start() spawns a first burst and starts the timer; stop() only ends spawning, and the
 * timer stops itself when the last particle has fallen out. Mouse events pass through it.
 */
#include "app/lookup/ConfettiView.h"

#include <QPainter>
#include <cmath>

namespace pellox {

ConfettiView::ConfettiView(QWidget* parent)
    : QWidget(parent), m_random(QRandomGenerator::global()->generate()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &ConfettiView::step);
}

void ConfettiView::start() {
    m_emitting = true;
    // The first burst shows at once, spread over the upper part of the view.
    const int burst = int(std::max<qreal>(8, width() / 25.0 * m_intensity));
    for (int i = 0; i < burst; ++i) {
        emitParticles(0);
        if (!m_particles.empty())
            m_particles.back().position.ry() = m_random.bounded(height() / 2.0);
    }
    m_clock.start();
    m_frames.start();
}

void ConfettiView::stop() {
    m_emitting = false;
}

void ConfettiView::emitParticles(qreal seconds) {
    // Fractions of a particle carry over in m_pending: at width 400 and intensity 1 the rate is 24
    // a second, about 0.38 per 16 ms frame.
    m_pending += seconds * m_intensity * 6.0 * std::max(1.0, width() / 100.0);
    // A zero-second call always yields exactly one particle, which is how each burst iteration in
    // start() adds one.
    if (seconds == 0) m_pending += 1;
    while (m_pending >= 1) {
        m_pending -= 1;
        Particle p;
        // New particles start 30 pixels above the view, so they fall into sight rather than
        // appearing.
        p.position = QPointF(m_random.bounded(qreal(std::max(1, width()))), -30);
        p.velocity = QPointF(m_random.bounded(80.0) - 40.0, 90.0 + m_random.bounded(120.0));
        p.angle = m_random.bounded(360.0);
        p.spin = m_random.bounded(240.0) - 120.0;
        p.size = 20.0 + m_random.bounded(16.0);
        p.sway = m_random.bounded(6.28);
        m_particles.push_back(p);
    }
}

void ConfettiView::step() {
    // The elapsed time is capped at 100 ms, so a stalled timer does not make the particles jump
    // far.
    const qreal seconds = std::min<qint64>(m_clock.restart(), 100) / 1000.0;
    if (m_emitting) emitParticles(seconds);
    for (Particle& p : m_particles) {
        p.sway += seconds * 3.0;
        p.position += (p.velocity + QPointF(std::sin(p.sway) * 30.0, 0)) * seconds;
        p.angle += p.spin * seconds;
    }
    std::erase_if(m_particles,
                  [this](const Particle& p) { return p.position.y() > height() + 40; });
    if (!m_emitting && m_particles.empty()) m_frames.stop();
    update();
}

void ConfettiView::paintEvent(QPaintEvent*) {
    // Without an image nothing is drawn, but the particles still move and expire.
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Particle& p : m_particles) {
        painter.save();
        painter.translate(p.position);
        painter.rotate(p.angle);
        painter.drawPixmap(QRectF(-p.size / 2, -p.size / 2, p.size, p.size), m_image,
                           QRectF(m_image.rect()));
        painter.restore();
    }
}

}  // namespace pellox
