#pragma once

// Reads the trimming editor's range bar off the test desktop: its yellow
// (the two handles and the kept range between them) tells which part of
// the movie the bar keeps, as the user sees it.
#include "signed_in_kelvo.h"

#include <QImage>
#include <QRect>
#include <QTest>

#include <cstdlib>

#include <memory>
#include <optional>
#include <utility>

namespace kelvo::test {

// Whether the window (an id as xdotool prints it) stands where the program
// presents it: framed by the window manager where one runs, the frame
// centred on the main screen (1920 x 1080 at the origin). A window is mapped
// before its manager has framed it, and the program centres the frame once
// the manager has: until then the window is still on its way.
inline bool standsCentred(const QString& window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return false;
  const xcb_window_t id = window.toUInt();
  const QRect client = rootGeometry(window);
  QRect frame = client;
  if (topLevelOf(id) != id) {
    xcb_connection_t* connection = x11->connection();
    auto extents = xcbReply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, id, x11->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!extents || extents->format != 32 || xcb_get_property_value_length(extents.get()) != 16) return false;
    const auto* sides = static_cast<const quint32*>(xcb_get_property_value(extents.get()));
    frame = client.adjusted(-int(sides[0]), -int(sides[2]), int(sides[1]), int(sides[3]));
  }
  const QPoint off = frame.center() - QRect(0, 0, 1920, 1080).center();
  return client.isValid() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

// The width of each handle, in pixels.
constexpr int kRangeBarHandleWidth = 12;

// The left and right ends of the bar's yellow in the editor's control row;
// none while the bar is not shown or disabled.
inline std::optional<std::pair<int, int>> keptSpan(const QImage& shot, const QRect& editor) {
  const QColor accent(255, 196, 0);
  std::optional<std::pair<int, int>> best;
  int bestCount = 0;
  for (int y = editor.bottom() - 50; y <= editor.bottom(); ++y) {
    int count = 0;
    int left = 0;
    int right = 0;
    for (int x = editor.left(); x <= editor.right(); ++x) {
      if (!shot.rect().contains(x, y) || !near(shot.pixelColor(x, y), accent, 30)) continue;
      if (count++ == 0) left = x;
      right = x;
    }
    if (count > bestCount) {
      bestCount = count;
      best = std::make_pair(left, right);
    }
  }
  if (bestCount < 20) return std::nullopt;
  return best;
}

// The share of the movie a span keeps, against the span of the whole movie.
inline double keptFraction(const std::pair<int, int>& span, const std::pair<int, int>& whole) {
  const int track = whole.second - whole.first + 1 - 2 * kRangeBarHandleWidth;
  return double(span.second - span.first + 1 - 2 * kRangeBarHandleWidth) / track;
}

// The span the bar shows once it has taken the drags of the handles: each
// end read where dragHandles() left it, within two pixels. None when the
// bar has not shown it within 10 s.
inline std::optional<std::pair<int, int>> draggedSpan(const SignedInKelvo& kelvo, const QRect& editor,
                                                      const std::pair<int, int>& whole, double startFraction,
                                                      double endFraction) {
  const int track = whole.second - whole.first + 1 - 2 * kRangeBarHandleWidth;
  // Where the drags of dragHandles() leave the span's ends: a bar painted
  // halfway through a drag shows them short of there.
  const int first = whole.first + int(startFraction * track);
  const int second = whole.second - int(endFraction * track);
  std::optional<std::pair<int, int>> span;
  const bool shown = QTest::qWaitFor(
      [&] {
        span = keptSpan(kelvo.desktopShot(), editor);
        return span && std::abs(span->first - first) <= 2 && std::abs(span->second - second) <= 2;
      },
      10000);
  return shown ? span : std::nullopt;
}

// Drags the start handle `startFraction` of the track to the right and the
// end handle `endFraction` to the left, along the control row `row` of the
// editor at `editor`, from the span of the whole movie; the end handle once
// the bar shows the start handle where it was dragged to.
inline bool dragHandles(const SignedInKelvo& kelvo, const QRect& editor, const std::pair<int, int>& whole, int row,
                        double startFraction, double endFraction) {
  const int handle = kRangeBarHandleWidth;
  const int track = whole.second - whole.first + 1 - 2 * handle;
  const int lowerGrip = whole.first + handle / 2;
  const int upperGrip = whole.second - handle / 2;
  if (!drag(QPoint(lowerGrip, row), QPoint(lowerGrip + int(startFraction * track), row))) return false;
  if (!draggedSpan(kelvo, editor, whole, startFraction, 0.0)) return false;
  return drag(QPoint(upperGrip, row), QPoint(upperGrip - int(endFraction * track), row));
}

}  // namespace kelvo::test
