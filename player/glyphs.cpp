#include "player/glyphs.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace player {

namespace {

// Title bar colour of the mode glyph, the classic active caption blue.
const QColor kCaptionBlue(0, 0, 128);

using Shape = std::function<void(QPainter&, const QColor& ink, bool normal)>;

void Triangle(QPainter& p, const QColor& ink, QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.fillPath(path, ink);
}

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
        p.setPen(ink);
        p.drawRect(QRect(1, 2, 11, 8));
        p.fillRect(QRect(2, 3, 10, 2), normal ? kCaptionBlue : ink);
      };
    case Glyph::Mode2:
      return [](QPainter& p, const QColor& ink, bool) {
        p.setPen(ink);
        p.drawRect(QRect(1, 4, 11, 4));
        p.drawLine(5, 4, 5, 8);
        p.drawLine(8, 4, 8, 8);
      };
    case Glyph::Minimize:
      return [](QPainter& p, const QColor& ink, bool) {
        p.setPen(ink);
        p.drawRect(QRect(4, 5, 5, 4));
      };
    case Glyph::Exit:
      return [](QPainter& p, const QColor& ink, bool) {
        p.setPen(QPen(ink, 2));
        p.drawLine(3, 3, 10, 10);
        p.drawLine(10, 3, 3, 10);
      };
    case Glyph::Back:
      return [](QPainter& p, const QColor& ink, bool) {
        Triangle(p, ink, {7, 1.5}, {7, 11.5}, {1, 6.5});
        Triangle(p, ink, {13, 1.5}, {13, 11.5}, {7, 6.5});
      };
    case Glyph::Default:  // a frame with its corners marked: the picture's own size
      return [](QPainter& p, const QColor& ink, bool) {
        p.setPen(ink);
        p.drawRect(QRect(3, 3, 7, 6));
        for (const QPoint corner : {QPoint(1, 1), QPoint(11, 1), QPoint(1, 10), QPoint(11, 10)})
          p.fillRect(QRect(corner, QSize(2, 2)), ink);
      };
    case Glyph::Fwd:
      return [](QPainter& p, const QColor& ink, bool) {
        Triangle(p, ink, {1, 1.5}, {1, 11.5}, {7, 6.5});
        Triangle(p, ink, {7, 1.5}, {7, 11.5}, {13, 6.5});
      };
  }
  return {};
}

}  // namespace

QImage DrawGlyph(Glyph glyph) {
  QImage image(kGlyphWidth, kGlyphHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const Shape shape = ShapeOf(glyph);
  QPainter p(&image);
  shape(p, Qt::black, true);
  // The greyed image: the symbol embossed, white under a grey shadow.
  p.translate(kImageWidth + 1, 1);
  shape(p, Qt::white, false);
  p.translate(-1, -1);
  shape(p, QColor(128, 128, 128), false);
  return image;
}

GlyphButton::GlyphButton(const QImage& glyph, const QString& hint, QSize size, QWidget* parent)
    : QPushButton(parent), glyph_(glyph) {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(glyph.copy(0, 0, kImageWidth, kGlyphHeight)), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(glyph.copy(kImageWidth, 0, kImageWidth, kGlyphHeight)), QIcon::Disabled);
  setIcon(icon);
  setIconSize(QSize(kImageWidth, kGlyphHeight));
  setToolTip(hint);
  setFocusPolicy(Qt::StrongFocus);
  resize(size);
}

}  // namespace player
