#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace kelvo {

// The movie files the program's recorders have open. What tidies the
// recordings left in the videos folder asks here and leaves these alone: a
// recording being written is neither judged nor moved. Any thread.
class OpenRecordings {
 public:
  // Marks a file open for as long as it lives (moved, not copied).
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }
    void release();

   private:
    friend class OpenRecordings;
    Hold(OpenRecordings* owner, QString path) : owner_(owner), path_(std::move(path)) {}
    OpenRecordings* owner_ = nullptr;
    QString path_;
  };

  // The instance every recorder and restorer of this process shares.
  static OpenRecordings& shared();

  OpenRecordings() = default;
  OpenRecordings(const OpenRecordings&) = delete;
  OpenRecordings& operator=(const OpenRecordings&) = delete;

  // Taken before the file is created, given up once it is closed.
  [[nodiscard]] Hold hold(const QString& path);
  bool isOpen(const QString& path) const;
  // Runs `work` unless `path` is open, and no recorder takes it meanwhile.
  // False, without running it, when it is open.
  bool unlessOpen(const QString& path, const std::function<void()>& work);

 private:
  static QString key(const QString& path);

  mutable std::mutex mutex_;
  // Counts per path: two holds of one path need two releases.
  QHash<QString, int> open_;
};

}  // namespace kelvo
