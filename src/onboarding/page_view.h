#pragma once

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace kelvo {

// One slide of the login carousel: a picture over a title and a
// description of at most three lines, laid out top-down in the view's full
// width. The slide-in animations move and fade the three parts in for show
// only: each part's laid-out place and full opacity are where it ends.
// Main thread only.
class PageView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize fittingSize{345, 174};
  static constexpr int imageHeight = 55;
  static constexpr int titleGap = 20;
  static constexpr int titleHeight = 27;
  static constexpr int descriptionHeight = 72;

  PageView(const QIcon& image, const QString& title, const QString& description, QWidget* parent = nullptr);

  QSize sizeHint() const override { return fittingSize; }
  QSize minimumSizeHint() const override { return fittingSize; }

  QLabel* imageView() const { return imageView_; }
  QLabel* titleView() const { return titleView_; }
  QLabel* descriptionView() const { return descriptionView_; }
  bool didLayout() const { return didLayout_; }

  // Moves `subview` in from `offset` to the right of its place, fading it in,
  // over `durationSeconds` (animations "<key>_movement" and "<key>_opacity").
  void slideIn(QWidget* subview, const QString& key, qreal offset, double durationSeconds);
  // Fades `subview` in from transparent (animation `key`).
  void fadeIn(QWidget* subview, const QString& key, double durationSeconds);
  // Ends every animation and places the three parts for the current size.
  void resetLayout();

  // The running animation under `key`, or none.
  const QVariantAnimation* animation(const QString& key) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QVariantAnimation* addAnimation(const QString& key, double durationSeconds);
  QRect frameOf(const QWidget* subview) const;
  // Sets the title on its one line, smaller where it would not fit the
  // width (a long title, or a fallback font wider than the design's).
  void fitTitle();

  QLabel* imageView_;
  QLabel* titleView_;
  QLabel* descriptionView_;
  QString title_;
  QFont titleFont_;
  bool didLayout_ = false;
  QSize laidOutSize_;
  QHash<QString, QPointer<QVariantAnimation>> animations_;
};

}  // namespace kelvo
