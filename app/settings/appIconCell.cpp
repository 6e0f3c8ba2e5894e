#include "app/settings/appIconCell.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace pellox {

appIconCell::appIconCell(QWidget* parent)
    : QWidget(parent), m_iconImage(new QLabel), m_iconName(new QLabel) {
    m_iconImage->setFixedSize(PictureSize, PictureSize);
    QFont name = m_iconName->font();
    name.setPointSizeF(name.pointSizeF() * 1.1);
    m_iconName->setFont(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    layout->addWidget(m_iconImage);
    layout->addWidget(m_iconName, 1, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void appIconCell::setPicture(const QString& resource) {
    if (!QFile::exists(resource)) {
        m_iconImage->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const int pixels = int(PictureSize * ratio);
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), 3 * ratio, 3 * ratio);
    painter.setClipPath(clip);
    QSvgRenderer(resource).render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    out.setDevicePixelRatio(ratio);
    m_iconImage->setPixmap(out);
}

void appIconCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

void appIconCell::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pellox
