#include "common/EndWait.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Queues.h"
#include "common/Text.h"
#include "document/base/Log.h"
#include "document/dialogs/Dialogs.h"
#include "document/services/models/Packs.h"
#include "document/services/models/PacksTransfer.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

namespace vd::files::Packs {

namespace fs = std::filesystem;

namespace {

const char* const kStopped = "Stopped. Download again to carry on where it left off.";

std::mutex lock;
std::optional<std::string> running_;
bool stopAsked = false;
bool closed = false;  // the program is ending: no download starts
std::shared_ptr<Fetcher> current;
// Taken by a stop while a download runs, given back when that download has ended: the program
// does not end before the stopped transfer has written its resume record.
EndWait::Hold stopping;

using Failure = std::optional<std::string>;

std::string described(const std::error_code& ec) { return ec.message(); }

std::string mismatch(const File& file) {
  return file.name + " did not match the maker's file, so it was not kept. Please download again.";
}

void removeQuietly(const fs::path& item) {
  std::error_code ignored;
  fs::remove(item, ignored);
}

// Flushes a file (or a folder's entries) to the disk; false when that failed.
bool sync(const fs::path& item) {
  int fd = ::open(item.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Renames `from` over `to` once its bytes are on the disk, so the target is always either the
// old file or the whole new one.
std::error_code install(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!sync(from)) return std::error_code(errno, std::generic_category());
  fs::rename(from, to, ec);
  if (!ec) sync(to.parent_path());
  return ec;
}

// Copies through a temporary file beside the target.
std::error_code copyInto(const fs::path& source, const fs::path& target) {
  fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".copy");
  std::error_code ec;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) ec = install(temporary, target);
  if (ec) removeQuietly(temporary);
  return ec;
}

// Free bytes of the volume that holds `folder` for an ordinary user; nothing when unknown.
std::optional<int64_t> freeSpace(const fs::path& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
  if (info.f_frsize != 0 && info.f_bavail > limit / info.f_frsize) return int64_t(limit);
  return int64_t(info.f_bavail * info.f_frsize);
}

// The resume record: where the partial bytes came from, how many there are and the validator
// the next range request must present.
struct Resume {
  std::string url;
  int64_t offset = 0;
  std::string validator;
};

std::optional<Resume> readResume(const fs::path& record) {
  auto bytes = readFile(record, 65536);
  if (!bytes) return std::nullopt;
  auto json = parseJsonObject(*bytes);
  if (!json) return std::nullopt;
  auto url = jsonString(*json, "url");
  auto offset = json->find("offset");
  if (!url || offset == json->end() || !offset->is_number_integer()) return std::nullopt;
  Resume r{*url, offset->get<int64_t>(), jsonString(*json, "validator").value_or("")};
  if (r.offset <= 0) return std::nullopt;
  return r;
}

void writeResume(const fs::path& record, const Resume& r) {
  writeFileAtomically(record, dumpJson({{"url", r.url}, {"offset", r.offset}, {"validator", r.validator}}));
}

Failure fetch(const std::string& name, const std::function<void(double, const std::string&)>& progress) {
  auto found = pack(name);
  if (!found) return "Update Velk Mendo to 1.20 or later - it lists where this model comes from.";
  const Pack& p = *found;
  fs::path folder = home() / p.dir;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return described(ec);

  int64_t sum = 0;
  for (const File& f : p.files) sum += f.bytes;
  int64_t total = std::max<int64_t>(sum, 1);
  constexpr int64_t kHeadroom = 2000000000;
  int64_t need = total > std::numeric_limits<int64_t>::max() - kHeadroom ? std::numeric_limits<int64_t>::max()
                                                                         : total + kHeadroom;
  if (auto available = freeSpace(folder); available && *available < need)
    return "This computer needs " + mb(need) + " free for " + p.label + ".";

  removeQuietly(folder / "model.json");
  const std::string stage = "Downloading " + p.label + " from " + p.maker + "\u2026";
  int64_t done = 0;
  for (const File& f : p.files) {
    if (stopped()) return kStopped;
    fs::path target = folder / f.name;
    if (f.bytes == 0 || size(target) != f.bytes) {
      Failure failed = Fetcher::get(f, target, [&](int64_t received) {
        progress(double(done + received) / double(total), stage);
      });
      if (failed) return failed;
    }
    done += f.bytes;
    progress(double(done) / double(total), stage);
  }
  progress(1.0, "Checking\u2026");

  std::vector<std::string> bundled = p.bundled.value_or(std::vector<std::string>{});
  std::stable_partition(bundled.begin(), bundled.end(), [](const std::string& n) { return n != "model.json"; });
  for (const std::string& item : bundled) {
    fs::path target = folder / item;
    removeQuietly(target);
    if (auto failed = copyInto(mendo() / p.dir / item, target)) return described(failed);
  }
  log(p.label + " downloaded from its makers (" + mb(total) + ")");
  return std::nullopt;
}

void job(const std::string& name, const std::string& ticket) {
  Failure failed = fetch(name, [&](double fraction, const std::string& stage) {
    Dialogs::shared().step(ticket, fraction, stage);
  });
  Json result = {{"ok", !failed}, {"done", true}};
  if (failed) {
    log("model download (" + name + "): " + *failed);
    result["msg"] = *failed;
  }
  // The download is over before its page hears so: one asked again at once must not be told one is running.
  EndWait::Hold stopHold;
  {
    std::lock_guard guard(lock);
    running_.reset();
    std::swap(stopHold, stopping);
  }
  Dialogs::shared().finish(ticket, std::move(result));
}

}  // namespace

