#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::engine {

struct HttpResponse;

// Large enough for any picture the client accepts (Image::kMaxEncodedBytes).
inline constexpr std::size_t kDefaultMaxBodyBytes = 16 * 1024 * 1024;

struct HttpRequest {
    enum class Type { GET };

    std::string url;
    Type type = Type::GET;
    // "Name: value" lines.
    std::vector<std::string> headers;
    std::string tag;
    // An answer whose body grows past this is cut off and reported as failed.
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    // Runs on the main thread (in a frame) whatever the outcome.
    std::function<void(const HttpResponse&)> callback;
};

struct HttpResponse {
    std::string tag;
    std::string url;
    // 0 when no answer came (refused, timed out, bad address).
    long responseCode = 0;
    std::string body;
    // True when an answer came, whatever its status. The screens check the status themselves.
    bool succeeded = false;
    std::string error;
};

// HTTP on one worker thread (libcurl); completions are posted to the director's main-thread
// queue. Destroying or resetting the client aborts requests in flight without calling them back.
class HttpClient {
public:
    static HttpClient* getInstance();
    HttpClient();
    ~HttpClient();

    void send(HttpRequest request);
    // Seconds.
    void setTimeoutForConnect(int seconds);
    void setTimeoutForRead(int seconds);
    int getTimeoutForConnect() const { return connectTimeout_; }
    int getTimeoutForRead() const { return readTimeout_; }

    // Blocks until every request sent so far has finished and its completion is queued for the
    // main thread, or the timeout passes. True when idle.
    bool waitForIdle(double timeoutSeconds);
    std::size_t pendingRequests() const;

    // Aborts what is in flight, drops completions not yet delivered, stops the worker.
    void shutdown();
    void reset();

private:
    struct Impl;
    void workerLoop();
    void ensureWorker();

    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<HttpRequest> queue_;
    std::size_t inFlight_ = 0;
    bool quit_ = false;
    std::uint64_t generation_ = 0;
    std::thread worker_;
    int connectTimeout_ = 30;
    int readTimeout_ = 60;
};

}  // namespace velmora::engine
