/*
 * Runs a script editor window whose menu actions move text between the editor, files, the board's
 * flash and its command line. Text coming in passes through ShowText, which also records its
 * encoding; text going out is rebuilt by SavedText in that encoding. The start options live in
 * flags_, and the menu ticks are redrawn from it after a change. The numbering commands edit a
 * copy of the lines and write the touched ones back through ReplaceLines.
 */
#include "terminal/codepad_window.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QTextBlock>
#include <QVBoxLayout>

#include "base/file_io.h"
#include "platform/centre_on_parent.h"
#include "platform/code_editor.h"
#include "platform/dialog_owner.h"
#include "platform/save_dialog.h"
#include "terminal/line_numbers_dialog.h"
#include "terminal/script_options.h"

namespace sky::console {
namespace {

constexpr const char* kTooBig = "File is too big!\n No more than 128k!";
constexpr const char* kFilter = "BASIC file (*.bas)";
// Scripts are small; a file beyond this is no script to edit.
constexpr uint64_t kMaxScriptFile = uint64_t{1} << 20;

// The functions keep the bare parent pointer, so they must not be called once that window is gone.
// The window title is read when a message is shown, not here.
TCodepadDialogs StandardCodepadDialogs(QWidget* parent) {
    TCodepadDialogs d;
    d.open_path = [parent] { return ChooseOpenPath(parent, "Open...", kFilter, "bas"); };
    // The save dialog asks before it overwrites a file.
    d.save_path = [parent] { return ChooseSavePath(parent, "Save as...", kFilter, "bas"); };
    d.show_message = [parent](const QString& text) {
        QMessageBox::information(DialogOwner(parent), parent->windowTitle(), text);
    };
    return d;
}

}  // namespace

TForm12::TForm12(TFlashTransfer& flash, TPacedSender& sender,
                 std::function<void()> bring_packages_forward, TCodepadDialogs dialogs,
                 QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      flash_(flash),
      sender_(sender),
      bring_packages_forward_(std::move(bring_packages_forward)),
      flags_(script_option::kInitial) {
    // Each member is filled by itself, so a caller may replace one dialog and keep the standard
    // others. This comes before the numbers dialog is made, since that one is given its own copy
    // of show_message.
    const TCodepadDialogs standard = StandardCodepadDialogs(this);
    if (!dialogs.open_path) dialogs.open_path = standard.open_path;
    if (!dialogs.save_path) dialogs.save_path = standard.save_path;
    if (!dialogs.show_message) dialogs.show_message = standard.show_message;
    dialogs_ = std::move(dialogs);
    // Its own child, so that it opens over this window, which stays on top.
    numbers_dialog_ = new TForm13(dialogs_.show_message, this);
    setObjectName("TForm12");
    setWindowTitle("CLI Codepad");
    // The editor has to exist before BuildMenus, which connects the Edit items straight to it.
    // Adding it to the layout below makes it a child of this window.
    Memo1 = new CodeEditor;
    Memo1->setObjectName("Memo1");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Memo1);
    BuildMenus();
    column->setMenuBar(MainMenu1);
    resize(528, 534);
    CentreOnParentAtFirstShow(this);
}

QAction* TForm12::AddItem(QMenu* menu, const char* name, const char* caption,
                          void (TForm12::*handler)(), QKeySequence shortcut) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // The handlers take no argument, so Qt drops the checked state that triggered carries; the
    // option handlers work from flags_ instead.
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TForm12::BuildMenus() {
    MainMenu1 = new QMenuBar(this);
    QMenu* file = MainMenu1->addMenu("&File");
    New1 = AddItem(file, "New1", "New", &TForm12::New1Click, QKeySequence("Ctrl+N"));
    Open1 = AddItem(file, "Open1", "Open...", &TForm12::Open1Click, QKeySequence("Ctrl+O"));
    Save1 = AddItem(file, "Save1", "Save as...", &TForm12::Save1Click, QKeySequence("Ctrl+S"));
    QMenu* board = file->addMenu("Board...");
    Readfromboard1 =
        AddItem(board, "Readfromboard1", "Read from FLASH", &TForm12::Readfromboard1Click);
    Uploadtoterminal2 =
        AddItem(board, "Uploadtoterminal2", "Upload to terminal", &TForm12::Uploadtoterminal2Click);
    Writetoboard1 =
        AddItem(board, "Writetoboard1", "<<Upload to FLASH>>", &TForm12::Writetoboard1Click);

    QMenu* edit = MainMenu1->addMenu("&Edit");
    auto edit_item = [&](const char* name, const char* caption, const char* keys,
                         void (QPlainTextEdit::*operation)()) {
        QAction* action = edit->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(QKeySequence(keys));
        // The editor handles these keys itself while it has the focus.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, Memo1, operation);
        return action;
    };
    Cut1 = edit_item("Cut1", "Cut", "Ctrl+X", &QPlainTextEdit::cut);
    Copy1 = edit_item("Copy1", "Copy", "Ctrl+C", &QPlainTextEdit::copy);
    Paste1 = edit_item("Paste1", "Paste", "Ctrl+V", &QPlainTextEdit::paste);
    Selectall1 = edit_item("Selectall1", "Select all", "Ctrl+A", &QPlainTextEdit::selectAll);

    QMenu* numbers = MainMenu1->addMenu("N&umbers");
    AddReplace1 = AddItem(numbers, "AddReplace1", "Insert...", &TForm12::AddReplace1Click);
    Remove1 = AddItem(numbers, "Remove1", "Remove", &TForm12::Remove1Click);

    QMenu* option = MainMenu1->addMenu("OPTION");
    AutoLoad1 = AddItem(option, "AutoLoad1", "AutoLoad", &TForm12::AutoLoad1Click);
    AutoRun1 = AddItem(option, "AutoRun1", "AutoRun", &TForm12::AutoRun1Click);
    NonBreak1 = AddItem(option, "NonBreak1", "NonBreak", &TForm12::NonBreak1Click);
    for (QAction* action : {AutoLoad1, AutoRun1, NonBreak1}) action->setCheckable(true);
    // Touches all three option actions, so it can run only once they exist.
    RefreshOptions();
}

void TForm12::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm12::FormShow() { RefreshOptions(); }

// setChecked does not emit triggered, so setting the ticks here does not call the click handlers
// again. A click has already flipped the tick of a checkable action by itself; this brings it back
// in line with flags_.
void TForm12::RefreshOptions() {
    AutoLoad1->setChecked(flags_ & script_option::kAutoLoad);
    AutoRun1->setChecked(flags_ & script_option::kAutoRun);
    NonBreak1->setChecked(flags_ & script_option::kNonBreak);
    flags_ = script_option::Normalised(flags_);
}

void TForm12::AutoLoad1Click() {
    flags_ = script_option::ToggleAutoLoad(flags_);
    RefreshOptions();
}

void TForm12::AutoRun1Click() {
    flags_ = script_option::ToggleAutoRun(flags_);
    RefreshOptions();
}

void TForm12::NonBreak1Click() {
    flags_ = script_option::ToggleNonBreak(flags_);
    RefreshOptions();
}

ScriptLines TForm12::Lines() const {
    ScriptLines lines;
    // A QTextDocument holds at least one block, so an empty editor gives one empty line, not none.
    for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next()) {
        lines.push_back(b.text().toStdU16String());
    }
    return lines;
}

