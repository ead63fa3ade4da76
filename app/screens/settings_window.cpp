/*
 * Builds the preferences dialog: one tab holding two FormCard panels laid out in a column, one for
 * the folder layout with its example footer and one for the optional folders. makeGeneralPane
 * creates the controls and wires each one to write its QSettings key and then emit changed().
 * reload() puts the stored values back into the controls with their signals blocked. showEvent
 * calls reload each time the window appears, so the controls follow changes made while it was
 * hidden. makeGeneralPane must run before reload, because reload uses the member pointers it sets.
 */
#include "app/screens/settings_window.h"

#include "app/browse/check_indicator.h"
#include "app/browse/month_section_header.h"
#include "app/model/settings_reader.h"
#include "app/screens/path_icon.h"
#include "app/screens/text_styles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillomar::app {

namespace {

// Padding around the pane's column, in pixels.
constexpr int paneMargin = 20;
constexpr int sectionSpacing = 18;
// Also indents the footers and the header, so their text lines up with the card rows' labels.
constexpr int cardPaddingX = 12;
constexpr int cardPaddingY = 6;
// Minimum row height, applied to the label, so a short control still gets a full row.
constexpr int rowHeight = 30;
constexpr qreal cardCornerRadius = 6;

// A grouped form section's rows: a rounded, outlined panel, one row per label and control, hairlines
// between the rows, on the window's colour.
class FormCard : public QWidget {
public:
    // Column 0 (the labels) takes the spare width, pushing the controls to the trailing edge. Zero
    // vertical spacing lets the hairlines sit right between rows.
    explicit FormCard(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
        grid_->setContentsMargins(cardPaddingX, cardPaddingY, cardPaddingX, cardPaddingY);
        grid_->setHorizontalSpacing(12);
        grid_->setVerticalSpacing(0);
        grid_->setColumnStretch(0, 1);
    }

    // Adds a row: the label on the leading side, the control on the trailing side.
    void addRow(QLabel* label, QWidget* control) {
        // Every row but the first is preceded by a hairline spanning both columns, so n rows use
        // 2n−1 grid rows. For example, four rows use grid rows 0 to 6.
        if (nextRow_ > 0) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setForegroundRole(QPalette::Midlight);
            grid_->addWidget(line, nextRow_++, 0, 1, 2);
        }
        label->setMinimumHeight(rowHeight);
        grid_->addWidget(label, nextRow_, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid_->addWidget(control, nextRow_++, 1, Qt::AlignRight | Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(palette().color(QPalette::Window));
        // Inset by half a pixel so the 1-pixel outline falls on whole pixels instead of straddling
        // two.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardCornerRadius, cardCornerRadius);
    }

private:
    QGridLayout* grid_;
    // The next free grid row, advanced once for each hairline and once for each row.
    int nextRow_ = 0;
};

QLabel* footer(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    makeSecondaryFootnote(label);
    label->setWordWrap(true);
    // Indented like the card rows so the text aligns.
    label->setContentsMargins(cardPaddingX, 0, cardPaddingX, 0);
    return label;
}

// A checkbox with its own label hidden: the row's label names it for accessibility. Its box reads
// as a box in a dark palette too.
QCheckBox* checkbox(const QString& name, QWidget* parent) {
    auto* box = new CheckBox(parent);
    // makeGeneralPane copies this name as the row label's text, so it doubles as the visible
    // label.
    box->setAccessibleName(name);
    return box;
}

} // namespace

SettingsWindow::SettingsWindow(QSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), tabs_(new QTabWidget(this)) {
    // Non-modal: the main window stays usable while the preferences are open.
    setModal(false);
    setWindowTitle(tr("Preferences"));
    tabs_->setDocumentMode(true);
    // One pane: its tab leads nowhere else, and would hold the keyboard focus without showing it.
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Together with SetFixedSize below, this makes the dialog's width fixed.
    tabs_->setFixedWidth(paneWidth);
    tabs_->addTab(makeGeneralPane(), themeIcon("preferences-system", gearPath()), tr("General"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tabs_);
    // The width is the pane's; the height follows the content.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Needs the controls that makeGeneralPane has just made.
    reload();
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // With one pane, any valid index stores general; -1 (no tab) stores nothing.
        if (index >= 0) storeSettingsTab(settings_, SettingsTab::general);
    });
}

