/*
 * Lets a test play the exporter by hand and read back what the view model asked of its view. The
 * exporter stores the request and its callbacks in a Shared object that the test holds too; the
 * test then reports progress and ends the export through it. The directories service answers with
 * a fixed folder.
 */
#pragma once

// Stand-ins for the trimming editor's exporter, view and folders.

#include "core/directories_manager.h"
#include "recording/trimming/video_editor_view_model.h"

#include <QDir>
#include <QFile>

#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo::testing {

// An exporter that writes a partial output at once and ends when told.
class FakeVideoExporter final : public VideoExporter {
 public:
  // Held by the test and the exporter together, so it can still be read after the exporter's owner
  // has destroyed it.
  struct Shared {
    std::optional<VideoTimeRange> range;
    QString input;
    QString output;
    Progress progress;
    Completion completion;
    int cancels = 0;

    bool running() const { return bool(completion); }
    // The completion is moved out and cleared before it is called, so running() is already false
    // inside the callback and a second finish does nothing.
    void finish(const VideoExportResult& result) {
      Completion done = std::move(completion);
      completion = nullptr;
      if (done) done(result);
    }
    // Completes with a whole output file.
    void complete() {
      QFile file(output);
      if (file.open(QIODevice::WriteOnly)) file.write("trimmed movie");
      finish({VideoExportResult::Status::completed, {}});
    }
  };

  explicit FakeVideoExporter(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void exportRange(const QString& input, const QString& output, const VideoTimeRange& range, Progress progress,
                   Completion completion) override {
    shared_->input = input;
    shared_->output = output;
    shared_->range = range;
    shared_->progress = std::move(progress);
    shared_->completion = std::move(completion);
    QFile file(output);
    if (file.open(QIODevice::WriteOnly)) file.write("part");
  }
  // Every call is counted, but only one during an export reports anything, and it does so before
  // returning.
  void cancel() override {
    ++shared_->cancels;
    shared_->finish({VideoExportResult::Status::cancelled, {}});
  }

 private:
  std::shared_ptr<Shared> shared_;
};

class FakeDirectories final : public DirectoriesService {
 public:
  explicit FakeDirectories(QString app) : app_(std::move(app)) {}
  DirectoryResult picturesDirectory() const override { return DirectoryResult::success(app_); }
  // An empty path makes this fail, while picturesDirectory succeeds with the same path.
  DirectoryResult appDirectory() const override {
    return app_.isEmpty() ? DirectoryResult::failure(QStringLiteral("No Library folder")) : DirectoryResult::success(app_);
  }
  bool deleteFiles(const QString&) const override { return true; }
  std::shared_ptr<SettingsService> settingsService() const override { return nullptr; }

 private:
  QString app_;
};

// A view that records what its view model asks of it.
class FakeVideoEditorView final : public VideoEditorView {
 public:
  // Asking counts as a poll. With readyAfterPolls at 2, the first two calls give false and the
  // third gives true.
  bool canBeginTrimming() const override {
    ++polls;
    return readyAfterPolls >= 0 && polls > readyAfterPolls;
  }
  void beginTrimming() override { ++begins; }
  void showExportProgress(double fraction) override { progress.push_back(fraction); }
  void hideExportingView() override { ++hides; }
  void showErrorMessage(const QString& message) override { errors.append(message); }

  // Ready from poll number `readyAfterPolls + 1` on; never when negative.
  int readyAfterPolls = 0;
  mutable int polls = 0;
  int begins = 0;
  int hides = 0;
  std::vector<double> progress;
  QStringList errors;
};

inline void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(content);
}

// A missing file and an empty one both read as empty, so check for existence separately where that
// matters.
inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace kelvo::testing
