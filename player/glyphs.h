#pragma once
// The bitmap buttons of the player's windows. A glyph is a 28 x 13 image that
// holds two 14 x 13 images side by side, the normal one and the greyed one
// shown while the button is disabled, on a transparent background.
#include <QImage>
#include <QPushButton>

namespace player {

inline constexpr int kGlyphWidth = 28;
inline constexpr int kGlyphHeight = 13;
inline constexpr int kImageWidth = kGlyphWidth / 2;

enum class Glyph { Play, Stop, Replay, Mode1, Mode2, Minimize, Exit, Back, Default, Fwd };

// The glyph of one of the player's buttons (the bar's, the video window's),
// drawn at run time.
QImage DrawGlyph(Glyph glyph);

class GlyphButton : public QPushButton {
  Q_OBJECT
 public:
  GlyphButton(const QImage& glyph, const QString& hint, QSize size, QWidget* parent);
  const QImage& glyph() const { return glyph_; }

 private:
  QImage glyph_;
};

}  // namespace player
