#pragma once
// The one pair of conversions between the core's UTF-8 texts and Qt's.

#include <QString>
#include <string>

namespace vantrel {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

}  // namespace vantrel
