#pragma once

#include "platform/annotations/model_color.h"
#include "platform/annotations/text_params.h"

#include <QFont>
#include <QGraphicsItem>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <functional>

namespace kelvo {

// The canvas's tools by their index; `none` lets presses through.
enum class AnnotationTool { text = 0, arrow = 1, pen = 2, rectangle = 3, credentials = 4, highlight = 5, number = 6, none = 7 };

// What hiding boxes sample: the picture under the canvas and the size of the
// canvas it is stretched over.
struct CanvasBackdrop {
  QImage image;
  QSizeF canvasSize;
};

// One annotation on the canvas. Its geometry is in item coordinates around
// pos(), which is in canvas coordinates; moving an annotation moves pos().
class AnnotationItem : public QGraphicsItem {
 public:
  AnnotationItem(AnnotationTool tool, ModelColor color);

  AnnotationTool tool() const { return tool_; }
  ModelColor modelColor() const { return color_; }
  virtual void setModelColor(const ModelColor& color);
  // Placed by the program, not drawn by the user: never selected, kept out of
  // the history and of the statistics.
  bool isProgrammatic() const { return programmatic_; }
  void setProgrammatic(bool programmatic) { programmatic_ = programmatic; }
  const QString& modelId() const { return modelId_; }
  void setModelId(const QString& id) { modelId_ = id; }

  // While the user drags out the shape: the drag's current point, in canvas
  // coordinates.
  virtual void dragTo(const QPointF& point) { (void)point; }
  // Too small to keep once the drag ends.
  virtual bool isDegenerate() const { return false; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  // What the annotation draws, in item coordinates, without selection marks.
  virtual QRectF contentRect() const = 0;
  virtual void paintContent(QPainter& painter) const = 0;

 private:
  const AnnotationTool tool_;
  ModelColor color_;
  bool programmatic_ = false;
  QString modelId_;
};

// Arrows: a shaft from the press to the drag's end with a filled head.
class ArrowItem final : public AnnotationItem {
 public:
  ArrowItem(const QPointF& start, ModelColor color);
  void dragTo(const QPointF& point) override;
  bool isDegenerate() const override;
  QPainterPath shape() const override;
  QPointF end() const { return end_; }

 protected:
  QRectF contentRect() const override;
  void paintContent(QPainter& painter) const override;

 private:
  QPainterPath path() const;
  QPointF end_;
};

// Pen strokes: the path the pointer took.
class PenItem final : public AnnotationItem {
 public:
  PenItem(const QPointF& start, ModelColor color);
  void dragTo(const QPointF& point) override;
  // A stroke that hardly moved draws nothing.
  bool isDegenerate() const override;
  QPainterPath shape() const override;

 protected:
  QRectF contentRect() const override;
  void paintContent(QPainter& painter) const override;

 private:
  QPainterPath path_;
};

// Boxes dragged from corner to corner: an outline (rectangle), a
// see-through marker (highlight), or a box that hides what lies beneath
// (obfuscate), pixelated from the backdrop or filled solid.
class BoxItem final : public AnnotationItem {
 public:
  enum class Style { outline, highlight, obfuscate };
  BoxItem(Style style, AnnotationTool tool, const QPointF& start, ModelColor color);

  // Hiding boxes only: where the picture comes from, and whether to fill
  // solid instead of pixelating.
  void setBackdrop(std::function<const CanvasBackdrop&()> backdrop) { backdrop_ = std::move(backdrop); }
  void setLineWidth(double width) { lineWidth_ = width; }
  void setCorners(const QPointF& from, const QPointF& to);
  Style style() const { return style_; }
  QRectF box() const { return QRectF(QPointF(), to_).normalized(); }

  void dragTo(const QPointF& point) override;
  bool isDegenerate() const override;
  QPainterPath shape() const override;

  // The edge of a pixelation block, in pixels of the backdrop: never less
  // than a line of text is high, so the letters underneath cannot be read
  // back from the blocks.
  static double pixelationBlock(const QImage& image);

 protected:
  QRectF contentRect() const override;
  void paintContent(QPainter& painter) const override;

 private:
  const Style style_;
  QPointF to_;
  double lineWidth_ = 5;
  std::function<const CanvasBackdrop&()> backdrop_;
};

// Text typed in place.
class TextItem final : public AnnotationItem {
 public:
  TextItem(const QPointF& topLeft, ModelColor color, const TextParams& params);
  QString text() const { return text_; }
  void setText(const QString& text);
  void setParams(const TextParams& params);
  void setEditing(bool editing);
  bool isEditing() const { return editing_; }
  bool isDegenerate() const override { return text_.isEmpty(); }
  void setModelColor(const ModelColor& color) override;
  QFont font() const;

 protected:
  QRectF contentRect() const override;
  void paintContent(QPainter& painter) const override;

 private:
  QString text_;
  TextParams params_;
  bool editing_ = false;
};

// Numbered markers: a filled disc with its number, centred on the click.
class NumberItem final : public AnnotationItem {
 public:
  static constexpr double radius = 16;
  NumberItem(const QPointF& centre, int number, ModelColor color);
  int number() const { return number_; }
  QPainterPath shape() const override;

 protected:
  QRectF contentRect() const override;
  void paintContent(QPainter& painter) const override;

 private:
  const int number_;
};

}  // namespace kelvo
