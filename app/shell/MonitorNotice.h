#pragma once

#include <QWidget>

#include "app/shell/Theme.h"

class QLabel;
class QPushButton;

namespace pellox {

class MonitorStatus;
class WrappingLabel;

// The line across the top of the window while the monitor does not answer: what that means, and
// the button that starts it, or the command to run where the app cannot. It shows what its
// MonitorStatus says and forwards the press; it hides itself while the monitor answers.
class MonitorNotice : public QWidget {
    Q_OBJECT
public:
    explicit MonitorNotice(MonitorStatus& status, QWidget* parent = nullptr);

    WrappingLabel* message() const { return m_message; }
    QPushButton* startButton() const { return m_start; }
    // The command, selectable; hidden while the button is offered.
    QLabel* command() const { return m_command; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyColors();

    MonitorStatus& m_status;
    WrappingLabel* m_message;
    WrappingLabel* m_commandLead;
    QPushButton* m_start;
    QLabel* m_command;
    Appearance m_appearance;
};

}  // namespace pellox
