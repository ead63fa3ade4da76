#pragma once

#include <QPalette>
#include <QProgressBar>

namespace quillomar::app {

// A progress bar drawn here, not by the style: a slim rounded track with an outline, filled with
// the highlight colour (its inactive shade in an inactive window) from the leading edge. A style
// may draw the track in a shade of the base colour, which a dark palette's background swallows
// (only the filled part then shows). The track and its outline are tints of the text over the
// colour of what the bar stands on (`background`), so they stand apart from it in a light and a
// dark palette alike. A busy bar (no range) shows its track alone.
class ProgressTrack : public QProgressBar {
    Q_OBJECT

public:
    static constexpr qreal thickness = 8;

    explicit ProgressTrack(QPalette::ColorRole background, QWidget* parent = nullptr);

    QPalette::ColorRole trackBackground() const { return background_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPalette::ColorRole background_;
};

} // namespace quillomar::app
