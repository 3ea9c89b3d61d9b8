// Kelvo's own stored files, side by side: the user defaults, the share
// states and the text index. Whatever stands at their place — a FIFO, a
// link to an endless device, a file that is no such file, one after the
// other — the store opens at once, keeps it aside under a name of its own,
// says so in the log and starts afresh.
#include "cloud/share_states_manager.h"
#include "core/directories_manager.h"
#include "core/service_keys.h"
#include "library/ocr_items_manager.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

class FolderStandIn final : public DirectoriesService {
 public:
  explicit FolderStandIn(QString folder) : folder_(std::move(folder)) {}
  DirectoryResult picturesDirectory() const override { return appDirectory(); }
  DirectoryResult appDirectory() const override { return DirectoryResult::success(folder_); }
  bool deleteFiles(const QString&) const override { return false; }
  std::shared_ptr<SettingsService> settingsService() const override { return nullptr; }

 private:
  QString folder_;
};

struct StoredFile {
  const char* name;
  const char* fileName;
  const char* asidePattern;
  // Opens the store on the file in `folder`, as the program does at start.
  std::function<void(const QString& folder)> open;
};

const StoredFile storedFiles[] = {
    {"user defaults", "defaults.json", "defaults.json.corrupt-*",
     [](const QString& folder) { UserDefaults defaults(QDir(folder).filePath(QStringLiteral("defaults.json"))); }},
    {"share states", "share_states.json", "share_states.json.bad*",
     [](const QString& folder) {
       Container container;
       container.registerFactory<DirectoriesService>(service_keys::directoriesService,
                                                     [folder] { return std::make_shared<FolderStandIn>(folder); });
       ShareStatesManager manager(container);
     }},
    {"text index", "ocr_menu_items_data.json", "ocr_menu_items_data.json.corrupt-*",
     [](const QString& folder) {
       OCRStorage storage(QDir(folder).filePath(QStringLiteral("ocr_menu_items_data.json")));
       storage.load();
       EXPECT_TRUE(storage.items.isEmpty());
     }},
};

enum class Kind { fifo, zeroLink, notJson };

struct Odd {
  const char* name;
  Kind kind;
};

const Odd odds[] = {{"a FIFO", Kind::fifo}, {"a link to /dev/zero", Kind::zeroLink}, {"no JSON", Kind::notJson}};

class StoredFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setSink([this](LogLevel level, const QString& line) {
      if (level != LogLevel::error) return;
      std::lock_guard lock(mutex_);
      errors_.append(line);
    });
  }
  void TearDown() override { Log::setSink(nullptr); }
  QString errors() {
    std::lock_guard lock(mutex_);
    return errors_.join(QLatin1Char('\n'));
  }

  std::mutex mutex_;
  QStringList errors_;
};

void place(Kind kind, const QString& path, int round) {
  const QByteArray native = QFile::encodeName(path);
  switch (kind) {
    case Kind::fifo: ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); break;
    case Kind::zeroLink: ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0); break;
    case Kind::notJson: {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("not JSON, round ") + QByteArray::number(round));
      break;
    }
  }
}

// What is at `path` now is what `place` put there.
bool isAsPlaced(Kind kind, const QString& path, int round) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  switch (kind) {
    case Kind::fifo: return S_ISFIFO(info.st_mode);
    case Kind::zeroLink: return S_ISLNK(info.st_mode) && QFileInfo(path).symLinkTarget() == QStringLiteral("/dev/zero");
    case Kind::notJson: {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) && file.readAll() == QByteArray("not JSON, round ") + QByteArray::number(round);
    }
  }
  return false;
}

TEST_F(StoredFilesTest, WhatIsNoStoredFileIsKeptAsideAndTheStoreStartsAfresh) {
  for (const StoredFile& stored : storedFiles) {
    for (const Odd& odd : odds) {
      SCOPED_TRACE(std::string(stored.name) + ", " + odd.name);
      QTemporaryDir folder;
      const QString path = folder.filePath(QString::fromLatin1(stored.fileName));
      // Twice in a row, within the same second: each is kept.
      for (int round = 1; round <= 2; ++round) {
        QFile::remove(path);  // the fresh file an earlier round left
        place(odd.kind, path, round);
        auto opened = std::async(std::launch::async, [&] { stored.open(folder.path()); });
        if (opened.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
          std::fprintf(stderr, "%s, %s: the store did not open; it reads what it must not\n", stored.name, odd.name);
          std::abort();  // it would block or grow for good
        }
        opened.get();
      }
      const QStringList aside = QDir(folder.path()).entryList({QString::fromLatin1(stored.asidePattern)},
                                                              QDir::AllEntries | QDir::System, QDir::Name);
      ASSERT_EQ(aside.size(), 2) << aside.join(QStringLiteral(", ")).toStdString() << "\n" << errors().toStdString();
      // Which copy is which: the second name has the counter or a later time.
      for (int round = 1; round <= 2; ++round) {
        const QString kept = folder.filePath(aside[round - 1]);
        EXPECT_TRUE(isAsPlaced(odd.kind, kept, round)) << kept.toStdString();
        EXPECT_TRUE(errors().contains(kept)) << "the log names " << kept.toStdString() << "\n" << errors().toStdString();
      }
      // Nothing odd is left at the file's place.
      struct stat info {};
      if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        EXPECT_TRUE(S_ISREG(info.st_mode));
      }
      {
        std::lock_guard lock(mutex_);
        errors_.clear();
      }
    }
  }
}

}  // namespace
}  // namespace kelvo
