// What the e2e tests read of the desktop beside the program: the clipboard
// as another X client finds it, and the windows shown on the root.
#pragma once

#include "signed_in_kelvo.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

#include <xcb/xcb.h>

#include <optional>

namespace kelvo::test {

// What another X client finds on the clipboard, read by a gui test
// executable in its clipboard reader mode (this executable has no GUI).
// `offered` gets the formats the clipboard offers.
inline std::optional<QMap<QString, QByteArray>> readClipboard(const QStringList& formats, QStringList* offered = nullptr) {
  const QString reader = QStringLiteral(KELVO_BINARY_DIR "/tests/core_gui_tests");
  if (!QFile::exists(reader)) return std::nullopt;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KELVO_CLIPBOARD_READER_FORMATS"), QStringLiteral("|") + formats.join(u'|'));
  process.setProcessEnvironment(environment);
  process.start(reader, {QStringLiteral("--gtest_filter=ClipboardReaderProcess.PrintsTheClipboard")});
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return std::nullopt;
  }
  const QByteArray marker = "KELVO-CLIPBOARD-CONTENTS:";
  for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
    if (!line.startsWith(marker)) continue;
    const QJsonObject object = QJsonDocument::fromJson(line.mid(marker.size())).object();
    if (offered) {
      offered->clear();
      for (const QJsonValue& format : object.value(QStringLiteral("formats")).toArray()) *offered << format.toString();
    }
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    QMap<QString, QByteArray> result;
    for (auto it = data.begin(); it != data.end(); ++it) {
      result.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    }
    return result;
  }
  return std::nullopt;
}

// The top-most mapped child of the root window whose geometry is `geometry`.
inline std::optional<xcb_window_t> shownWindow(const QRect& geometry) {
  const auto windows = test::shownWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (it->second == geometry) return it->first;
  }
  return std::nullopt;
}

}  // namespace kelvo::test
