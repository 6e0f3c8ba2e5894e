/*
 * A focusable row that shows a rounded preview picture beside a slightly enlarged name and emits
 * tapped on a left click released inside it, or on Return, Enter or Space.
 */
#include "app/settings/appIconCell.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "app/shell/Rounded.h"

namespace pellox {

appIconCell::appIconCell(QWidget* parent)
    : QWidget(parent), m_iconImage(new QLabel), m_iconName(new QLabel) {
    m_iconImage->setFixedSize(PictureSize, PictureSize);
    QFont name = m_iconName->font();
    // The name is drawn at 1.1 times the widget's default point size.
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
    // A path that does not exist clears the label, so a picture from an earlier call is not left
    // behind.
    if (!QFile::exists(resource)) {
        m_iconImage->clear();
        return;
    }
    // The widget's device pixel ratio goes to Rounded::pixmap together with the 60-pixel size and
    // the corner radius 3.
    const qreal ratio = devicePixelRatioF();
    m_iconImage->setPixmap(Rounded::pixmap(
        PictureSize, 3, ratio,
        [&resource](QPainter& painter, const QRectF& square) {
            QSvgRenderer(resource).render(&painter, square);
        },
        QPainter::Antialiasing));
}

void appIconCell::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only while the pointer is still over the row, so pressing, dragging off and
    // letting go does not tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

void appIconCell::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit tapped();
        // The activating keys stop here. Every other key goes on to QWidget's handler.
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pellox
