#pragma once

class QWidget;

// Shows an edit's short hint above it for a moment, without holding up the window.
class FlashHint
{
public:
    // Nothing happens while a flash hint is already shown. `count` sets how long it stays.
    static void show(QWidget *edit, int count);
    static bool isShown();
    static int durationMs(int count) { return 150 * (count + 1); }
};
