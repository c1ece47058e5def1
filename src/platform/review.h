// The store's in-app review flow. Callbacks arrive on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lb {

struct ReviewInfo {};   // what a successful request hands to launch

class ReviewClient {
public:
    virtual ~ReviewClient() = default;
    // on_done(info, error): info on success, error text on failure.
    virtual void request_review_flow(std::function<void(std::shared_ptr<ReviewInfo>, std::optional<std::string>)> on_done) = 0;
    // on_done(error): empty on success.
    virtual void launch_review_flow(std::shared_ptr<ReviewInfo> info, std::function<void(std::optional<std::string>)> on_done) = 0;
};

// A new review client (the caller owns it).
std::unique_ptr<ReviewClient> create_review_client();

}  // namespace lb
