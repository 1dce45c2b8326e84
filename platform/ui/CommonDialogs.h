// Message boxes, the open-file dialog and the folder dialog: Qt's own (not the desktop's),
// so the program's timers keep firing while they are open. Tests install answers instead
// of a person.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/CString.h"
#include "platform/ui/Wnd.h"

class QDialog;

namespace fl {

struct MessageBoxRequest {
    CString text;
    CString caption;
    UINT type = 0;
};

struct FileDialogRequest {
    bool folder = false;         // the folder dialog
    CString title;
    CString initialFolder;
    CString initialName;
    CString defaultExtension;    // without the dot
    CString filter;              // "Name (*.x)|*.x|All Files (*.*)|*.*||"
};

// Answers dialogs in place of a person. The dialog is open (its loop runs) while the
// answer is asked for.
class IDialogAnswers {
public:
    virtual ~IDialogAnswers() = default;
    virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
    // True and the chosen path, or false for Cancel.
    virtual bool AnswerFileDialog(const FileDialogRequest& request, CString* path) = 0;
    // The program closed the message box being answered before its answer was taken.
    virtual void MessageBoxClosed() {}
};

// Installs answers (null: a person again); returns the previous ones.
IDialogAnswers* SetDialogAnswers(IDialogAnswers* answers);

// Answers from queues, recording what was asked; an empty queue answers IDCANCEL (or
// IDNO for Yes/No, IDOK for OK boxes) and Cancel for file dialogs.
class ScriptedDialogs : public IDialogAnswers {
public:
    std::deque<int> boxAnswers;
    std::deque<CString> paths;   // an empty path cancels
    std::vector<MessageBoxRequest> boxes;
    std::vector<FileDialogRequest> fileDialogs;
    // For each box the program closed: how many boxes had opened by then.
    std::vector<size_t> closedByProgram;
    // Runs while a dialog is open, before it is answered.
    std::function<void()> whileOpen;

    int AnswerMessageBox(const MessageBoxRequest& request) override;
    bool AnswerFileDialog(const FileDialogRequest& request, CString* path) override;
    void MessageBoxClosed() override { closedByProgram.push_back(boxes.size()); }
};

// Installs a script for the lifetime of the object.
class ScopedDialogAnswers {
public:
    explicit ScopedDialogAnswers(IDialogAnswers* answers) : previous_(SetDialogAnswers(answers)) {}
    ~ScopedDialogAnswers() { SetDialogAnswers(previous_); }
    ScopedDialogAnswers(const ScopedDialogAnswers&) = delete;
    ScopedDialogAnswers& operator=(const ScopedDialogAnswers&) = delete;

private:
    IDialogAnswers* previous_;
};

// Lets the program close a message box it opened before anyone answers it: a question whose
// subject has ended must not stay open, nor its answer reach anything.
class MessageBoxCloser {
public:
    // Ends the box while it is open; ShowMessageBox then returns `result`, whatever else
    // answered it.
    void Close(int result);
    bool IsOpen() const { return box_ != nullptr; }

private:
    friend int ShowMessageBox(CWnd*, const char*, const char*, UINT, MessageBoxCloser*);
    QDialog* box_ = nullptr;
    bool closed_ = false;
    int result_ = 0;
};

int ShowMessageBox(CWnd* parent, const char* text, const char* caption, UINT type, MessageBoxCloser* closer = nullptr);
// The folder dialog; true and the folder chosen.
bool BrowseForFolderDialog(CWnd* parent, const char* title, const char* initialFolder, CString* folder);
// Splits the class library's filter string into Qt's name filters.
CString FilterToQt(const char* filter);

}  // namespace fl

// The message box of the application: the caption is the application's title.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);

enum : DWORD {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    INT_PTR DoModal();   // IDOK or IDCANCEL
    CString GetPathName() const { return path_; }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    void SetInitialFolder(const char* folder) { initialFolder_ = folder; }

private:
    bool open_;
    CString defaultExtension_;
    CString fileName_;
    DWORD flags_;
    CString filter_;
    CWnd* parent_;
    CString initialFolder_;
    CString path_;
};
