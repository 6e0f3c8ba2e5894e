#pragma once

#include <QScrollArea>

namespace pellox {

// A tab screen's page that scrolls vertically, as wide as the screen, under a slim indicator over
// the screen's own background rather than a full scroll bar.
class PageScrollArea : public QScrollArea {
public:
    explicit PageScrollArea(QWidget* parent = nullptr);
};

}  // namespace pellox
