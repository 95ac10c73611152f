#pragma once

#include <QMenu>
#include <QPixmap>

// A menu with a strip down its left side: black at the top to pure blue at the bottom
// in 256 bands, with a banner picture at the bottom whose white pixels are left out.
class SideStripMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int StripWidth = 21;

    SideStripMenu(const QString &title, QWidget *parent = nullptr);
    void setBanner(const QPixmap &banner);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_banner;
};
