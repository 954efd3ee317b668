#pragma once

#include <QChar>
#include <QDate>
#include <QString>

namespace platform {

// Completed years from d1 (as a rule the birth date) to d2; negative when d2 is before d1.
int Age(const QDate &d1, const QDate &d2);

// Completed years, 0 instead of a negative age.
int AgeNotNegative(const QDate &d1, const QDate &d2);

// Cuts s to width or pads it with whole copies of fill: mode 'L' in front (right-aligned), 'R' at the end,
// 'C' alternately front and end, front first; either letter case. A fill longer than one character may
// overshoot the width. An empty fill or another mode leaves a short text as it is.
QString PadStr(const QString &s, const QString &fill, QChar mode, int width);

// Every non-overlapping occurrence of oldText, left to right, replaced by newText.
QString ReplaceAll(const QString &source, const QString &oldText, const QString &newText);

// "major.minor.release" of an executable; empty for a file that carries no version. Only our own
// executable carries one here: the version compiled into this build.
QString VersionText(const QString &filePath);

// The Cyrillic lower-case letters а–я raised to А–Я; everything else, Latin letters and "ё" included, unchanged.
QString Upper_Case(const QString &text);

} // namespace platform
