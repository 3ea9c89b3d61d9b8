#pragma once

#include <QColor>
#include <QGraphicsEffect>

namespace kelvo {

// Paints its widget in one colour: every pixel takes the colour's red,
// green and blue and keeps its own alpha.
class ColorClampEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  explicit ColorClampEffect(const QColor& color, QObject* parent = nullptr);

  QColor color() const { return color_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  const QColor color_;
};

}  // namespace kelvo