// The text of the blocks themselves, so that no character is changed on
// the way (a plain-text copy would turn no-break spaces into spaces).
std::vector<uint8_t> TForm12::SavedText() {
    const ScriptLines lines = Lines();
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Breaks go between lines only: "A" and "B" become "A\nB", with none added at the end.
        if (i > 0) text += u'\n';
        text += lines[i];
    }
    const EncodedText encoded = EncodeScriptText(text, encoding_);
    // The message only informs: the bytes with the '?' in them are returned all the same and the
    // caller carries on.
    if (encoded.unmapped > 0) {
        dialogs_.show_message(
            QStringLiteral("%1 characters have no place in code page 1251 and were written as '?'.")
                .arg(encoded.unmapped));
    }
    return encoded.bytes;
}

void TForm12::ShowText(const DecodedText& text) {
    // Remembered so that a later save writes the script in the encoding it came in.
    encoding_ = text.encoding;
    Memo1->setPlainText(QString::fromStdU16String(text.text));
}

void TForm12::New1Click() {
    Memo1->clear();
    // A new script does not inherit the encoding of the one before it. The start options and the
    // numbering stay as they are.
    encoding_ = TextEncoding::cp1251;
}

void TForm12::Open1Click() {
    const QString path = dialogs_.open_path();
    if (!path.isEmpty()) OpenFile(path);
}

void TForm12::OpenFile(const QString& path) {
    std::string error;
    const auto bytes = ReadRegularFile(path.toStdString(), kMaxScriptFile, &error);
    // Returning before ShowText leaves the current text and its encoding untouched when the file
    // cannot be read.
    if (!bytes) {
        dialogs_.show_message(QString::fromStdString(error));
        return;
    }
    ShowText(DecodeScriptText(*bytes));
}

