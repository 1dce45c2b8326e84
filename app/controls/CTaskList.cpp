/*
 * Builds the task items and keeps their list, which stores them as untyped pointers in a
 * CPtrArray: Add allocates, RemoveAll frees, and the destructor goes through RemoveAll.
 */
#include "app/controls/CTaskList.h"

#include "app/CWizardApp.h"

CTaskItem::CTaskItem(const char* name, int32_t mode, int32_t required, const char* description)
    : m_name(name ? name : ""), m_description(description ? description : ""), m_mode(mode), m_required(required) {}

CString CTaskItem::GetCaption() const { return m_description.IsEmpty() ? m_name : m_description; }

void CTaskItem::AppendLog(const char* text) {
    CString entry(text ? text : "");
    entry.Trim(" \r\n");
    if (entry.IsEmpty()) return;
    CWizardApp::Log(entry);
    // Comes after the call to CWizardApp::Log, so the indent goes into the item's own log alone:
    // "a\nb" is kept as "a\n    b".
    entry.Replace("\n", "\n    ");
    m_log += entry;
    m_log += "\r\n";
}

CTaskList::~CTaskList() { RemoveAll(); }

int CTaskList::Add(const char* name, int32_t mode, int32_t required, const char* description) {
    return static_cast<int>(CPtrArray::Add(new CTaskItem(name, mode, required, description)));
}

CTaskItem* CTaskList::GetAt(int index) const { return static_cast<CTaskItem*>(CPtrArray::GetAt(index)); }

void CTaskList::RemoveAll() {
    for (INT_PTR i = 0; i < GetSize(); ++i) delete static_cast<CTaskItem*>(CPtrArray::GetAt(i));
    CPtrArray::RemoveAll();
}
