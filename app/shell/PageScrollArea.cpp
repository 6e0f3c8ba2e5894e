/*
 * Sets a QScrollArea up as a full-width vertical page: the content widget is resized to the
 * viewport, horizontal scrolling is off, and the vertical bar is restyled as a thin handle on a
 * transparent track.
 */
#include "app/shell/PageScrollArea.h"

#include <QScrollBar>

namespace pellox {

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With zero-height step buttons and transparent pages, only the rounded handle stays visible.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 3px 4px 2px; }"
        "QScrollBar::handle:vertical { background: rgba(142, 142, 147, 170); border-radius: 2px;"
        " min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // Without its own fill, the viewport lets the screen's background show behind the page.
    viewport()->setAutoFillBackground(false);
}

}  // namespace pellox
