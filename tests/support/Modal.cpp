#include "Modal.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

std::deque<std::function<void(QWidget *)>> pending;
bool polling = false;
// The windows whose actions are running: a window an action opens (a dialog of the
// dialog) is served while that action waits on it.
std::vector<QWidget *> acting;

void poll()
{
    if (pending.empty()) {
        polling = false;
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && std::find(acting.begin(), acting.end(), modal) == acting.end()) {
        auto act = std::move(pending.front());
        pending.pop_front();
        QTimer::singleShot(10, [] { poll(); });
        acting.push_back(modal);
        act(modal);
        acting.pop_back();
        return;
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
