#pragma once

#include "cloud/api_manager.h"
#include "cloud/user_account_store.h"
#include "core/api_service.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "platform/dispatch/main_queue.h"
#include "platform/defaults/user_defaults.h"
#include "platform/keychain/keychain.h"
#include "support/stand_in_account_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kelvo::test {

// The web API client and an account store (keychain in memory, defaults in
// a temporary file) against the stand-in account service.
class CloudTest : public ::testing::Test {
 protected:
  static constexpr const char* apiKey = "kelvo-test-key-0123";

  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(service.server().isListening());
    defaults = std::make_unique<UserDefaults>(home.filePath(QStringLiteral("defaults.json")));
    store = std::make_shared<UserAccountStore>(*defaults, Keychain::inMemory());
    ASSERT_TRUE(store->setAuthToken(QString::fromLatin1(apiKey)));
    api = std::make_shared<APIManager>(store, service.apiBaseUrl());
    container.registerFactory<UserAccountStoreService>(service_keys::userAccountStoreService, [this] { return store; });
    container.registerFactory<APIService>(service_keys::apiService, [this] { return api; });
  }

  // Sends one request and waits for its completion, which comes on a
  // background queue and is handed to the main thread here.
  template <class T>
  std::optional<Result<T>> call(const Endpoint& endpoint, HTTPMethod method,
                                const std::optional<QJsonObject>& body = std::nullopt) {
    auto outcome = std::make_shared<std::optional<Result<T>>>();
    api->request<T>(body, endpoint, method, [outcome](Result<T> result) {
      MainQueue::async([outcome, result = std::move(result)] { *outcome = result; });
    });
    QTest::qWaitFor([&] { return outcome->has_value(); }, 15000);
    return *outcome;
  }

  QTemporaryDir home;
  StandInAccountService service;
  std::unique_ptr<UserDefaults> defaults;
  std::shared_ptr<UserAccountStore> store;
  std::shared_ptr<APIManager> api;
  Container container;
};

}  // namespace kelvo::test
