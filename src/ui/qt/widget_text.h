#pragma once
// What every file of the Qt window does with the design's texts and names.
#include <QString>
#include <string_view>

namespace tamblet::ui {

// Our UTF-8 text as Qt's.
inline QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// widget under its design name: the layout, the tests and the table of tabs find it by that name.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace tamblet::ui
