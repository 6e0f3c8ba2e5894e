#pragma once

#include <QPoint>
#include <vector>

#include "app/analysis/ChangesModel.h"
#include "app/analysis/SleepModel.h"
#include "app/lookup/TweakRecord.h"
#include "app/shell/PressGesture.h"
#include "app/shell/Screen.h"

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace pellox {

class AnalyseModel;
class ChangesView;
class SleepView;
class culpritCell;
class drainGraphView;
class headerCell;
class pelloxServerController;

// The analysis screen: the drain graph above the culprit list its AnalyseModel gives, with the
// header row's two buttons, a long press that offers to hide a record and a tap that opens one;
// below the culprits, what changed before each rise and the drain per kernel (ChangesModel). It
// lays out and paints; the models decide. Last, the newest sleeps (SleepModel).
class analyseViewController : public Screen {
    Q_OBJECT
public:
    // The platform's usual long-press duration.
    static constexpr int LongPressMs = 500;

    analyseViewController(AnalyseModel& model, pelloxServerController& service,
                          const AppSettings* settings, QWidget* parent = nullptr);

    drainGraphView* graph() const { return m_drainGraphView; }
    QScrollArea* tableView() const { return m_tableView; }
    QLabel* sectionTitle() const { return m_sectionTitle; }
    // The header row, or nullptr while the list has no rows.
    headerCell* header() const;
    // The cells showing culprit rows, in row order (table rows 1 and up).
    std::vector<culpritCell*> visibleCells() const;
    // The table row under a point of the list's viewport (0 is the header row), or -1.
    int rowAt(const QPoint& viewportPoint) const;
    QTimer* longPressTimer() const { return m_gesture->longPressTimer(); }
    ChangesView* changesView() const { return m_changes; }
    const ChangesModel& changesModel() const { return m_changesModel; }
    SleepView* sleepView() const { return m_sleeps; }
    const SleepModel& sleepModel() const { return m_sleepModel; }

    // Reads the list (the model's loadCulprits()) the first time; later calls do nothing. The
    // screen calls it when it is first shown.
    void viewDidLoad();
    // Plays the graph and redraws the list.
    void animateViews();
    void clearLogs();
    void infoButton();
    // The hide alert for the row under a point of the list's viewport.
    void ignoreTweak(const QPoint& viewportPoint);

signals:
    // A named record was tapped: the info screen is to show it ("showTheDetail").
    void detailRequested(const TweakRecord& record);

protected:
    void showEvent(QShowEvent* event) override;
    void applyColours(Appearance appearance) override;
    void appearanceChanged() override;

private:
    void setupViews();
    // The screen's background, then its own colours.
    void applyBackground() { refreshColours(); }
    void reloadTable();
    void fill(culpritCell* cell, int tableRow);
    // Reads the rises, kernels and sleeps again and shows them.
    void reloadChanges();

    AnalyseModel& m_model;
    ChangesModel m_changesModel;
    ChangesView* m_changes;
    SleepModel m_sleepModel;
    SleepView* m_sleeps;
    Appearance m_drawnAppearance = Appearance::Light;
    drainGraphView* m_drainGraphView;
    QLabel* m_sectionTitle;
    QScrollArea* m_tableView;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    headerCell* m_header;
    std::vector<culpritCell*> m_cells;
    int m_shownRows = 0;
    PressGesture* m_gesture = nullptr;
    bool m_loaded = false;
};

}  // namespace pellox
