#pragma once

#include <QWidget>

class QPushButton;

namespace pellox {

// The first row of the analysis list: its two buttons, information and clearing the log. The
// analysis screen connects and styles them.
class headerCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* ReuseIdentifier = "headerCell";

    explicit headerCell(QWidget* parent = nullptr);

    QPushButton* info() const { return m_info; }
    QPushButton* clearLog() const { return m_clearLog; }

private:
    QPushButton* m_info;
    QPushButton* m_clearLog;
};

}  // namespace pellox
