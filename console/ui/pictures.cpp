#include "ui/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <functional>

namespace Pictures {
namespace {

using Drawing = std::function<void(QPainter&)>;

// Every picture is drawn on a 16 x 16 grid and scaled to its list's size, so the glyphs of
// one list share their proportions.
QPixmap Draw(int size, const Drawing& drawing) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 16.0, size / 16.0);
  drawing(painter);
  return pixmap;
}

QPen Stroke(const QColor& color, qreal width) { return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void Cross(QPainter& p, const QColor& color, qreal width) {
  p.setPen(Stroke(color, width));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void Tick(QPainter& p, const QColor& color, qreal width) {
  p.setPen(Stroke(color, width));
  const QPointF points[] = {{3, 8.5}, {6.5, 12}, {13, 4}};
  p.drawPolyline(points, 3);
}

// A thick arrow whose tip is at y = tipY and whose tail is at y = tailY.
void Arrow(QPainter& p, const QColor& fill, qreal tipY, qreal tailY) {
  const qreal neck = tipY + (tailY - tipY) * 0.5;
  const QPointF points[] = {{8, tipY}, {13.5, neck}, {10, neck}, {10, tailY}, {6, tailY}, {6, neck}, {2.5, neck}};
  p.setPen(Stroke(fill.darker(160), 1));
  p.setBrush(fill);
  p.drawPolygon(points, 7);
}

void Lamp(QPainter& p, const QColor& color) {
  QRadialGradient glow(QPointF(6.5, 6), 8);
  glow.setColorAt(0, color.lighter(170));
  glow.setColorAt(0.6, color);
  glow.setColorAt(1, color.darker(170));
  p.setPen(Stroke(QColor(60, 60, 60), 0.8));
  p.setBrush(glow);
  p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
}

void Floppy(QPainter& p, const QColor& color, qreal dx, qreal dy, qreal side) {
  p.save();
  p.translate(dx, dy);
  p.scale(side / 12.0, side / 12.0);
  p.setPen(Stroke(color.darker(180), 1));
  p.setBrush(color);
  QPainterPath body;
  body.moveTo(0.5, 0.5);
  body.lineTo(10, 0.5);
  body.lineTo(11.5, 2);
  body.lineTo(11.5, 11.5);
  body.lineTo(0.5, 11.5);
  body.closeSubpath();
  p.drawPath(body);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 235, 235));
  p.drawRect(QRectF(3, 0.5, 5.5, 3.5));  // shutter
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2, 6.5, 8, 5));  // label
  p.restore();
}

void Person(QPainter& p, const QColor& color, qreal cx, qreal top, qreal scale) {
  p.save();
  p.translate(cx, top);
  p.scale(scale, scale);
  p.setPen(Stroke(color.darker(170), 0.8));
  p.setBrush(color);
  p.drawEllipse(QPointF(0, 2.5), 2.3, 2.3);
  QPainterPath body;
  body.moveTo(-4, 10);
  body.cubicTo(-4, 5.5, 4, 5.5, 4, 10);
  body.closeSubpath();
  p.drawPath(body);
  p.restore();
}

// The corner badge of the add and delete commands.
void Badge(QPainter& p, bool add) {
  const QColor color = add ? QColor(20, 150, 30) : QColor(200, 20, 20);
  p.setPen(Stroke(color.darker(150), 0.8));
  p.setBrush(color);
  p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
  p.setPen(Stroke(Qt::white, 1.5));
  p.drawLine(QPointF(10, 12), QPointF(14, 12));
  if (add) p.drawLine(QPointF(12, 10), QPointF(12, 14));
}

void Group(QPainter& p, const QColor& back, const QColor& front) {
  Person(p, back, 10.5, 1, 0.85);
  Person(p, front, 6, 3, 1.1);
}

