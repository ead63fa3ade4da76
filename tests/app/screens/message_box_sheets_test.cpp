// The sheets and the failure alert: every text is shown as given, never read as markup, and a
// path in a message stays on one line.

#include "app/screens/message_box_sheets.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace quillomar::app::testing {
namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Every label of the box that shows a text, with the text it shows.
std::vector<QLabel*> textLabels(QMessageBox* box) {
    std::vector<QLabel*> labels;
    for (auto* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty()) labels.push_back(label);
    return labels;
}

// The lines `label` breaks its text into at its width, as its own text document lays it out.
QStringList shownLines(const QLabel* label) {
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(label->font());
    document.setPlainText(label->text());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setTextWidth(label->contentsRect().width());
    document.size(); // lays the text out
    QStringList lines;
    for (auto block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

class Sheets : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 600);
        window.show();
        settle();
    }
    QWidget window;
};

TEST_F(Sheets, NoTextOfASheetOrOfTheFailureAlertIsReadAsMarkup) {
    const QString title = QStringLiteral("Delete 2 landed items from <b>Pixel</b> & co?");
    const QString message = QStringLiteral("They are safe on your computer at ~/<i>Photos & more. &lt;gone&gt;");

    MessageBoxAlertPresenter presenter(&window);
    presenter.present(ConfirmationAlert(title, message, {QStringLiteral("Delete")}, {0}), {}, {});
    settle();
    QMessageBox* sheet = presenter.sheet();
    ASSERT_NE(sheet, nullptr);

    QMessageBox* failure = openFailureAlert(&window, title, message, {});
    settle();

    for (QMessageBox* box : {sheet, failure}) {
        const auto labels = textLabels(box);
        ASSERT_EQ(labels.size(), 2u);
        for (const QLabel* label : labels) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->text());
            EXPECT_TRUE(label->text() == title || label->text() == message) << qPrintable(label->text());
        }
        box->done(0);
    }
    settle();
}

TEST_F(Sheets, APathOfUpToSixtyCharactersInTheDeleteQuestionStaysOnOneLine) {
    const QString paths[] = {
        QStringLiteral("~/Pictures"),
        QStringLiteral("/media/ann/Card/DCIM"),
        QStringLiteral("~/Pictures/Phone/2026/From the big family trip/Keep"),
        QStringLiteral("/media/ann/BACKUP DRIVE 2/Photos/Phones/Pixel 7 Pro/Camera/x"),
    };
    for (const QString& path : paths) {
        ASSERT_LE(path.size(), 60);
        MessageBoxAlertPresenter presenter(&window);
        presenter.present(ConfirmationAlert(QStringLiteral("Delete 29 landed items from Pixel 7?"),
                                            QStringLiteral("They are safe on your computer at ") + path +
                                                QStringLiteral(". This cannot be undone on the phone."),
                                            {QStringLiteral("Delete")}, {0}),
                          {}, {});
        settle();
        QMessageBox* sheet = presenter.sheet();
        ASSERT_NE(sheet, nullptr);
        auto* message = sheet->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        const QStringList lines = shownLines(message);
        const bool whole = std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(path); });
        EXPECT_TRUE(whole) << qPrintable(path) << " broken into: " << qPrintable(lines.join(QStringLiteral(" | ")));
        EXPECT_LE(sheet->width(), window.screen()->availableGeometry().width());
        sheet->done(0);
        settle();
    }
}

// In a window at its narrowest, the delete question about a phone with a long name and a folder
// with a long path fits inside the window: the name wraps with its sentence, and a word too long
// for any line (a path without spaces) loses its middle, keeping its start and its end.
TEST_F(Sheets, TheDeleteQuestionFitsInsideANarrowWindow) {
    window.resize(720, 480);
    settle();
    const QString phone = QStringLiteral("Galaxy S24 Ultra of the whole family, shared, kept in the kitchen drawer 0123456");
    const QString path = QStringLiteral("/media/ann/BACKUP_DRIVE_2/Photos/Phones/Galaxy_S24_Ultra/Camera/From_the_big_family_trip/Keep");
    MessageBoxAlertPresenter presenter(&window);
    presenter.present(ConfirmationAlert(QStringLiteral("Delete 1,234 landed items from ") + phone + QStringLiteral("?"),
                                        QStringLiteral("They are safe on your computer at ") + path +
                                            QStringLiteral(". This cannot be undone on the phone."),
                                        {QStringLiteral("Delete")}, {0}),
                      {}, {});
    settle();
    QMessageBox* sheet = presenter.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(sheet->width(), window.width());

    auto* title = sheet->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* message = sheet->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(title->text().contains(phone)) << qPrintable(title->text());
    // Every line of both texts lies inside its label.
    for (const QLabel* label : {title, message}) {
        const QFontMetrics metrics(label->font());
        for (const QString& line : shownLines(label))
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), label->contentsRect().width()) << qPrintable(line);
    }
    const QString shown = message->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("/media/ann/BACKUP"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2026"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("Keep. This cannot be undone on the phone."))) << qPrintable(shown);
    sheet->done(0);
    settle();
}

// A message takes a width of its own: a short one sits on one line rather than in the title's
// narrow column, a long one wraps in lines of a comfortable length.
TEST_F(Sheets, AShortMessageSitsOnOneLineAndALongOneWrapsAtAReadableWidth) {
    const QString shortMessage = QStringLiteral("Plug the drive back in, or choose another destination.");
    QString longMessage;
    for (int i = 0; i < 6; ++i) longMessage += QStringLiteral("The phone stopped answering while this file was copied. ");
    longMessage = longMessage.trimmed();

    MessageBoxAlertPresenter presenter(&window);
    presenter.present(ConfirmationAlert(DestinationAlert{QStringLiteral("Card")}), {}, {});
    settle();
    ASSERT_NE(presenter.sheet(), nullptr);
    const auto* destination = presenter.sheet()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(shownLines(destination).size(), 1) << qPrintable(shownLines(destination).join(QStringLiteral(" | ")));
    presenter.sheet()->done(0);
    settle();

    for (const QString& message : {shortMessage, longMessage}) {
        QMessageBox* box = openFailureAlert(&window, QStringLiteral("Card isn't available"), message, {});
        settle();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        const QStringList lines = shownLines(label);
        if (message == shortMessage) {
            EXPECT_EQ(lines, QStringList{shortMessage});
        } else {
            // Lines of some 45 to 75 characters, but for the last.
            ASSERT_GE(lines.size(), 3);
            for (int i = 0; i + 1 < lines.size(); ++i) {
                EXPECT_GE(lines[i].size(), 45) << qPrintable(lines[i]);
                EXPECT_LE(lines[i].size(), 75) << qPrintable(lines[i]);
            }
        }
        box->done(0);
        settle();
    }
}

} // namespace
} // namespace quillomar::app::testing
