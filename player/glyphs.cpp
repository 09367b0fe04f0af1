/*
 * Draws the button symbols from shapes laid out on 14 by 13 cells, at whatever pixel density is
 * asked for, and shows them on push buttons. DrawGlyphImage is the shared route: it takes a
 * drawing function from ShapeOf, runs it on a scaled painter and returns an image marked with its
 * ratio. The icon engine, the side-by-side image and the button's painting all go through it.
 * GlyphButton has the style paint the button without an icon, then lays the image on top itself.
 */
#include "player/glyphs.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QtMath>
#include <functional>

namespace player {

namespace {

// Title bar colour of the mode glyph, the classic active caption blue.
const QColor kCaptionBlue(0, 0, 128);

using Shape = std::function<void(QPainter&, const QColor& ink, bool normal)>;

// Outlines and lines as filled pixel cells (a 1-pixel pen would land half a
// cell off once the painter is scaled for a high-density screen). `cells`
// spans the outline's outer pixels.
void Frame(QPainter& p, const QColor& ink, const QRect& cells) {
  p.fillRect(QRect(cells.left(), cells.top(), cells.width(), 1), ink);
  p.fillRect(QRect(cells.left(), cells.bottom(), cells.width(), 1), ink);
  p.fillRect(QRect(cells.left(), cells.top(), 1, cells.height()), ink);
  // QRect::right() is left + width - 1, so this column is still inside `cells`: QRect(1, 2, 12, 9)
  // covers columns 1 to 12 and rows 2 to 10.
  p.fillRect(QRect(cells.right(), cells.top(), 1, cells.height()), ink);
}

void Triangle(QPainter& p, const QColor& ink, QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.fillPath(path, ink);
}

// The returned function draws in design cells and leaves scaling to the caller's painter. `normal`
// is false for both passes of the greyed image, so a shape with a colour of its own can fall back
// to `ink`.
Shape ShapeOf(Glyph glyph) {
  switch (glyph) {
    case Glyph::Play:
      return [](QPainter& p, const QColor& ink, bool) { Triangle(p, ink, {4, 1.5}, {4, 11.5}, {10, 6.5}); };
    case Glyph::Stop:
      return [](QPainter& p, const QColor& ink, bool) { p.fillRect(QRect(3, 3, 7, 7), ink); };
    case Glyph::Replay:
      return [](QPainter& p, const QColor& ink, bool) {
        p.fillRect(QRect(3, 2, 2, 9), ink);
        Triangle(p, ink, {11, 1.5}, {11, 11.5}, {5, 6.5});
      };
    case Glyph::Mode1:
      return [](QPainter& p, const QColor& ink, bool normal) {
        Frame(p, ink, QRect(1, 2, 12, 9));
        p.fillRect(QRect(2, 3, 10, 2), normal ? kCaptionBlue : ink);
      };
    case Glyph::Mode2:
      return [](QPainter& p, const QColor& ink, bool) {
        Frame(p, ink, QRect(1, 4, 12, 5));
        p.fillRect(QRect(5, 4, 1, 5), ink);
        p.fillRect(QRect(8, 4, 1, 5), ink);
      };
    case Glyph::Minimize:
      return [](QPainter& p, const QColor& ink, bool) {
        Frame(p, ink, QRect(4, 5, 6, 5));
      };
    case Glyph::Exit:
      return [](QPainter& p, const QColor& ink, bool) {
        p.setPen(QPen(ink, 2));
        p.drawLine(3, 3, 10, 10);
        p.drawLine(10, 3, 3, 10);
      };
    case Glyph::Back:
      return [](QPainter& p, const QColor& ink, bool) {
        // The two triangles meet at x = 7, the middle of the 14 cells.
        Triangle(p, ink, {7, 1.5}, {7, 11.5}, {1, 6.5});
        Triangle(p, ink, {13, 1.5}, {13, 11.5}, {7, 6.5});
      };
    case Glyph::Default:  // a frame with its corners marked: the picture's own size
      return [](QPainter& p, const QColor& ink, bool) {
        Frame(p, ink, QRect(3, 3, 8, 7));
        // The frame covers columns 3 to 10 and rows 3 to 9, so these squares touch its corners
        // diagonally from outside.
        for (const QPoint corner : {QPoint(1, 1), QPoint(11, 1), QPoint(1, 10), QPoint(11, 10)})
          p.fillRect(QRect(corner, QSize(2, 2)), ink);
      };
    case Glyph::Fwd:
      return [](QPainter& p, const QColor& ink, bool) {
        Triangle(p, ink, {1, 1.5}, {1, 11.5}, {7, 6.5});
        Triangle(p, ink, {7, 1.5}, {7, 11.5}, {13, 6.5});
      };
  }
  // Reached just for a value outside the enum; calling the empty function would throw
  // std::bad_function_call.
  return {};
}

}  // namespace

QImage DrawGlyphImage(Glyph glyph, QIcon::Mode mode, qreal scale) {
  // Rounded up so that a fractional scale cuts nothing off: at 1.5 the image is 21 x 20, from 21 x
  // 19.5.
  QImage image(qCeil(kImageWidth * scale), qCeil(kGlyphHeight * scale), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const Shape shape = ShapeOf(glyph);
  {
    QPainter p(&image);
    p.scale(scale, scale);
    if (mode != QIcon::Disabled) {
      shape(p, Qt::black, true);
    } else {  // the symbol embossed, white under a grey shadow
      // The offset follows the scaling, so it is one design pixel at any density. White goes first
      // because the grey pass must cover it, leaving a white edge at the lower right.
      p.translate(1, 1);
      shape(p, Qt::white, false);
      p.translate(-1, -1);
      shape(p, QColor(128, 128, 128), false);
    }
  }
  // Set after painting: a painter opened on an image that already has a ratio scales by it, and
  // p.scale would then apply the scale twice.
  image.setDevicePixelRatio(scale);
  return image;
}

QImage DrawGlyph(Glyph glyph) {
  QImage image(kGlyphWidth, kGlyphHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.drawImage(0, 0, DrawGlyphImage(glyph, QIcon::Normal, 1));
  p.drawImage(kImageWidth, 0, DrawGlyphImage(glyph, QIcon::Disabled, 1));
  return image;
}

namespace {

// Draws the glyph afresh for every size and pixel density asked for, so a
// high-density screen gets sharp edges instead of an enlarged bitmap.
class GlyphIconEngine : public QIconEngine {
 public:
  explicit GlyphIconEngine(Glyph glyph) : glyph_(glyph) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    painter->drawImage(rect.topLeft(), DrawGlyphImage(glyph_, mode, scale));
  }
  QSize actualSize(const QSize&, QIcon::Mode, QIcon::State) override { return {kImageWidth, kGlyphHeight}; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {{kImageWidth, kGlyphHeight}}; }
  // Asked for the glyph's size times the screen's pixel ratio.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // The width alone sets the scale: 28 pixels asked for give 28 / 14 = 2. The height is not
    // looked at.
    return scaledPixmap(size, mode, state, qreal(size.width()) / kImageWidth);
  }
  QPixmap scaledPixmap(const QSize&, QIcon::Mode mode, QIcon::State, qreal scale) override {
    return QPixmap::fromImage(DrawGlyphImage(glyph_, mode, scale));
  }
  // QIcon clones its engine when a shared icon is about to be changed, and each copy owns its own.
  QIconEngine* clone() const override { return new GlyphIconEngine(glyph_); }

 private:
  Glyph glyph_;
};

}  // namespace

void DrawOnDevicePixels(QPainter& painter, QPointF at, const QImage& image) {
  // This transform includes the device pixel ratio and the widget's offset in its window, so the
  // rounding happens in real device pixels. At 1.5, x = 17 maps to 25.5, rounds to 26 and goes
  // back as 17.33.
  const QTransform toDevice = painter.deviceTransform();
  const QPointF device = toDevice.map(at);
  const QPointF whole(qRound(device.x()), qRound(device.y()));
  painter.drawImage(toDevice.inverted().map(whole), image);
}

GlyphButton::GlyphButton(Glyph glyph, const QString& hint, QSize size, QWidget* parent)
    : QPushButton(parent), shape_(glyph), glyph_(DrawGlyph(glyph)) {
  // The icon takes ownership of the engine. It still counts in the style's size calculations,
  // although paintEvent draws the glyph itself.
  setIcon(QIcon(new GlyphIconEngine(glyph)));
  setIconSize(QSize(kImageWidth, kGlyphHeight));
  setToolTip(hint);
  // A screen reader says the word the hint shows.
  setAccessibleName(hint);
  setFocusPolicy(Qt::StrongFocus);
  resize(size);
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // With the icon left in, the style would draw the glyph a second time, possibly off the device
  // pixels. The option is a copy, so the button keeps its icon.
  option.icon = QIcon();
  p.drawControl(QStyle::CE_PushButton, option);
  // Centred in the contents, and shifted while pressed, as the style places an icon.
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  QPoint at(contents.x() + (contents.width() - iconSize().width()) / 2,
            contents.y() + (contents.height() - iconSize().height()) / 2);
  if (option.state & (QStyle::State_Sunken | QStyle::State_On))
    at += QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                 style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  // Drawn anew at each paint, so a move to a screen of another density needs no cached image to be
  // replaced.
  DrawOnDevicePixels(p, at, DrawGlyphImage(shape_, mode, devicePixelRatioF()));
}

}  // namespace player