void get(const std::string& name, const std::string& ticket) {
  {
    std::unique_lock guard(lock);
    if (running_ || closed) {
      const bool ending = closed;
      guard.unlock();
      Dialogs::shared().finish(ticket, {{"ok", false}, {"done", true},
                                        {"msg", ending ? kStopped : "A model is already downloading."}});
      return;
    }
    running_ = name;
    stopAsked = false;
  }
  globalQueue(QoS::userInitiated).async([name, ticket] { job(name, ticket); });
}

void stop() {
  // Taken before the lock and, when nothing runs, given back after it: Packs' lock is never held
  // while another is taken.
  EndWait::Hold hold = EndWait::process().hold();
  std::shared_ptr<Fetcher> fetcher;
  {
    std::lock_guard guard(lock);
    stopAsked = true;
    fetcher = current;
    if (running_) std::swap(stopping, hold);
  }
  if (fetcher) fetcher->stop();
}

void quit() {
  {
    std::lock_guard guard(lock);
    closed = true;
  }
  stop();
}

std::optional<std::string> running() {
  std::lock_guard guard(lock);
  return running_;
}

bool stopped() {
  std::lock_guard guard(lock);
  return stopAsked;
}

Fetcher::Fetcher(File file, fs::path to, Progress progress)
    : file_(std::move(file)), to_(std::move(to)), progress_(std::move(progress)) {}

std::optional<std::string> Fetcher::get(const File& file, const fs::path& to, Progress progress) {
  auto fetcher = std::make_shared<Fetcher>(file, to, std::move(progress));
  {
    std::lock_guard guard(lock);
    // A stop that came just before this file must not be lost.
    if (stopAsked) return kStopped;
    current = fetcher;
  }
  Failure failed = fetcher->run();
  std::lock_guard guard(lock);
  current.reset();
  return failed;
}

std::optional<std::string> Fetcher::run() {
  const fs::path folder = to_.parent_path();
  const std::string name = to_.filename().string();
  const fs::path record = folder / ("." + name + ".resume");
  const fs::path partial = folder / ("." + name + ".partial");
  const fs::path part = folder / (name + ".part");

  // Carry on from the record only when it is ours and its bytes are still there.
  auto resume = readResume(record);
  removeQuietly(record);
  if (resume && (resume->url != file_.url || size(partial) < resume->offset)) resume.reset();
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC), 0644);
  if (fd < 0) return described(std::error_code(errno, std::generic_category()));
  int64_t offset = resume ? resume->offset : 0;
  if (ftruncate(fd, offset) != 0 || lseek(fd, offset, SEEK_SET) != offset) {
    int code = errno;
    ::close(fd);
    return described(std::error_code(code, std::generic_category()));
  }

  TransferRequest request{file_.url, fd, offset, resume ? resume->validator : "", file_.bytes};
  TransferOutcome out = transfer(request, progress_, [this] { return stop_.load() || stopped(); });
  ::close(fd);

  auto keepForLater = [&] {
    if (out.written > 0) {
      sync(partial);
      writeResume(record, {file_.url, out.written, out.validator});
    } else {
      removeQuietly(partial);
    }
  };
  switch (out.kind) {
    case TransferOutcome::stopped:
      keepForLater();
      return kStopped;
    case TransferOutcome::failed:
      keepForLater();
      return "The download stopped: " + out.description + " Download again to carry on.";
    case TransferOutcome::badAddress:
      removeQuietly(partial);
      return "Bad address for " + file_.name + ".";
    case TransferOutcome::refused:
      removeQuietly(partial);
      return file_.name + ": the maker's site answered " + formatInt(out.status) + ". Please try again later.";
    case TransferOutcome::oversize:
      removeQuietly(partial);
      return mismatch(file_);
    case TransferOutcome::complete:
      break;
  }
  if (auto ec = install(partial, part)) {
    removeQuietly(partial);
    return described(ec);
  }
  auto sum = digest(part);
  // Hexadecimal digits mean the same in either case; the catalogue may list them in upper case.
  if (!sum || *sum != lowerASCII(file_.sha256)) {
    removeQuietly(part);
    return mismatch(file_);
  }
  if (auto ec = install(part, to_)) return described(ec);
  return std::nullopt;
}

}  // namespace vd::files::Packs
