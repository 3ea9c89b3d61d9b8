/*
 * Fetches view counts and swaps them in as a whole. A call that passes fetch's guards marks a
 * request as outstanding; its reply hops to the main queue, where didReceive clears the mark and,
 * on success, stamps the time and replaces the table.
 */
#include "core/view_count_store.h"

#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"

namespace kelvo {

ViewCountStore::ViewCountStore(double ttl, Container& container, Clock now)
    : userStore_(container.resolve<UserAccountStoreService>(service_keys::userAccountStoreService)),
      apiService_(container.resolve<APIService>(service_keys::apiService)),
      ttl_(ttl),
      now_(std::move(now)),
      self_(std::make_shared<ViewCountStore*>(this)) {}

ViewCountStore::~ViewCountStore() = default;

void ViewCountStore::fetch(std::function<void()> completion) {
  if (inFlight_) return;
  // With a ttl of 30, a success 29.9 seconds old still skips the request and one exactly 30
  // seconds old does not.
  if (lastFetchedAt_ && std::chrono::duration<double>(now_() - *lastFetchedAt_).count() < ttl_) return;
  if (!userStore_->authToken()) return;

  inFlight_ = true;
  const std::weak_ptr<ViewCountStore*> weakSelf = self_;
  apiService_->request<ViewsResponse>(
      std::nullopt, Endpoint::viewsMine(), HTTPMethod::get,
      [weakSelf, completion = std::move(completion)](Result<ViewsResponse> result) {
        MainQueue::async([weakSelf, completion, result = std::move(result)] {
          if (const auto self = weakSelf.lock()) (*self)->didReceive(result, completion);
        });
      });
}

void ViewCountStore::didReceive(const Result<ViewsResponse>& result, const std::function<void()>& completion) {
  // Cleared before the success check, since a failure would otherwise block every later fetch.
  inFlight_ = false;
  if (!result.isSuccess()) return;
  lastFetchedAt_ = now_();
  QHash<QString, qint64> counts;
  for (const ViewCount& view : result.value().views) counts.insert(view.id, view.count);
  countsByID_ = std::move(counts);
  if (completion) completion();
}

}  // namespace kelvo
