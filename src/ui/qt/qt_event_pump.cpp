#include "ui/qt/qt_event_pump.h"

#include <QCoreApplication>

namespace tamblet::ui {

void QtEventPump::letEventsRun() {
    if (intervalMs_ == 0 || sinceLastPass_.elapsed() >= intervalMs_) {
        sinceLastPass_.restart();
        if (beforePass_) beforePass_();
    }
    // Cheap when nothing waits: one look at the queues.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tamblet::ui