void TForm12::Save1Click() {
    const QString path = dialogs_.save_path();
    if (!path.isEmpty()) SaveFile(path);
}

void TForm12::SaveFile(const QString& path) {
    std::string error;
    // SavedText runs before the write, so its note about unmapped characters appears first and the
    // file is written afterwards.
    if (!WriteFileAtomically(path.toStdString(), SavedText(), &error)) {
        dialogs_.show_message(QString::fromStdString(error));
    }
}

void TForm12::LoadScript(uint8_t flags, std::span<const uint8_t> text) {
    flags_ = flags;
    RefreshOptions();
    ShowText(DecodeScriptText(text));
}

// Only starts the transfer; the editor does not change here. LoadScript is the way in for a script
// that has been read.
void TForm12::Readfromboard1Click() { flash_.StartAreaDownload(FlashArea::script); }

void TForm12::Writetoboard1Click() {
    // Comes before the upload starts, so that its progress can be seen from the beginning. An
    // empty function is allowed and skipped.
    if (bring_packages_forward_) bring_packages_forward_();
    flash_.StartAreaUpload(FlashArea::script, ScriptImage(flags_, SavedText()));
}

// The window stays disabled until the last packet has had its tick.
void TForm12::Uploadtoterminal2Click() {
    // Disabled before the bytes are made, so a second click cannot start another upload while one
    // is running.
    setEnabled(false);
    const auto bytes = TerminalScriptBytes(SavedText());
    if (!bytes) {
        dialogs_.show_message(kTooBig);
        // Nothing was sent on this path, so no callback will enable the window again.
        setEnabled(true);
        return;
    }
    // The callback holds this, so the window must outlive the sending.
    sender_.SendTextPaced(*bytes, true, [this] { setEnabled(true); });
}

// Selection positions as the numbering counts them: each line break is two
// characters (CR LF), one in the editor.
LineRange TForm12::SelectedLines() const {
    const QTextCursor cursor = Memo1->textCursor();
    const ScriptLines lines = Lines();
    if (!cursor.hasSelection()) return AffectedLines(lines, 0, 0);
    const QTextDocument* document = Memo1->document();
    auto position = [&](int at) {
        // Adding the block number counts one more character for each earlier break. With the lines
        // "AB" and "CD", C is at 3 in the editor and lies in block 1, so it becomes 4.
        return static_cast<size_t>(at + document->findBlock(at).blockNumber());
    };
    const size_t start = position(cursor.selectionStart());
    // The length is the difference of two converted positions, so breaks inside the selection
    // count double as well.
    return AffectedLines(lines, start, position(cursor.selectionEnd()) - start);
}

void TForm12::ReplaceLines(const ScriptLines& lines, LineRange range) {
    QTextCursor cursor(Memo1->document());
    // One edit block makes the whole change a single undo step.
    cursor.beginEditBlock();
    // lines is indexed unchecked, so the range has to lie within it; AffectedLines cuts its result
    // to fit.
    for (size_t i = range.first; i < range.first + range.count; ++i) {
        const QTextBlock block = Memo1->document()->findBlockByNumber(static_cast<int>(i));
        cursor.setPosition(block.position());
        // length() includes the block separator, so one less selects the text alone: a line of 5
        // characters has length 6. Leaving the separators in place keeps the block numbers valid
        // for the rest of the loop.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromStdU16String(lines[i]));
    }
    cursor.endEditBlock();
}

void TForm12::Remove1Click() {
    ScriptLines lines = Lines();
    const LineRange range = SelectedLines();
    RemoveLineNumbers(lines, range);
    ReplaceLines(lines, range);
}

void TForm12::AddReplace1Click() {
    const QRect frame = frameGeometry();
    // The dialog opens 80 pixels left of the frame's centre and 80 below its top: a centre at x =
    // 400 and a top at 100 give (320, 180).
    const QPoint top_left(frame.center().x() - 80, frame.top() + 80);
    const LineRange range = SelectedLines();
    // Cancel leaves the text and numbering_ alone. After OK, Ask has stored the new start and step
    // in numbering_, and InsertLineNumbers moves the start on, so the next insert offers the
    // number that follows.
    if (!numbers_dialog_->Ask(numbering_, top_left)) return;
    ScriptLines lines = Lines();
    InsertLineNumbers(lines, range, numbering_);
    ReplaceLines(lines, range);
}

}  // namespace sky::console
