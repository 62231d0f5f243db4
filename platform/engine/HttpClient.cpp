/*
 * Runs HTTP GET requests on one worker thread through a libcurl multi handle and hands each result
 * to the main thread. A call to send queues a request under mutex_, starts the worker if there is
 * none and wakes it; the worker then drives the transfers without holding the lock. The count in
 * inFlight_ is what waitForIdle watches. Raising generation_ in shutdown makes completions that
 * are already posted drop themselves.
 */
#include "platform/engine/HttpClient.h"

#include "platform/engine/Director.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace velmora::engine {

namespace {
// curl's global setup is shared by the whole process, so the flag is static and not kept per
// client.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Impl {
    CURLM* multi = nullptr;

    // Curl holds this object's raw address from setup to cleanup, so it must not move. The worker
    // keeps it behind a unique_ptr, and growing the vector moves only pointers.
    struct Transfer {
        HttpRequest request;
        HttpResponse response;
        curl_slist* headers = nullptr;
        CURL* easy = nullptr;
        bool tooLarge = false;
    };

    // Called by curl for each piece of the body. With a limit of 10 bytes and 8 stored, a piece of
    // 2 is kept, while a piece of 3 would make 11 and ends the transfer.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        // Returning less than was handed over makes curl abort the transfer.
        if (t->response.body.size() + bytes > t->request.maxBodyBytes) {
            t->tooLarge = true;
            return 0;
        }
        t->response.body.append(data, bytes);
        return bytes;
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() { shutdown(); }

void HttpClient::setTimeoutForConnect(int seconds) {
    std::lock_guard lock(mutex_);
    connectTimeout_ = seconds;
}

void HttpClient::setTimeoutForRead(int seconds) {
    std::lock_guard lock(mutex_);
    readTimeout_ = seconds;
}

// Called with mutex_ held. The multi handle must exist before the thread starts, because
// workerLoop reads it once at the top.
void HttpClient::ensureWorker() {
    if (worker_.joinable()) return;
    globalInit();
    impl_->multi = curl_multi_init();
    quit_ = false;
    worker_ = std::thread([this] { workerLoop(); });
}

void HttpClient::send(HttpRequest request) {
    std::lock_guard lock(mutex_);
    ensureWorker();
    queue_.push_back(std::move(request));
    // Counted under the same lock as the push, so waitForIdle can't see zero while a request is
    // still queued.
    ++inFlight_;
    // Cuts short the worker's wait in curl_multi_poll, which could otherwise delay the start by up
    // to a second.
    curl_multi_wakeup(impl_->multi);
}

std::size_t HttpClient::pendingRequests() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

bool HttpClient::waitForIdle(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    // Zero means the completions have been posted, not that their callbacks have run.
    return idle_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return inFlight_ == 0; });
}

