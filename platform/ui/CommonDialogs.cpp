/*
 * Runs message boxes, file choosers and folder choosers as modal Qt dialogs, and takes the reply
 * either from the user or from an installed IDialogAnswers object. The entry points fill a
 * request, build the Qt dialog from it and then look at g_answers to decide who replies. Both ways
 * run the dialog's own event loop, so other program code can run before the call returns.
 * MessageBoxCloser lets such code end an open box, and its result then outranks the reply.
 */
#include "platform/ui/CommonDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>

#include "platform/Resources.h"
#include "platform/ui/WndInternal.h"

namespace {

// The pointer is borrowed: nothing here deletes it, so an installed object must outlive its
// installation.
std::atomic<fl::IDialogAnswers*> g_answers{nullptr};

// Uses the top-level window of the given control, or the active window when the parent is null or
// has no widget. The result can be null, which leaves the dialog without a parent.
QWidget* ParentWidget(CWnd* parent) {
    QWidget* w = parent ? parent->Widget() : nullptr;
    return w ? w->window() : QApplication::activeWindow();
}

QString Caption(const char* caption) {
    if (caption && *caption) return fl::ToQt(caption);
    QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

// Opens the dialog with its own loop and lets the installed answers close it, so that
// whatever runs while a dialog is open (timers, posted messages) runs here too.
template <typename Answer>
void RunAnswered(QDialog* dialog, Answer answer) {
    // The zero timer fires once exec is running, so the answer is asked for while the dialog is
    // open. With the dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog, answer] { dialog->done(answer()); });
    dialog->exec();
}

}  // namespace

namespace fl {

IDialogAnswers* SetDialogAnswers(IDialogAnswers* answers) { return g_answers.exchange(answers); }

int ScriptedDialogs::AnswerMessageBox(const MessageBoxRequest& request) {
    // Recorded before whileOpen runs, so the callback finds this box in the list and
    // MessageBoxClosed counts it.
    boxes.push_back(request);
    if (whileOpen) whileOpen();
    if (!boxAnswers.empty()) {
        int a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
    }
    UINT buttons = request.type & MB_TYPEMASK;
    return buttons == MB_OK ? IDOK : buttons == MB_YESNO ? IDNO : IDCANCEL;
}

// An empty path at the front is used up and means Cancel: with "" and "/a" queued, the first call
// returns false and the second returns true with "/a".
bool ScriptedDialogs::AnswerFileDialog(const FileDialogRequest& request, CString* path) {
    fileDialogs.push_back(request);
    if (whileOpen) whileOpen();
    if (paths.empty()) return false;
    *path = paths.front();
    paths.pop_front();
    return !path->IsEmpty();
}

void MessageBoxCloser::Close(int result) {
    // Only the first call on an open box counts; later ones cannot change the result.
    if (!box_ || closed_) return;
    closed_ = true;
    result_ = result;
    if (IDialogAnswers* answers = g_answers.load()) answers->MessageBoxClosed();
    box_->done(result);
}

// The result comes from the closer if it ended the box, otherwise from the installed answers or
// the clicked button.
int ShowMessageBox(CWnd* parent, const char* text, const char* caption, UINT type, MessageBoxCloser* closer) {
    EnsureUiApplication();
    // The request holds the caller's text and caption as given, before the default caption and the
    // line-break conversion.
    MessageBoxRequest request{CString(text), CString(caption ? caption : ""), type};
    QMessageBox box(ParentWidget(parent));
    box.setWindowTitle(Caption(caption));
    box.setText(ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    // The order matters: MB_DEFBUTTON2 picks index 1, so MB_YESNO with it makes No the default. A
    // box with one button stays at index 0.
    std::vector<Choice> choices;
    switch (type & MB_TYPEMASK) {
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_YESNOCANCEL: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices) buttons |= c.button;
    box.setStandardButtons(buttons);
    size_t defaultIndex = (type & MB_DEFBUTTON2) && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[defaultIndex].button);
    // Clearing closed_ lets one closer serve several boxes in turn.
    if (closer) {
        closer->box_ = &box;
        closer->closed_ = false;
    }
    int result = IDCANCEL;
    if (IDialogAnswers* answers = g_answers.load()) {
        // RunAnswered discards the value of exec, so the lambda also stores it in result. If the
        // box ends before the timer fires, result stays IDCANCEL.
        RunAnswered(&box, [&] { return result = answers->AnswerMessageBox(request); });
    } else {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Closed without a button: the platform answered Cancel, or the only button.
        result = choices.size() == 1 ? IDOK : (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
        for (const Choice& c : choices)
            if (clicked && clicked == box.button(c.button)) result = c.result;
    }
    if (!closer) return result;
    // The box is a local about to be destroyed; with the pointer cleared, a later Close does
    // nothing.
    closer->box_ = nullptr;
    return closer->closed_ ? closer->result_ : result;
}

// Example: "Text (*.txt;*.log)|*.txt;*.log|All Files (*.*)|*.*||" becomes "Text (*.txt *.log);;All
// Files (*)". The empty part after the last pair ends the loop, and a name without a pattern part
// is ignored.
CString FilterToQt(const char* filter) {
    QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        patterns.removeAll(QString());
        if (patterns.isEmpty()) continue;
        // Qt reads the patterns from the text's last parentheses: a name that already lists
        // its patterns there ("Backup Packages (*.pkg)") loses that list for Qt's own.
        QString name = parts[i];
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        if (name.endsWith(QLatin1Char(')')) && open >= 0) {
            QStringList listed = name.mid(open + 1, name.size() - open - 2)
                                     .split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
            if (listed == patterns) name = name.left(open).trimmed();
        }
        // In Qt "*.*" matches only names containing a dot. The swap has to follow the comparison
        // above, or a name listing "(*.*)" would no longer equal its patterns.
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        filters << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return FromQt(filters.join(QStringLiteral(";;")));
}

namespace {

// For a folder request, `open` and the filter, extension and name fields are not used.
bool RunFileDialog(CWnd* parent, const FileDialogRequest& request, bool open, CString* path) {
    EnsureUiApplication();
    QFileDialog dialog(ParentWidget(parent), ToQt(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(ToQt(request.initialFolder));
    if (request.folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        if (!request.filter.IsEmpty()) dialog.setNameFilter(ToQt(FilterToQt(request.filter)));
        if (!request.defaultExtension.IsEmpty()) dialog.setDefaultSuffix(ToQt(request.defaultExtension));
        if (!request.initialName.IsEmpty()) dialog.selectFile(ToQt(request.initialName));
    }
    if (IDialogAnswers* answers = g_answers.load()) {
        bool chosen = false;
        RunAnswered(&dialog, [&] {
            chosen = answers->AnswerFileDialog(request, path);
            return chosen ? QDialog::Accepted : QDialog::Rejected;
        });
        // A scripted path is passed on as the answers object wrote it, without the separator
        // conversion done below for a person's choice.
        return chosen;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = FromQt(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    return true;
}

}  // namespace

bool BrowseForFolderDialog(CWnd* parent, const char* title, const char* initialFolder, CString* folder) {
    FileDialogRequest request;
    request.folder = true;
    request.title = title;
    // Without a starting folder the dialog opens in the home directory, whereas CFileDialog uses
    // the current one.
    request.initialFolder = initialFolder && *initialFolder ? CString(initialFolder) : FromQt(QDir::homePath());
    return RunFileDialog(parent, request, true, folder);
}

}  // namespace fl

// The null caption makes the box show the application's name; the help id is ignored.
int AfxMessageBox(const char* text, UINT type, UINT) { return fl::ShowMessageBox(nullptr, text, nullptr, type); }

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
    CString text;
    LoadString(stringId, text);
    return AfxMessageBox(text, type, helpId);
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : open_(openFileDialog != FALSE),
      defaultExtension_(defaultExtension),
      fileName_(fileName),
      flags_(flags),
      filter_(filter),
      parent_(parent) {
    // The platform's default extension may be given with its dot.
    if (defaultExtension_.GetLength() > 0 && defaultExtension_[0] == '.') defaultExtension_ = defaultExtension_.Mid(1);
}

// On Cancel path_ keeps its earlier value. The default extension is added to a scripted choice
// too: "report" with "txt" gives "report.txt", while "report.doc" stays.
INT_PTR CFileDialog::DoModal() {
    fl::FileDialogRequest request;
    request.title = open_ ? "Open" : "Save As";
    request.initialFolder = initialFolder_.IsEmpty() ? fl::FromQt(QDir::currentPath()) : initialFolder_;
    request.initialName = fileName_;
    request.defaultExtension = defaultExtension_;
    request.filter = filter_;
    CString chosen;
    if (!fl::RunFileDialog(parent_, request, open_, &chosen)) return IDCANCEL;
    // A name typed without an extension gets the default one.
    if (!defaultExtension_.IsEmpty() && QFileInfo(fl::ToQt(chosen)).suffix().isEmpty())
        chosen += CString(".") + defaultExtension_;
    path_ = chosen;
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    int slash = path_.ReverseFind('/');
    return slash < 0 ? path_ : path_.Mid(slash + 1);
}

// Only the last dot counts: "/tmp/report.old.txt" has extension "txt" and title "report.old", and
// ".profile" has extension "profile" and an empty title.
CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}
