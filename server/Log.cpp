/*
 * Writes UTC-stamped lines to stderr from whichever thread calls, unless the quiet flag is set.
 * The text is stamped and cleaned before the mutex is taken, so the lock covers the write alone.
 */
#include "server/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace velmora::server {

namespace {
std::atomic<bool> quietFlag{false};
std::mutex logMutex;
}  // namespace

void setLogQuiet(bool quiet) { quietFlag = quiet; }

void logLine(std::string_view text) {
  if (quietFlag) return;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // strftime stops at seconds, so the milliseconds are taken separately: 1234567 ms since the
  // epoch gives 567.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  // Control characters from peers would break the one-line-per-event rule.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) clean.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  std::lock_guard lock(logMutex);
  std::fprintf(stderr, "%s.%03dZ %s\n", stamp, static_cast<int>(ms), clean.c_str());
}

}  // namespace velmora::server
