#pragma once

// A mode window (stay card, census, statistical form) as the main window's close flow sees it.
class ModeWindow
{
public:
    virtual ~ModeWindow() = default;
    virtual bool hasUnsavedWork() const = 0; // its Save button is enabled
    virtual void saveWork() = 0;
};
