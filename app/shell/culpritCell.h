#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QTimer;

namespace pellox {

// One tweak record in a list: its text, a round badge whose colour and symbol tell the record's
// flag, and the tweak's icon. The owning screen fills `flag`, the text and the icon, then calls
// configure() and, for one package, startColourCycling(). Main thread only.
class culpritCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* ReuseIdentifier = "culpritCell";
    static constexpr int CyclingIntervalMs = 250;
    static constexpr int BadgeSize = 15;
    static constexpr int IconSize = 40;

    struct Badge {
        QColor background;
        QString symbol;
    };
    // The badge of a flag: 2 orange "!", 3 red "!", 5 blue check mark, anything else grey "?".
    static Badge badgeFor(std::optional<qint64> flag);

    explicit culpritCell(QWidget* parent = nullptr);

    std::optional<qint64> flag;

    QLabel* textView() const { return m_textView; }
    QLabel* circleView() const { return m_circleView; }
    QLabel* tweakIcon() const { return m_tweakIcon; }
    // The colour-cycling timer; idle until startColourCycling().
    QTimer* timer() const { return m_timer; }

    // The icon the owner shows; drawn with rounded corners by configure().
    void setIcon(const QPixmap& icon);
    // The badge's colour and symbol as shown.
    QColor badgeColor() const { return m_badgeColor; }
    QColor badgeTextColor() const { return m_badgeTextColor; }
    QColor textColor() const { return m_textColor; }

    // Badge from `flag`, clear background, rounded badge and icon, text colours from the theme.
    void configure();
    // Every 0.25 s a new random badge colour and text colour, until the cell is reused.
    void startColourCycling();
    // Before the cell is handed out again: stops the cycling and restyles from `flag`.
    void prepareForReuse();
    // Sets the badge to `color` with `symbol` until the next configure().
    void setBadge(const QColor& color, const QString& symbol);

private:
    void paintBadge(const QColor& background, const QColor& text);

    QLabel* m_textView;
    QLabel* m_circleView;
    QLabel* m_tweakIcon;
    QTimer* m_timer;
    QPixmap m_icon;
    QColor m_badgeColor;
    QColor m_badgeTextColor;
    QColor m_textColor;
};

}  // namespace pellox
