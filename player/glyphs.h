#pragma once
// The bitmap buttons of the player's windows. A glyph is a 28 x 13 image that
// holds two 14 x 13 images side by side, the normal one and the greyed one
// shown while the button is disabled, on a transparent background.
#include <QIcon>
#include <QImage>
#include <QPushButton>

namespace player {

inline constexpr int kGlyphWidth = 28;
inline constexpr int kGlyphHeight = 13;
inline constexpr int kImageWidth = kGlyphWidth / 2;

enum class Glyph { Play, Stop, Replay, Mode1, Mode2, Minimize, Exit, Back, Default, Fwd };

// The glyph of one of the player's buttons (the bar's, the video window's),
// drawn at run time: both images side by side, at 96 pixels per inch.
QImage DrawGlyph(Glyph glyph);
// One image of the glyph (Disabled: the greyed one, else the normal one)
// drawn for `scale` device pixels per pixel: kImageWidth x kGlyphHeight
// times the scale, rounded up, with that device pixel ratio.
QImage DrawGlyphImage(Glyph glyph, QIcon::Mode mode, qreal scale);

// Draws `image`, made for the painter's device pixel ratio, one image pixel
// to a device pixel, its top left at the device pixel nearest `at`. Where a
// widget's place times the screen's scale is not whole (17 at 1.5), an image
// placed there as it is would be resampled, its edges grey.
void DrawOnDevicePixels(QPainter& painter, QPointF at, const QImage& image);

class GlyphButton : public QPushButton {
  Q_OBJECT
 public:
  GlyphButton(Glyph glyph, const QString& hint, QSize size, QWidget* parent);
  const QImage& glyph() const { return glyph_; }

 protected:
  // The button as the style draws it, its glyph on whole device pixels.
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph shape_;
  QImage glyph_;
};

}  // namespace player
