#pragma once
// The progress gauge: a single border, white inside, filled in grey from the
// left to the truncated per cent of its range; no text of its own.
#include <QWidget>

#include "ui/gauge.h"

namespace tamblet::ui {

class GaugeWidget final : public QWidget {
public:
    explicit GaugeWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    const GaugeState& state() const { return state_; }
    void setState(const GaugeState& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GaugeState state_;
};

}  // namespace tamblet::ui