// A plug and its socket, joined or apart.
void Plug(QPainter& p, bool joined) {
  const qreal gap = joined ? 0 : 2.5;
  const QColor body = joined ? QColor(30, 140, 40) : QColor(190, 40, 30);
  p.setPen(Stroke(QColor(70, 70, 70), 1.4));
  p.drawLine(QPointF(0.5, 8), QPointF(3.5 - gap, 8));  // cable of the plug
  p.drawLine(QPointF(12.5, 8), QPointF(15.5, 8));      // cable of the socket
  p.setPen(Stroke(body.darker(160), 0.8));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(3.5 - gap, 4.5, 3.5, 7), 1, 1);
  p.drawRoundedRect(QRectF(9.5, 4, 3, 8), 1, 1);
  p.setPen(Stroke(QColor(120, 120, 120), 1.2));
  p.drawLine(QPointF(7 - gap, 6.5), QPointF(9.5 - gap, 6.5));  // prongs
  p.drawLine(QPointF(7 - gap, 9.5), QPointF(9.5 - gap, 9.5));
}

void Disc(QPainter& p, const QColor& color) {
  QRadialGradient shade(QPointF(6, 5.5), 9);
  shade.setColorAt(0, color.lighter(150));
  shade.setColorAt(1, color.darker(130));
  p.setPen(Stroke(color.darker(180), 0.8));
  p.setBrush(shade);
  p.drawEllipse(QPointF(8, 8), 7, 7);
}

void EmblemGlyph(QPainter& p) {
  Disc(p, QColor(20, 70, 170));
  p.setPen(Stroke(Qt::white, 2));
  const QPointF vee[] = {{4.5, 4.5}, {8, 12}, {11.5, 4.5}};
  p.drawPolyline(vee, 3);
}

void HelpGlyph(QPainter& p) {
  Disc(p, QColor(30, 100, 200));
  p.setPen(Stroke(Qt::white, 1.8));
  p.setBrush(Qt::NoBrush);
  QPainterPath hook;
  hook.moveTo(5.6, 6.2);
  hook.cubicTo(5.6, 3.2, 10.6, 3.2, 10.4, 6.2);
  hook.cubicTo(10.3, 8, 8, 8, 8, 10);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 12.3), 1.1, 1.1);
}

void AboutGlyph(QPainter& p) {
  Disc(p, QColor(30, 100, 200));
  p.setPen(Stroke(Qt::white, 2));
  p.drawLine(QPointF(8, 7.5), QPointF(8, 12));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 4.6), 1.2, 1.2);
}

void Gear(QPainter& p) {
  p.save();
  p.translate(8, 8);
  const QColor steel(110, 120, 135);
  p.setPen(Stroke(steel.darker(150), 0.6));
  p.setBrush(steel);
  for (int tooth = 0; tooth < 8; ++tooth) {
    p.drawRect(QRectF(-1.3, -7.3, 2.6, 3.5));
    p.rotate(45);
  }
  p.drawEllipse(QPointF(0, 0), 5, 5);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(0, 0), 2, 2);
  p.restore();
}

void Monitor(QPainter& p) {
  p.setPen(Stroke(QColor(50, 50, 60), 0.8));
  p.setBrush(QColor(70, 75, 85));
  p.drawRoundedRect(QRectF(1, 2, 14, 10), 1, 1);
  p.setBrush(QColor(15, 30, 45));
  p.drawRect(QRectF(2.2, 3.2, 11.6, 7.6));
  p.setBrush(QColor(90, 95, 105));
  p.drawRect(QRectF(6, 12, 4, 1.5));
  p.drawRect(QRectF(4, 13.5, 8, 1.2));
  p.setPen(Stroke(QColor(60, 230, 90), 0.9));
  const QPointF pulse[] = {{2.8, 7}, {5.5, 7}, {6.5, 4.5}, {8, 9.5}, {9.3, 5.5}, {10.3, 7}, {13.2, 7}};
  p.drawPolyline(pulse, 7);
}

template <size_t N>
using Pixmaps = std::array<QPixmap, N>;

