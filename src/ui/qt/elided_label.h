#pragma once
// A one-line label that never cuts its text hard: what does not fit ends in
// "…", and the whole text is its tooltip.
#include <QLabel>
#include <QString>

namespace tamblet::ui {

class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) {}

    /// The whole text; what is shown is cut to the label's width.
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

}  // namespace tamblet::ui
