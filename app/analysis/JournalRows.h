#pragma once

#include <QString>

#include "app/shell/Theme.h"

class QWidget;

namespace pellox {

// The journal sections' parts, shared by the rises and the sleeps so that both read alike.
namespace JournalRows {

// A section's or an entry's title, with a quieter line under it when `detail` is not empty.
QWidget* heading(const QString& text, const QString& detail, Appearance appearance);

// A card row: `symbol` in the accent colour, `text` and a quieter `detail` under it. A row that
// opens something (`tappable`) is a QPushButton, so that it takes a tap and the keyboard; the
// caller connects it. `pixelRatio` is the screen's, for a sharp symbol.
QWidget* row(const QString& symbol, const QString& text, const QString& detail,
             Appearance appearance, qreal pixelRatio, bool tappable);

}  // namespace JournalRows

}  // namespace pellox
