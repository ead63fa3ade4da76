#include "app/screens/message_box_sheets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace quillomar::app {
namespace {

// The part of `text` that must not be broken across lines: from the word holding the first "/"
// (a path, which may hold spaces of its own) to the end of its sentence. None without a path.
std::optional<std::pair<int, int>> pathRun(const QString& text) {
    const int slash = static_cast<int>(text.indexOf(QLatin1Char('/')));
    if (slash < 0) return std::nullopt;
    int start = slash;
    while (start > 0 && !text[start - 1].isSpace()) --start;
    int end = static_cast<int>(text.size());
    for (const auto* stop : {". ", "? ", "! "}) {
        const int found = static_cast<int>(text.indexOf(QLatin1String(stop), slash));
        if (found >= 0) end = std::min(end, found + 1);
    }
    return std::pair{start, end};
}

// The width at which `text`, wrapped at word boundaries in `font`, keeps `run` on one line: at
// least `start`, widened only as far as that needs, and `limit` when even that would break it (the
// run then breaks as little as it must).
int widthKeepingWhole(const QString& text, std::pair<int, int> run, const QFont& font, int start, int limit) {
    const QFontMetrics metrics(font);
    int width = start;
    while (width <= limit) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        std::optional<int> needed;
        for (QTextLine line = layout.createLine(); line.isValid() && !needed; line = layout.createLine()) {
            line.setLineWidth(width);
            const int lineEnd = line.textStart() + line.textLength();
            if (lineEnd > run.first && lineEnd < run.second) {
                // Broken inside the run: this line must reach the run's end. One pixel of slack,
                // as an advance may round down.
                needed = metrics.horizontalAdvance(text.mid(line.textStart(), run.second - line.textStart())) + 1;
            }
        }
        layout.endLayout();
        if (!needed) return width;
        width = std::max(width + 1, *needed);
    }
    return limit;
}

// The room between a sheet and the sides of the window it stands over.
constexpr int sheetInset = 16;

// How wide a text label of `box` may be for the box to fit inside the window it stands over: the
// window's width less the inset on each side, the box's margins, and its icon with the gap beside
// it. Unlimited for a box over no window.
int labelRoomInWindow(const QMessageBox* box) {
    const QWidget* parent = box->parentWidget();
    if (parent == nullptr) return std::numeric_limits<int>::max();
    const QWidget* window = parent->window();
    int chrome = 2 * sheetInset;
    if (const QLayout* layout = box->layout()) {
        const QMargins margins = layout->contentsMargins();
        chrome += margins.left() + margins.right();
    }
    if (const auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        const int gap = box->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, box);
        chrome += icon->sizeHint().width() + std::max(gap, 6);
    }
    return std::max(0, window->width() - chrome);
}

// `text` with every word wider than `width` in `metrics` shortened in its middle, so that no word
// reaches past a line of that width: a long name keeps its start and its end.
QString elideLongWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList words = text.split(QLatin1Char(' '));
    for (auto& word : words)
        if (metrics.horizontalAdvance(word) > width) word = metrics.elidedText(word, Qt::ElideMiddle, width);
    return words.join(QLatin1Char(' '));
}

// The title of a box made here, its long words shortened to fit the window the box stands over.
// The box's window title is the same text, which a message box widens itself to show whole: it
// is shortened in its middle to the room there is.
void setAlertTitle(QMessageBox* box, const QString& title) {
    if (const QWidget* parent = box->parentWidget()) {
        const QFontMetrics titleBar(QApplication::font("QMdiSubWindowTitleBar"));
        // The box's own allowance beside its window title.
        const int room = parent->window()->width() - 2 * sheetInset - 50;
        box->setWindowTitle(titleBar.elidedText(title, Qt::ElideMiddle, std::max(room, 0)));
    } else {
        box->setWindowTitle(title);
    }
    box->setText(title);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return;
    label->setText(elideLongWords(title, QFontMetrics(label->font()), labelRoomInWindow(box)));
}

