// The steps of a working page (backup, conversion, upload, restore): one item per file or
// step, each with its own log that the page shows when the user selects the item's row.
#pragma once

#include <cstdint>

#include "platform/CArray.h"
#include "platform/CString.h"

class CTaskItem {
public:
    // A null description is stored as empty (the name is then the caption).
    CTaskItem(const char* name, int32_t mode, int32_t required, const char* description);
    virtual ~CTaskItem() = default;

    // The description when there is one, else the name.
    CString GetCaption() const;
    // Adds the text, trimmed of blanks and line ends, to the item's log (continuation lines
    // indented by four blanks) and to the day's log; a blank text adds nothing.
    void AppendLog(const char* text);
    CString GetLog() const { return m_log; }

    CString m_name;
    CString m_description;
    int32_t m_mode;       // 0x4000 text, 0x8000 binary
    int32_t m_required;   // 1: a failure of this step is an error of the run
    CString m_log;
};

// The items in insertion order; the list owns them.
class CTaskList : public CPtrArray {
public:
    CTaskList() = default;
    CTaskList(const CTaskList&) = delete;
    CTaskList& operator=(const CTaskList&) = delete;
    ~CTaskList();

    // The index of the new item.
    int Add(const char* name, int32_t mode, int32_t required, const char* description);
    CTaskItem* GetAt(int index) const;
    // Deletes every item; rows that showed them must not use them afterwards.
    void RemoveAll();
};
