#pragma once

#include "core/api_service.h"
#include "core/user_account_store_service.h"
#include "platform/container/container.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// How often each of the account's uploads was viewed, fetched with one
// "views/mine" request and kept in memory. Each capture list makes its own
// store and asks for a refresh whenever it is shown; the store sends at most
// one request at a time and none while its last success is younger than its
// time-to-live. Not a service: the list owns it. Main thread only.
class ViewCountStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The account store and the web API client are resolved from `container`
  // now. `ttl` in seconds; the list passes 30.
  explicit ViewCountStore(double ttl, Container& container = Container::shared(),
                          Clock now = &std::chrono::steady_clock::now);
  ~ViewCountStore();

  ViewCountStore(const ViewCountStore&) = delete;
  ViewCountStore& operator=(const ViewCountStore&) = delete;

  // Refreshes the counts unless a request is outstanding, the last success
  // is younger than the time-to-live, or no one is signed in. `completion`
  // runs on the main thread only after a success has replaced the counts;
  // a skipped call or a failed request never calls it. A failure leaves
  // the counts and the time-to-live as they were, so the next call tries
  // again. A reply that lists an id twice keeps the later count.
  void fetch(std::function<void()> completion);

  // The counts of the last successful refresh, by view-count id.
  const QHash<QString, qint64>& countsByID() const { return countsByID_; }
  bool isInFlight() const { return inFlight_; }
  double ttl() const { return ttl_; }

 private:
  void didReceive(const Result<ViewsResponse>& result, const std::function<void()>& completion);

  std::shared_ptr<UserAccountStoreService> userStore_;
  std::shared_ptr<APIService> apiService_;
  double ttl_;
  Clock now_;
  QHash<QString, qint64> countsByID_;
  std::optional<std::chrono::steady_clock::time_point> lastFetchedAt_;
  bool inFlight_ = false;
  // Outcomes that arrive after the store is gone find this expired.
  std::shared_ptr<ViewCountStore*> self_;
};

}  // namespace kelvo
