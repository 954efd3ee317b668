#pragma once

#include <QString>

namespace shell {

// Level of the institution from its name: "ЦРБ" → "3"; "ОБЛ", "ЭКОТ", "РНЦ" → "5"; otherwise "4".
QString institutionLevel(const QString &institutionName);

// Main window caption for a hospital type "1".."4"; empty for any other value.
QString captionForType(const QString &type);

// The saved hospital type as restored at start: a whole number stands as written, anything else is "1".
QString restoredHospitalType(const QString &saved);

// Version line of the about box.
QString aboutVersionLine(const QString &version, const QString &fileDate);

} // namespace shell
