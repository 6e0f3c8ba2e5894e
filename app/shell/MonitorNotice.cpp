/*
 * Builds the banner shown while the monitor is silent: a bold message, a start button, and a lead
 * line over a selectable monospace command. It keeps no state of its own beyond the appearance
 * last applied. refresh() copies what MonitorStatus reports whenever that status emits changed(),
 * and a press on the button goes straight to MonitorStatus::startMonitor(). Colours follow the
 * app's appearance and are applied again only when a palette change actually switches it.
 */
#include "app/shell/MonitorNotice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/Localization.h"
#include "app/shell/MonitorStatus.h"
#include "app/shell/WrappingLabel.h"

namespace pellox {

MonitorNotice::MonitorNotice(MonitorStatus& status, QWidget* parent)
    : QWidget(parent),
      m_status(status),
      m_message(new WrappingLabel),
      m_commandLead(new WrappingLabel),
      m_start(new QPushButton),
      m_command(new QLabel),
      m_appearance(Theme::appearance()) {
    // Lets the card colour set in applyColors() fill the area behind the children.
    setAutoFillBackground(true);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    m_message->setFont(bold);
    m_start->setCursor(Qt::PointingHandCursor);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_command->setFont(mono);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command->setWordWrap(true);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(m_start);
    buttonRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(6);
    layout->addWidget(m_message);
    layout->addLayout(buttonRow);
    layout->addWidget(m_commandLead);
    layout->addWidget(m_command);

    // The lambda runs with this widget as context, so the connection ends when the notice is
    // deleted.
    connect(m_start, &QPushButton::clicked, this, [this] { m_status.startMonitor(); });
    connect(&m_status, &MonitorStatus::changed, this, &MonitorNotice::refresh);
    // Colours and contents are set once here, because changed() fires only on later differences.
    applyColors();
    refresh();
}

void MonitorNotice::refresh() {
    const bool shown = m_status.noticeShown();
    // Hidden, it is filled when it next shows: while the monitor answers, nothing of it is laid
    // out at start.
    if (shown) {
        m_message->setText(MonitorStatus::message());
        m_start->setVisible(m_status.startOffered());
        m_start->setText(m_status.startTitle());
        m_start->setEnabled(!m_status.starting());
        const QString command = m_status.command();
        // The lead line and the command show together, and only where MonitorStatus gives a
        // command, which it does only while the button is not offered.
        m_commandLead->setVisible(!command.isEmpty());
        m_commandLead->setText(L("monitorCommand"));
        m_command->setVisible(!command.isEmpty());
        // Selectable, the label builds a text document on every setText.
        if (m_command->text() != command) m_command->setText(command);
    }
    // Visibility is set after filling, so the notice appears with its texts already in place.
    setVisible(shown);
}

bool MonitorNotice::event(QEvent* event) {
    // Comparing with the stored appearance skips palette changes that leave the appearance as it
    // was.
    if (event->type() == QEvent::ApplicationPaletteChange && Theme::appearance() != m_appearance) {
        applyColors();
    }
    return QWidget::event(event);
}

void MonitorNotice::applyColors() {
    m_appearance = Theme::appearance();
    QPalette p = palette();
    // The window colour becomes the background through autoFillBackground; the three labels get
    // the primary text colour through Theme.
    p.setColor(QPalette::Window, Theme::cardBackgroundColor().resolve(m_appearance));
    setPalette(p);
    const QColor text = Theme::primaryTextColor().resolve(m_appearance);
    Theme::setTextColor(m_message, text);
    Theme::setTextColor(m_commandLead, text);
    Theme::setTextColor(m_command, text);
}

}  // namespace pellox
