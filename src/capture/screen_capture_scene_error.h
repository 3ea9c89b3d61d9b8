/*
 * Names the ways a capture session can fail and turns each into readable text: the error holds a
 * code, looks up its case name through the table and passes that name to humanized() for the
 * description.
 */
#pragma once

#include "core/humanized.h"
#include "core/localized_error.h"
#include "core/raw_value.h"

#include <QString>

namespace kelvo {

// What can go wrong in a capture session; raw values are the case names.
enum class ScreenCaptureSceneErrorCode {
  noCurrentScreen,
  noMainScreen,
  undefinedProperty,
  annotationWindowControllerNil,
  cantGetScreenshotInput,
  selectionWindowScreenUnavailable,
};

template <>
struct RawValueTable<ScreenCaptureSceneErrorCode> {
  // A new enumerator needs its own pair here and a larger array size; the strings must match the
  // case names, since the description is built from them.
  static constexpr std::array<std::pair<ScreenCaptureSceneErrorCode, std::string_view>, 6> cases{{
      {ScreenCaptureSceneErrorCode::noCurrentScreen, "noCurrentScreen"},
      {ScreenCaptureSceneErrorCode::noMainScreen, "noMainScreen"},
      {ScreenCaptureSceneErrorCode::undefinedProperty, "undefinedProperty"},
      {ScreenCaptureSceneErrorCode::annotationWindowControllerNil, "annotationWindowControllerNil"},
      {ScreenCaptureSceneErrorCode::cantGetScreenshotInput, "cantGetScreenshotInput"},
      {ScreenCaptureSceneErrorCode::selectionWindowScreenUnavailable, "selectionWindowScreenUnavailable"},
  }};
};

// A capture-session error: "ScreenCaptureSceneError: No Current Screen".
struct ScreenCaptureSceneError final : LocalizedError {
  using Code = ScreenCaptureSceneErrorCode;

  explicit ScreenCaptureSceneError(Code code) : code(code) {}

  // The qualified call is needed because this member hides the free function of the same name.
  QString rawValue() const { return kelvo::rawValue(code); }
  QString localizedDescription() const override {
    return QStringLiteral("ScreenCaptureSceneError: ") + humanized(rawValue());
  }

  // Two errors are equal when their codes are.
  friend bool operator==(const ScreenCaptureSceneError& a, const ScreenCaptureSceneError& b) { return a.code == b.code; }

  Code code;
};

}  // namespace kelvo
