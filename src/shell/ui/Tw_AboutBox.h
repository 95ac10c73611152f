#pragma once

#include <QDialog>
#include <QLabel>

// A text that opens an address on the desktop when clicked; while the mouse is over
// it, it is bold, underlined and opaque.
class HoverLink : public QLabel {
    Q_OBJECT
public:
    HoverLink(const QString &text, const QString &address, QWidget *parent = nullptr);
    const QString &address() const { return m_address; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHighlighted(bool on);
    QString m_address;
};

class Tw_AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit Tw_AboutBox(QWidget *parent = nullptr);
};
