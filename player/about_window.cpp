#include "player/about_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>
#include <qdrawutil.h>

#include "platform/app/application.h"
#include "platform/desktop/launcher.h"
#include "player/glyphs.h"
#include "player/main_window.h"
#include "player/program_icon.h"
#include "player/screen_place.h"

namespace player {

namespace {

constexpr Qt::WindowFlags kFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;

// The bar as designed: 17 x 17 buttons, a three-pixel gap after the third.
constexpr int kButtonSide = 17;
constexpr int kGap = 3;
constexpr int kGlobeSide = 16;
// The globe button's distance to the address, and the frame's inner margin.
constexpr int kRowGap = 3;
constexpr int kBevelMargin = 4;
// The blank the edit keeps left and right of its text, within its frame.
constexpr int kEditTextMargins = 2 * 2;

QLabel* Picture(const QPixmap& pixmap, QPoint at, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  label->move(at);
  label->resize(pixmap.size());  // sized to its content
  return label;
}

void DrawGlobe(QPainter& p, QRectF r, const QColor& sea, const QColor& lines) {
  p.setBrush(sea);
  p.setPen(QPen(lines, 1));
  p.drawEllipse(r);
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  p.drawEllipse(QRectF(c.x() - r.width() / 4, r.top(), r.width() / 2, r.height()));
  p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
  p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
  p.drawLine(QPointF(r.left() + 2, c.y() - r.height() / 4), QPointF(r.right() - 2, c.y() - r.height() / 4));
  p.drawLine(QPointF(r.left() + 2, c.y() + r.height() / 4), QPointF(r.right() - 2, c.y() + r.height() / 4));
}

// The picture of the bar drawn afresh for the screen's scale, on whole
// device pixels: the picture of 1x enlarged would be blurred.
class BarPicture : public QLabel {
 public:
  explicit BarPicture(QWidget* parent) : QLabel(parent) {
    setPixmap(QPixmap::fromImage(DrawBarPicture()));
    resize(pixmap().size());  // sized to its content
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DrawOnDevicePixels(p, QPointF(0, 0), DrawBarPicture(devicePixelRatioF()));
  }
};

}  // namespace

QFont DialogFont() {
  QFont font = QGuiApplication::font();
  font.setPointSize(8);
  return font;
}

QImage DrawBarPicture(qreal scale) {
  const Glyph glyphs[] = {Glyph::Play, Glyph::Stop, Glyph::Replay, Glyph::Mode1, Glyph::Minimize, Glyph::Exit};
  // Every edge on a whole pixel: a place in the design's pixels, scaled and rounded.
  const auto at = [scale](int designed) { return qRound(designed * scale); };
  QImage bar(at(6 * kButtonSide + kGap), at(kButtonSide), QImage::Format_ARGB32_Premultiplied);
  QPalette palette = QGuiApplication::palette();
  bar.fill(palette.color(QPalette::Highlight));  // the bar's colour without its slider
  QPainter p(&bar);
  int left = 0;
  for (int i = 0; i < 6; ++i) {
    if (i == 3) left += kGap;
    const QRect face(at(left), 0, at(left + kButtonSide) - at(left), bar.height());
    qDrawWinButton(&p, face, palette, false, &palette.brush(QPalette::Button));
    QImage image = DrawGlyphImage(glyphs[i], QIcon::Normal, scale);
    image.setDevicePixelRatio(1);  // drawn pixel for pixel
    p.drawImage(QPoint(at(left + (kButtonSide - kImageWidth) / 2), at((kButtonSide - kGlyphHeight) / 2)), image);
    left += kButtonSide;
  }
  p.end();
  bar.setDevicePixelRatio(scale);
  return bar;
}

QImage DrawGlobeGlyph() {
  QImage image(2 * kGlobeSide, kGlobeSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DrawGlobe(p, QRectF(1.5, 1.5, 13, 13), QColor(40, 110, 220), QColor(0, 60, 0));
  DrawGlobe(p, QRectF(kGlobeSide + 1.5, 1.5, 13, 13), QColor(220, 220, 220), QColor(128, 128, 128));
  return image;
}

TForm2::TForm2(TForm1& main) : QWidget(nullptr, kFlags), main_(main) {
  setWindowTitle(QStringLiteral("About Tunora"));
  setFixedSize(332, 269);
  setFont(DialogFont());
  CreateControls();
  const auto guarded = [this](void (TForm2::*handler)()) {
    return [this, handler] { platform::Application::instance()->Guarded([&] { (this->*handler)(); }); };
  };
  connect(okbtn, &QPushButton::clicked, this, guarded(&TForm2::okbtnClick));
  connect(BitBtn1, &QPushButton::clicked, this, guarded(&TForm2::BitBtn1Click));
}

void TForm2::CreateControls() {
  Bevel1 = new QFrame(this);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(5, 6, 319, 219);

  label1 = new QLabel(QStringLiteral("Tunora 1.25"), this);
  QFont big = label1->font();
  big.setPixelSize(16);
  label1->setFont(big);
  label1->setStyleSheet(QStringLiteral("color: black"));
  label1->setGeometry(118, 8, 115, 20);

  const QPixmap icon = ProgramIconPixmap(32);
  Image1 = Picture(icon, {48, 32}, this);
  Image2 = new BarPicture(this);
  Image2->move(120, 40);
  Image3 = Picture(icon, {264, 32}, this);

  // Centred where it was laid out, whatever the width of the desktop's font.
  const QRect label6(80, 112, 179, 13);
  Label6 = new QLabel(QStringLiteral("For new versions and information, visit"), this);
  Label6->adjustSize();
  Label6->move(label6.center().x() + 1 - Label6->width() / 2, label6.y());

  const QImage globe = DrawGlobeGlyph();
  QIcon globeIcon;
  globeIcon.addPixmap(QPixmap::fromImage(globe.copy(0, 0, kGlobeSide, kGlobeSide)), QIcon::Normal);
  globeIcon.addPixmap(QPixmap::fromImage(globe.copy(kGlobeSide, 0, kGlobeSide, kGlobeSide)), QIcon::Disabled);
  BitBtn1 = new QPushButton(globeIcon, QString(), this);
  BitBtn1->setIconSize(QSize(kGlobeSide, kGlobeSide));
  BitBtn1->setGeometry(32, 144, 21, 21);
  BitBtn1->setToolTip(QStringLiteral("Go to the Brevis info page!"));
  BitBtn1->setAccessibleName(BitBtn1->toolTip());  // a picture only: the hint is its word

  Edit1 = new QLineEdit(kInfoPage, this);
  Edit1->setReadOnly(true);
  QFont bold = Edit1->font();
  bold.setBold(true);
  Edit1->setFont(bold);
  Edit1->setStyleSheet(QStringLiteral("color: black"));
  Edit1->setGeometry(56, 144, 249, 21);
  Edit1->setCursorPosition(0);
  Label6->setBuddy(Edit1);  // a screen reader names the address by the line above it

  okbtn = new QPushButton(QStringLiteral("OK"), this);
  okbtn->setGeometry(128, 237, 89, 25);
  // Return presses the focused button, as Space does.
  okbtn->setAutoDefault(true);
  BitBtn1->setAutoDefault(true);
  setTabOrder(okbtn, Edit1);
  setTabOrder(Edit1, BitBtn1);
  FitAddress();
}

// The address shows whole in the desktop's font, which may be wider than the
// one the window was laid out with: the edit grows to its text and one
// character more, the globe and the edit stay centred in the frame, and the
// window widens when the frame cannot hold them.
void TForm2::FitAddress() {
  QStyleOptionFrame option;
  option.initFrom(Edit1);
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, Edit1);
  const QFontMetrics metrics(Edit1->font());
  const int text = metrics.horizontalAdvance(kInfoPage) + metrics.averageCharWidth() + kEditTextMargins;
  const QSize fit = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, Edit1->height()), Edit1);
  if (fit.width() <= Edit1->width()) return;
  const int row = BitBtn1->width() + kRowGap + fit.width();
  const int room = Bevel1->width() - 2 * kBevelMargin;
  if (row > room) {
    const int extra = row - room;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child != Bevel1) child->move(child->x() + extra / 2, child->y());
    Bevel1->resize(Bevel1->width() + extra, Bevel1->height());
    setFixedSize(width() + extra, height());
  }
  const int left = Bevel1->x() + (Bevel1->width() - row) / 2;
  BitBtn1->move(left, BitBtn1->y());
  Edit1->setGeometry(left + BitBtn1->width() + kRowGap, Edit1->y(), fit.width(), Edit1->height());
}

// Centred on the screen, OK holding the focus, each time it is shown.
void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  CentreOnScreen(*this);
  okbtn->setFocus();
}

// The window keeps its stay-on-top place each time it is shown, also after
// the program's other stay-on-top windows were made ordinary.
void TForm2::ShowOnTop() {
  if (!(windowFlags() & Qt::WindowStaysOnTopHint)) setWindowFlags(kFlags);
  show();
  raise();
  activateWindow();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    okbtn->click();
  else
    QWidget::keyPressEvent(event);
}

// Declined once handled: an accepted close would also destroy the window's
// native window, where OK only hides it.
void TForm2::closeEvent(QCloseEvent* event) {
  okbtn->click();
  event->ignore();
}

void TForm2::okbtnClick() {
  main_.setEnabled(true);
  hide();
}

void TForm2::BitBtn1Click() { platform::launcher().OpenUrl(QUrl(kInfoPage)); }

}  // namespace player
