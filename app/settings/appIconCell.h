#pragma once

#include <QLabel>
#include <QWidget>

namespace pellox {

// One row of the icon picker: the design's preview picture and its name.
class appIconCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int PictureSize = 60;

    explicit appIconCell(QWidget* parent = nullptr);

    QLabel* iconImage() const { return m_iconImage; }
    QLabel* iconName() const { return m_iconName; }
    // Shows the picture at `resource` with corners of radius 3; a missing one leaves it empty.
    void setPicture(const QString& resource);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_iconImage;
    QLabel* m_iconName;
};

}  // namespace pellox