QWidget* SettingsWindow::makeGeneralPane() {
    auto* pane = new QWidget;

    auto* layoutCard = new FormCard(pane);
    auto* layoutLabel = new QLabel(tr("Folder layout"), layoutCard);
    layout_ = new QComboBox(layoutCard);
    // Each item holds its enum value as data, so reload and the change handler work by value
    // rather than by position.
    for (const FolderLayout layout : allFolderLayouts)
        layout_->addItem(folderLayoutTitle(layout), int(layout));
    layoutLabel->setBuddy(layout_);
    layoutCard->addRow(layoutLabel, layout_);
    // Stays empty until reload or a layout change fills it.
    example_ = footer(QString(), pane);

    auto* header = new QLabel(tr("Also look in"), pane);
    header->setFont(headlineFont(pane->font()));
    header->setContentsMargins(cardPaddingX, 0, cardPaddingX, 0);
    auto* foldersCard = new FormCard(pane);
    screenshots_ = checkbox(tr("Screenshots"), foldersCard);
    whatsApp_ = checkbox(tr("WhatsApp media"), foldersCard);
    downloads_ = checkbox(tr("Downloads"), foldersCard);
    skipTrashed_ = checkbox(tr("Skip trashed items"), foldersCard);
    // Shown checked and disabled; nothing reads or writes a key for it.
    skipTrashed_->setChecked(true);
    skipTrashed_->setEnabled(false);
    for (QCheckBox* box : {screenshots_, whatsApp_, downloads_, skipTrashed_}) {
        auto* label = new QLabel(box->accessibleName(), foldersCard);
        // The placeholder colour dims the label to match the disabled box.
        if (box == skipTrashed_) label->setForegroundRole(QPalette::PlaceholderText);
        foldersCard->addRow(label, box);
    }
    auto* trashedFooter = footer(tr("Files the phone has already trashed are never crossed."), pane);

    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(paneMargin, paneMargin, paneMargin, paneMargin);
    column->setSpacing(6);
    column->addWidget(layoutCard);
    column->addWidget(example_);
    column->addSpacing(sectionSpacing);
    column->addWidget(header);
    column->addWidget(foldersCard);
    column->addWidget(trashedFooter);

    connect(layout_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The layout comes from the item's data, not from the index itself.
        const auto layout = static_cast<FolderLayout>(layout_->itemData(index).toInt());
        storeFolderLayout(settings_, layout);
        // The key is written before changed() is emitted, so listeners read the new value.
        example_->setText(layoutExample(layout));
        Q_EMIT changed();
    });
    // Only these three boxes are wired; skip-trashed has no key.
    const std::pair<QCheckBox*, QString> switches[] = {{screenshots_, Preference::screenshotsKey},
                                                        {whatsApp_, Preference::whatsAppMediaKey},
                                                        {downloads_, Preference::downloadsKey}};
    for (const auto& [box, key] : switches)
        connect(box, &QCheckBox::toggled, this, [this, key = key](bool on) {
            storeSwitch(settings_, key, on);
            Q_EMIT changed();
        });
    return pane;
}

void SettingsWindow::reload() {
    const GeneralSettings general = readGeneralSettings(settings_);
    // Showing the stored values writes nothing.
    for (QWidget* control : std::initializer_list<QWidget*>{layout_, screenshots_, whatsApp_, downloads_, tabs_})
        control->blockSignals(true);
    layout_->setCurrentIndex(layout_->findData(int(general.layout)));
    example_->setText(layoutExample(general.layout));
    screenshots_->setChecked(general.screenshots);
    whatsApp_->setChecked(general.whatsApp);
    downloads_->setChecked(general.downloads);
    // The enum's value is the tab index: general is 0.
    tabs_->setCurrentIndex(static_cast<int>(storedSettingsTab(settings_)));
    for (QWidget* control : std::initializer_list<QWidget*>{layout_, screenshots_, whatsApp_, downloads_, tabs_})
        control->blockSignals(false);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    // Reloaded before the base class shows the dialog, so it appears with the current values.
    reload();
    QDialog::showEvent(event);
}

} // namespace quillomar::app
