#pragma once

#include "DBEdit.h"

#include <functional>

namespace sheet {

// A coded field of the sheet window: it shows the text of its code and takes a single digit key within the
// field's range (the record goes into edit for it); other keys do nothing. In typing mode (the intensive-care
// days of a later stay) it is an ordinary number edit.
class CodedFieldEdit : public widgets::DBEdit
{
    Q_OBJECT

public:
    explicit CodedFieldEdit(QWidget *parent = nullptr);

    // Whether INTENSIV is a yes/no mark; asked at every key and every showing.
    void setMarkTest(std::function<bool()> test) { m_markTest = std::move(test); }
    // The field is typed as a number instead of keyed.
    void setTyping(bool typing);
    bool isTyping() const { return m_typing; }

protected:
    QString textForField() const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool mark() const { return m_markTest && m_markTest(); }

    std::function<bool()> m_markTest;
    bool m_typing = false;
};

} // namespace sheet
