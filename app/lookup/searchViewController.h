#pragma once

#include <QPoint>
#include <vector>

#include "app/lookup/TweakRecord.h"
#include "app/shell/PressGesture.h"
#include "app/shell/Screen.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace pellox {

class ConfettiView;
class SearchModel;
class culpritCell;

// The search screen: a search field over the list of culprit cells its SearchModel gives, the
// three-second long press that reaches the model's secret mode, and the confetti. It lays out and
// paints; the model decides.
class searchViewController : public Screen {
    Q_OBJECT
public:
    static constexpr int LongPressMs = 3000;

    searchViewController(SearchModel& model, const AppSettings* settings,
                         QWidget* parent = nullptr);

    QLineEdit* searchBar() const { return m_searchBar; }
    QScrollArea* tableView() const { return m_tableView; }
    // The cells showing rows, in row order.
    std::vector<culpritCell*> visibleCells() const;
    // The row under a point of the list's viewport, or -1.
    int rowAt(const QPoint& viewportPoint) const;
    // The long-press timer of the list (three seconds).
    QTimer* longPressTimer() const { return m_gesture->longPressTimer(); }

signals:
    // A row was tapped: the info screen is to show this record ("showTheDetail").
    void detailRequested(const TweakRecord& record);
    // The secret mode was acknowledged: the tab bar takes this colour.
    void tabBarTintRequested(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void applyColours(Appearance appearance) override;
    void appearanceChanged() override { reloadTable(); }

private:
    void reloadTable();
    void fill(culpritCell* cell, int row);
    void startConfetti();

    SearchModel& m_model;
    QLabel* m_heading;
    QLineEdit* m_searchBar;
    QScrollArea* m_tableView;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    std::vector<culpritCell*> m_cells;
    int m_shownRows = 0;
    PressGesture* m_gesture = nullptr;
};

}  // namespace pellox
