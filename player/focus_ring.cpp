/*
 * Wraps the application's style in a proxy that lets the base style paint a control and then, if
 * it holds the focus, draws a two-colour ring over its edge. Push buttons, sliders and line edits
 * get the ring from their own draw calls; other widgets get it where the style asks for a focus
 * rectangle.
 */
#include "player/focus_ring.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>

namespace player {

namespace {

class FocusRingStyle : public QProxyStyle {
 public:
  explicit FocusRingStyle(const QString& base) : QProxyStyle(base) {}

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && HasFocus(option)) Ring(painter, option->rect);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_Slider && HasFocus(option)) Ring(painter, option->rect);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect) {
      // A push button has its ring on its edge already.
      if (!qobject_cast<const QPushButton*>(widget)) Ring(painter, option->rect);
      // Returning here keeps the base style's own focus rectangle from being drawn as well.
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_PanelLineEdit && HasFocus(option)) Ring(painter, option->rect);
  }

 private:
  static bool HasFocus(const QStyleOption* option) { return option->state & State_HasFocus; }

  // Two one-pixel outlines inside `rect`, in device pixels where the screen
  // is dense.
  static void Ring(QPainter* painter, const QRect& rect) {
    const qreal px = 1.0 / painter->device()->devicePixelRatio();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half a pixel inward puts the line on the outermost device
    // pixels. At ratio 2, px is 0.5 and the inset 0.25.
    const QRectF outer = QRectF(rect).adjusted(px / 2, px / 2, -px / 2, -px / 2);
    painter->setPen(QPen(Qt::black, px));
    painter->drawRect(outer);
    painter->setPen(QPen(Qt::white, px));
    painter->drawRect(outer.adjusted(px, px, -px, -px));
    painter->restore();
  }
};

}  // namespace

void ShowFocusRings() {
  if (dynamic_cast<FocusRingStyle*>(QApplication::style())) return;
  // The base is created anew from the style's name, because setStyle deletes the style it
  // replaces.
  QApplication::setStyle(new FocusRingStyle(QApplication::style()->name()));
}

}  // namespace player
