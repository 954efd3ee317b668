#pragma once

namespace db {

// The census window's part that the data module's rules use; null while the census window is closed.
class CensusView
{
public:
    virtual ~CensusView() = default;
    // "Сохранить" becomes enabled: a census row went into edit.
    virtual void enableSave() = 0;
};

} // namespace db