// Qt leaves the informative label at Qt::AutoText whatever setTextFormat() says, so each label is
// made plain text here, after the text that creates it.
void setPlainTexts(QMessageBox* box) {
    for (auto* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

// Narrows the message of a box made here, now shown at its own size, as far as it must for the box
// to fit inside the window it stands over; a word too long for the narrower lines loses its middle.
void fitInsideWindow(QMessageBox* box, const QString& message) {
    const QWidget* parent = box->parentWidget();
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    QLayout* layout = box->layout();
    if (parent == nullptr || label == nullptr || layout == nullptr) return;
    // What the box needs beside the message: its margins, its icon and the gaps between.
    const int chrome = layout->totalMinimumSize().width() - label->minimumWidth();
    const int room = parent->window()->width() - 2 * sheetInset - chrome;
    if (label->minimumWidth() <= room) return;
    const QFontMetrics metrics(label->font());
    const int width = std::max(room, 20 * metrics.averageCharWidth());
    label->setFixedWidth(width);
    box->setInformativeText(elideLongWords(message, metrics, width));
    setPlainTexts(box);
}

} // namespace

void setAlertMessage(QMessageBox* box, const QString& message) {
    box->setInformativeText(message);
    setPlainTexts(box);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (label == nullptr) return;
    // A width of the message's own, rather than the title's, which would wrap a short message
    // into a narrow column: a message of up to some 60 characters on one line, a longer one in
    // lines of that length or the title's width; at most some 120 characters, leaving room on the
    // screen for the box's icon and margins. A path in it is kept whole, widening the message as
    // far as that needs.
    const QFontMetrics metrics(label->font());
    const QScreen* screen = box->screen();
    const int character = metrics.averageCharWidth();
    // Never wider than the window the box stands over, so the whole sheet lies inside it.
    const int limit = std::min(std::clamp((screen ? screen->availableGeometry().width() : 800) - 160, 0, character * 120),
                               labelRoomInWindow(box));
    int oneLine = 0;
    for (const auto& line : message.split(QLatin1Char('\n'))) oneLine = std::max(oneLine, metrics.horizontalAdvance(line));
    // One pixel of slack: a text measured exactly to its width may still wrap its last word.
    oneLine += 1;
    const auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int comfortable = std::max(title ? title->sizeHint().width() : 0, character * 60);
    const int start = std::min({oneLine, comfortable, limit});
    const auto run = pathRun(message);
    const int width = run ? widthKeepingWhole(message, *run, label->font(), start, limit) : start;
    label->setFixedWidth(width);
    // A path or name too long for any line is shortened in its middle rather than cut at the edge.
    label->setText(elideLongWords(message, metrics, width));
    if (box->isVisible()) fitInsideWindow(box, message);
}

MessageBoxAlertPresenter::MessageBoxAlertPresenter(QWidget* window, QObject* parent)
    : AlertPresenter(parent), window_(window) {}

MessageBoxAlertPresenter::~MessageBoxAlertPresenter() {
    // The box must not answer a presenter that is gone.
    if (sheet_) {
        sheet_->disconnect(this);
        sheet_->deleteLater();
    }
}

bool MessageBoxAlertPresenter::showSheet(const ConfirmationAlert& alert) {
    QWidget* window = window_ ? window_->window() : nullptr;
    if (window == nullptr || !window->isVisible()) return false;

    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    setAlertTitle(box, alert.title);
    setAlertMessage(box, alert.message);

    auto* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(tr("Cancel"));
    std::vector<QAbstractButton*> choices;
    for (int i = 0; i < alert.choices.size(); ++i) {
        const auto role = alert.destructiveChoices.contains(i) ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole;
        auto* button = box->addButton(alert.choices[i], role);
        button->setAutoDefault(false);
        button->setDefault(false);
        choices.push_back(button);
    }
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    // finished() comes once however the box closes; the button clicked (if any) tells the answer.
    connect(box, &QMessageBox::finished, this, [this, box, choices] {
        std::optional<int> answer;
        const auto* clicked = box->clickedButton();
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i] == clicked) answer = static_cast<int>(i);
        }
        sheet_ = nullptr;
        sheetClosed(answer);
    });
    sheet_ = box;
    box->open();
    fitInsideWindow(box, alert.message);
    return true;
}

QMessageBox* openFailureAlert(QWidget* window, const QString& title, const QString& message,
                              std::function<void()> closed) {
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    setAlertTitle(box, title);
    setAlertMessage(box, message);
    auto* ok = box->addButton(QMessageBox::Ok);
    ok->setText(QCoreApplication::translate("quillomar::app::MessageBoxAlertPresenter", "OK"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) closed();
    });
    box->open();
    fitInsideWindow(box, message);
    return box;
}

FileDialogFolderChooser::FileDialogFolderChooser(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

std::optional<std::filesystem::path>
FileDialogFolderChooser::chooseFolder(const QString& prompt, const QString& message,
                                      const std::optional<std::filesystem::path>& startingAt) {
    QFileDialog dialog(parent_ ? parent_() : nullptr, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // A folder that is gone (its drive unplugged, or moved away) would leave the dialog in the
    // program's working folder; the home folder is where people look first.
    std::error_code missing;
    if (startingAt && std::filesystem::is_directory(*startingAt, missing)) {
        dialog.setDirectory(QString::fromStdString(startingAt->string()));
    } else {
        dialog.setDirectory(QDir::homePath());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const auto chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    std::filesystem::path folder(chosen.front().toStdString());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

void FileDialogFolderChooser::refuse(const QString& sentence) {
    QMessageBox box(parent_ ? parent_() : nullptr);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::translate("quillomar::app::DestinationChooser", "Choose"));
    box.setTextFormat(Qt::PlainText);
    box.setText(sentence);
    auto* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QCoreApplication::translate("quillomar::app::MessageBoxAlertPresenter", "OK"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace quillomar::app
