#include "ui/qt/qt_event_pump.h"

#include <QCoreApplication>

namespace tamblet::ui {

void QtEventPump::letEventsRun() {
    if (intervalMs_ > 0 && sinceLastPass_.elapsed() < intervalMs_) return;
    sinceLastPass_.restart();
    if (beforePass_) beforePass_();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tamblet::ui
