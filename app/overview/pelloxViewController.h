#pragma once

#include <array>

#include "app/client/OverviewFigures.h"
#include "app/shell/Screen.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QScrollArea;

namespace pellox {

class WrappingLabel;
class customUIView;
class OverviewModel;
class mainCell;

// The battery overview screen: six statistics cards under the update banner, and a line on
// whether idle can be told from active use, on a page that scrolls when it is taller than the
// window. It lays out and paints what its OverviewModel gives it, and forwards its life cycle and
// the user's taps; the model keeps the beat.
class pelloxViewController : public Screen {
    Q_OBJECT
public:
    // `settings` may be null: "oledMode" reads as false.
    explicit pelloxViewController(OverviewModel& model, const AppSettings* settings = nullptr,
                                  QWidget* parent = nullptr);

    mainCell* cell(int section) const { return m_cells[size_t(section)]; }
    QWidget* updateView() const { return m_updateView; }
    QPushButton* bannerButton() const { return m_bannerButton; }
    WrappingLabel* updateText() const { return m_updateText; }
    // The line under the cards on idle detection; hidden while the host has not said.
    WrappingLabel* idleNote() const { return m_idleNote; }
    // The line under the heading on live readings; hidden on a machine without a system battery.
    QLabel* subheading() const { return m_subheading; }
    // The line under the heading while the figures are the last read ("Last read HH:MM").
    QLabel* readNote() const { return m_readNote; }
    // Whether the cards are drawn faded (the figures are the last read).
    bool cardsFaded() const;
    // The page that scrolls: heading, banner and the cards.
    QScrollArea* scrollArea() const { return m_scrollArea; }
    // The cards and the idle line, hidden on a machine without a system battery.
    QWidget* tableView() const { return m_tableView; }
    // What shows in place of the cards on a machine without a system battery; the subheading and
    // the banner give way to it.
    QWidget* noBatteryView() const { return m_noBatteryView; }

signals:
    // A screen to present over this one ("showPrivacyPolicy").
    void segueRequested(const QString& identifier);

protected:
    void showEvent(QShowEvent* event) override;
    void applyColours(Appearance appearance) override;
    void appearanceChanged() override { reloadTable(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOutBanner();
    void layOutTable();
    void layOutNoBattery();
    void layOutPage();
    void reloadTable();
    void showBanner();

    OverviewModel& m_model;
    QLabel* m_heading;
    QLabel* m_subheading;
    QLabel* m_readNote;
    QGraphicsOpacityEffect* m_staleFade = nullptr;
    QWidget* m_updateView;
    customUIView* m_blurView;
    QLabel* m_updateImage;
    WrappingLabel* m_updateText;
    QPushButton* m_bannerButton;
    QScrollArea* m_scrollArea;
    QWidget* m_tableView;
    std::array<mainCell*, OverviewFigures::RowCount> m_cells{};
    WrappingLabel* m_idleNote;
    QWidget* m_noBatteryView;
    QLabel* m_noBatteryImage;
    QLabel* m_noBatteryTitle;
    WrappingLabel* m_noBatteryText;
    WrappingLabel* m_noBatteryStillShown;
};

}  // namespace pellox
