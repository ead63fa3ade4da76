#pragma once

#include "app/screens/settings_values.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSettings;
class QTabWidget;

namespace quillomar::app {

// The preferences: a non-modal dialog with one pane, "General": the folder layout of landed files
// with an example path under it, and the optional phone folders a scan also looks through. Every
// control writes its key to `settings` the moment it changes, then says so (changed()); the scan
// and the crossing read the keys when they next start. Each time the window is shown it reads the
// stored values and the stored pane again. `settings` must outlive the window.
class SettingsWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr int paneWidth = 520;

    explicit SettingsWindow(QSettings& settings, QWidget* parent = nullptr);

    // Shows what `settings` holds now, without writing anything.
    void reload();

    QTabWidget* tabs() const { return tabs_; }
    QComboBox* layoutPicker() const { return layout_; }
    QLabel* layoutExampleLabel() const { return example_; }
    QCheckBox* screenshotsBox() const { return screenshots_; }
    QCheckBox* whatsAppBox() const { return whatsApp_; }
    QCheckBox* downloadsBox() const { return downloads_; }
    QCheckBox* skipTrashedBox() const { return skipTrashed_; }

Q_SIGNALS:
    // A control wrote its key.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeGeneralPane();

    QSettings& settings_;
    QTabWidget* tabs_;
    QComboBox* layout_ = nullptr;
    QLabel* example_ = nullptr;
    QCheckBox* screenshots_ = nullptr;
    QCheckBox* whatsApp_ = nullptr;
    QCheckBox* downloads_ = nullptr;
    QCheckBox* skipTrashed_ = nullptr;
};

} // namespace quillomar::app
