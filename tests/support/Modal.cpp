#include "Modal.h"

#include <QApplication>
#include <QTimer>
#include <deque>

namespace {

std::deque<std::function<void(QWidget *)>> pending;
bool polling = false;

void poll()
{
    if (pending.empty()) {
        polling = false;
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
        auto act = std::move(pending.front());
        pending.pop_front();
        act(modal);
    }
    QTimer::singleShot(pending.empty() ? 0 : 10, [] { poll(); });
}

}  // namespace

void whenModal(std::function<void(QWidget *)> act)
{
    pending.push_back(std::move(act));
    if (!polling) {
        polling = true;
        QTimer::singleShot(0, [] { poll(); });
    }
}

bool allModalsServed()
{
    return pending.empty();
}

void clearModals()
{
    pending.clear();
}