const Pixmaps<ViewCount>& Views() {
  static const Pixmaps<ViewCount> images = {
      Draw(16, [](QPainter& p) { Cross(p, QColor(210, 20, 20), 2.6); }),
      Draw(16, [](QPainter& p) { Tick(p, QColor(20, 150, 30), 2.6); }),
      Draw(16, [](QPainter& p) { Arrow(p, QColor(40, 90, 220), 14.5, 1.5); }),
      Draw(16, [](QPainter& p) { Arrow(p, QColor(30, 160, 40), 1.5, 14.5); }),
  };
  return images;
}

const Pixmaps<StateCount>& States() {
  static const Pixmaps<StateCount> images = {
      Draw(32, [](QPainter& p) { Lamp(p, QColor(30, 190, 40)); }),
      Draw(32, [](QPainter& p) { Lamp(p, QColor(250, 150, 20)); }),
      Draw(32, [](QPainter& p) { Lamp(p, QColor(220, 30, 30)); }),
  };
  return images;
}

const Pixmaps<MenuCount>& Menus() {
  static const Pixmaps<MenuCount> images = {
      Draw(16, [](QPainter& p) { Plug(p, true); }),
      Draw(16, [](QPainter& p) { Plug(p, false); }),
      Draw(16, [](QPainter& p) { Floppy(p, QColor(40, 90, 200), 1.5, 1.5, 13); }),
      Draw(16, [](QPainter& p) {
        Floppy(p, QColor(30, 130, 60), 0.5, 0.5, 10.5);
        Floppy(p, QColor(30, 130, 60), 5, 5, 10.5);
      }),
      Draw(16, [](QPainter& p) { Group(p, QColor(120, 140, 200), QColor(60, 100, 200)); Badge(p, true); }),
      Draw(16, [](QPainter& p) { Group(p, QColor(120, 140, 200), QColor(60, 100, 200)); Badge(p, false); }),
      Draw(16, [](QPainter& p) { Person(p, QColor(220, 160, 60), 6.5, 1.5, 1.25); Badge(p, true); }),
      Draw(16, [](QPainter& p) { Person(p, QColor(220, 160, 60), 6.5, 1.5, 1.25); Badge(p, false); }),
      Draw(16, EmblemGlyph),
      Draw(16, HelpGlyph),
      Draw(16, AboutGlyph),
  };
  return images;
}

const Pixmaps<SectionCount>& Sections() {
  static const Pixmaps<SectionCount> images = {
      Draw(32, Gear),
      Draw(32, Monitor),
      Draw(32, [](QPainter& p) { Group(p, QColor(120, 140, 200), QColor(60, 100, 200)); }),
      Draw(32, [](QPainter& p) { Person(p, QColor(220, 160, 60), 8, 1.5, 1.35); }),
  };
  return images;
}

template <size_t N>
QPixmap Pick(const Pixmaps<N>& images, int index) {
  return index >= 0 && index < int(N) ? images[size_t(index)] : QPixmap();
}

template <size_t N>
std::array<QIcon, N> Icons(const Pixmaps<N>& images) {
  std::array<QIcon, N> icons;
  for (size_t i = 0; i < N; ++i) icons[i] = QIcon(images[i]);
  return icons;
}

template <size_t N>
QIcon PickIcon(const std::array<QIcon, N>& icons, int index) {
  return index >= 0 && index < int(N) ? icons[size_t(index)] : QIcon();
}

}  // namespace

QIcon View(int index) {
  static const auto icons = Icons(Views());
  return PickIcon(icons, index);
}

QPixmap State(int index) { return Pick(States(), index); }

QIcon Menu(int index) {
  static const auto icons = Icons(Menus());
  return PickIcon(icons, index);
}

QIcon Section(int index) {
  static const auto icons = Icons(Sections());
  return PickIcon(icons, index);
}

QPixmap Emblem(int size) { return Draw(size, EmblemGlyph); }

}  // namespace Pictures