void HttpClient::workerLoop() {
    CURLM* multi = impl_->multi;
    std::vector<std::unique_ptr<Impl::Transfer>> running;
    for (;;) {
        std::deque<HttpRequest> incoming;
        int connectTimeout = 0, readTimeout = 0;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            if (quit_) break;
            // Taking the whole queue in one swap keeps the lock short, and the timeouts copied
            // with it apply to each request started this turn.
            incoming.swap(queue_);
            connectTimeout = connectTimeout_;
            readTimeout = readTimeout_;
            generation = generation_;
        }
        (void)generation;
        // Start what was sent since the last turn.
        for (auto& req : incoming) {
            auto t = std::make_unique<Impl::Transfer>();
            t->request = std::move(req);
            t->response.tag = t->request.tag;
            t->response.url = t->request.url;
            t->easy = curl_easy_init();
            for (const auto& h : t->request.headers) t->headers = curl_slist_append(t->headers, h.c_str());
            curl_easy_setopt(t->easy, CURLOPT_URL, t->request.url.c_str());
            curl_easy_setopt(t->easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
            curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
            curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
            // Keeps curl from using signals for timeouts, which is unsafe in a program with
            // several threads.
            curl_easy_setopt(t->easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(t->easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
            // This limit covers the whole transfer, connecting included, not just the wait for
            // data.
            curl_easy_setopt(t->easy, CURLOPT_TIMEOUT, static_cast<long>(readTimeout));
            // Addresses come from remote configuration: only the web's own schemes.
            curl_easy_setopt(t->easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(t->easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(t->easy, CURLOPT_FOLLOWLOCATION, 1L);
            // A sixth redirect ends the transfer with an error.
            curl_easy_setopt(t->easy, CURLOPT_MAXREDIRS, 5L);
            // Lets the completion loop below get from curl's easy handle back to its Transfer.
            curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t.get());
            curl_multi_add_handle(multi, t->easy);
            running.push_back(std::move(t));
        }

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Impl::Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
            // Copied now because msg is no longer valid once the handle is removed.
            CURLcode code = msg->data.result;
            raw->response.succeeded = code == CURLE_OK;
            if (code != CURLE_OK) raw->response.error = curl_easy_strerror(code);
            if (raw->tooLarge) {
                // Replaces curl's general write error with the real reason, and the partial body
                // is thrown away.
                raw->response.error = "the answer is larger than " + std::to_string(raw->request.maxBodyBytes) + " bytes";
                raw->response.body.clear();
            }
            // Must be read before the easy handle is cleaned up.
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &raw->response.responseCode);
            curl_multi_remove_handle(multi, msg->easy_handle);
            curl_easy_cleanup(msg->easy_handle);
            // Curl uses the header list without copying it, so the list is freed only after the
            // handle.
            curl_slist_free_all(raw->headers);
            raw->easy = nullptr;
            raw->headers = nullptr;

            std::unique_ptr<Impl::Transfer> done;
            for (auto& t : running)
                if (t.get() == raw) done = std::move(t);
            // Moving the match into done left a null entry, which is removed here. The transfer
            // itself lives on until the end of this turn.
            std::erase(running, nullptr);

            std::lock_guard lock(mutex_);
            if (!quit_) {
                std::uint64_t gen = generation_;
                auto callback = std::move(done->request.callback);
                // Shared because std::function needs captures it can copy; copies of the task then
                // share one body.
                auto response = std::make_shared<HttpResponse>(std::move(done->response));
                // Delivered in a frame; dropped if the client was reset meanwhile.
                Director::getInstance()->runOnMainThread([this, gen, callback, response] {
                    {
                        // This lock is taken again inside the task, so the task must run later and
                        // not within the call that posts it. It is released before the callback,
                        // which may therefore call send.
                        std::lock_guard l(mutex_);
                        if (gen != generation_) return;
                    }
                    if (callback) callback(*response);
                });
            }
            // A shutdown may have set the count to zero meanwhile, and subtracting from that would
            // wrap round.
            if (inFlight_ > 0) --inFlight_;
            if (inFlight_ == 0) idle_.notify_all();
        }
        // Sleeps until there is network activity, a wakeup or one second has passed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Abort whatever is still running; nobody is called back.
    for (auto& t : running) {
        if (t->easy) {
            curl_multi_remove_handle(multi, t->easy);
            curl_easy_cleanup(t->easy);
        }
        curl_slist_free_all(t->headers);
    }
}

void HttpClient::shutdown() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        ++generation_;
        queue_.clear();
        inFlight_ = 0;
        if (impl_->multi) curl_multi_wakeup(impl_->multi);
    }
    idle_.notify_all();
    // Joined without the lock, since the worker needs mutex_ to see quit_. The multi handle is
    // freed only afterwards, when no thread uses it.
    if (worker_.joinable()) worker_.join();
    if (impl_->multi) {
        curl_multi_cleanup(impl_->multi);
        impl_->multi = nullptr;
    }
    std::lock_guard lock(mutex_);
    // Lets a later send start a new worker.
    quit_ = false;
}

void HttpClient::reset() {
    shutdown();
    std::lock_guard lock(mutex_);
    connectTimeout_ = 30;
    readTimeout_ = 60;
}

}  // namespace velmora::engine
