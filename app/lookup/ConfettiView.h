#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace pellox {

// Confetti over a screen: pieces of one image that fall, sway and spin. It lets every mouse
// event through. start() begins the shower; stop() lets the pieces in the air fall out and emits
// no new ones; the view stays until its owner removes it.
class ConfettiView : public QWidget {
    Q_OBJECT
public:
    explicit ConfettiView(QWidget* parent = nullptr);

    void setParticleImage(const QPixmap& image) { m_image = image; }
    // Pieces per second for every 100 pixels of width, at 1.0 about 6.
    void setIntensity(qreal intensity) { m_intensity = intensity; }
    void start();
    void stop();
    bool isActive() const { return m_emitting; }
    // Pieces now in the air.
    int particleCount() const { return int(m_particles.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Particle {
        QPointF position;
        QPointF velocity;
        qreal angle;
        qreal spin;
        qreal size;
        qreal sway;
    };
    void step();
    void emitParticles(qreal seconds);

    QPixmap m_image;
    qreal m_intensity = 1.0;
    bool m_emitting = false;
    qreal m_pending = 0;
    std::vector<Particle> m_particles;
    QTimer m_frames;
    QElapsedTimer m_clock;
    QRandomGenerator m_random;
};

}  // namespace pellox
